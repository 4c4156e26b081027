#pragma once

#include <random>

#include "base/clock.h"
#include "base/result.h"
#include "p2p/dns_sd/interface.h"

namespace velmorak::p2p::dns_sd {

// A Service that is known to fit into DNS records.
struct Advertisement {
  Name type;
  std::string instance;
  Srv srv;
  Txt txt;

  static Result<Advertisement> from(const Service& service);
};

// The rules for advertising one service: claim its name by probing, announce it, answer for it and
// defend it. The host name is not probed; whoever chooses it makes it unique. No I/O and no clock.
class Responder {
 public:
  Responder(Advertisement advertisement, Interfaces interfaces, Instant now, std::uint32_t seed);

  // The same instance and type, with another port, host or properties.
  void update(Advertisement advertisement, Instant now);
  void set_interfaces(Interfaces interfaces, Instant now);

  // Returns what must be sent at once; the rest comes from `poll`.
  [[nodiscard]] std::optional<Outgoing> receive(const Message& message, InterfaceIndex via,
                                                const SocketAddress& sender, Instant now);

  [[nodiscard]] std::vector<Outgoing> poll(Instant now);
  [[nodiscard]] Instant next_poll() const;

  // The last messages to send.
  [[nodiscard]] std::vector<Outgoing> goodbye() const;

 private:
  // The records are few, so every multicast answer holds them all and one timer an interface does.
  struct AnswerTimer {
    Instant due = Instant::max();
    Instant last_sent = Instant::min();
  };

  void start_probing(Instant first_probe);
  void on_conflict(Instant now);
  void schedule_answer(const Message& query, InterfaceIndex via, Instant now);
  [[nodiscard]] bool probing() const;
  [[nodiscard]] bool has_rival(const std::vector<Record>& records) const;
  [[nodiscard]] bool loses_tie_to(const Message& probe) const;
  [[nodiscard]] std::optional<Outgoing> answer_resolver(const Message& query, InterfaceIndex via,
                                                        const SocketAddress& sender) const;
  [[nodiscard]] std::vector<Record> instance_records() const;
  [[nodiscard]] std::vector<Record> all_records(InterfaceIndex via) const;
  [[nodiscard]] Duration random_delay(std::chrono::milliseconds least,
                                      std::chrono::milliseconds most);

  Advertisement advertisement_;
  Interfaces interfaces_;
  std::minstd_rand random_;

  Name name_;
  int conflicts_ = 0;
  bool announced_ = false;
  // Counts through the probes and then the announcements.
  int step_ = 0;
  Instant next_step_;
  std::map<InterfaceIndex, AnswerTimer> answers_;
};

}  // namespace velmorak::p2p::dns_sd
