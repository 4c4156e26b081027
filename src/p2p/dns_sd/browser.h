#pragma once

#include "p2p/dns_sd/cache.h"

namespace velmorak::p2p::dns_sd {

// The rules for following the instances of one service type: ask ever more rarely, look up what an
// answer left out, keep what is known fresh, and report the differences. No I/O and no clock.
class Browser {
 public:
  struct Output {
    std::vector<Outgoing> queries;
    std::vector<ServiceEvent> events;
  };

  // `type_text` is how the events spell `type`.
  Browser(Name type, std::string type_text, Interfaces interfaces, Instant now);

  void set_interfaces(Interfaces interfaces, Instant now);
  void receive(const Message& response, InterfaceIndex via, Instant now);

  // Due at `next_poll` and after each of the calls above.
  [[nodiscard]] Output poll(Instant now);
  [[nodiscard]] Instant next_poll() const;

 private:
  // Fires at its start, a second later, and then at doubling intervals.
  struct QueryTimer {
    Instant due = Instant::max();
    Duration interval = 1s;

    bool fire(Instant now);
  };

  // Adds to `missing` what has to be asked before the instance is resolved.
  std::optional<ServiceResolved> resolve(const Name& instance, std::set<Question>& missing) const;
  std::vector<ServiceEvent> report_changes(Instant now);
  [[nodiscard]] bool is_target(const Name& host) const;
  [[nodiscard]] Message browse_query(InterfaceIndex via, Instant now) const;

  Name type_;
  std::string type_text_;
  Interfaces interfaces_;
  Cache cache_;
  bool cache_changed_ = false;
  std::map<Name, ServiceResolved> reported_;
  std::set<Question> missing_;
  QueryTimer browse_timer_;
  QueryTimer lookup_timer_;
};

}  // namespace velmorak::p2p::dns_sd
