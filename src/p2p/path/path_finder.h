#pragma once

#include <functional>
#include <map>
#include <span>
#include <vector>

#include "p2p/connection.h"
#include "p2p/path/message.h"
#include "p2p/path/probe_budget.h"

namespace velmorak::p2p {

// Decides which way the packets of one established connection go: over a direct path that works,
// else over a relay. While it has no direct path it trades candidates with the peer and probes
// them, which also opens the NATs on both sides. Only a route on which the peer has answered a
// probe is ever selected. It does no I/O; docs/relay.md tells the whole story.
class PathFinder {
 public:
  struct Outgoing {
    TransportAddress destination;
    PathMessage message;
  };
  using AddressSource = std::function<std::vector<SocketAddress>()>;

  // The handshake has proved `first`. The `others` are where the peer might also be.
  PathFinder(const Path& first, std::span<const TransportAddress> others,
             AddressSource own_addresses, Instant now);

  void receive(const TransportAddress& source, const PathMessage& message, Instant now);
  // The selected route is checked only while it is in use.
  void note_traffic(Instant now);
  // Our own addresses or relays have changed, so another attempt may do better.
  void note_network_change(Instant now);

  // What to send now. To be called after each of the above, and at `next_poll`.
  std::vector<Outgoing> poll(Instant now);
  [[nodiscard]] Instant next_poll() const;

  [[nodiscard]] const TransportAddress& selected() const { return selected_; }
  [[nodiscard]] std::vector<Path> paths() const;

 private:
  struct Probe {
    Nonce nonce;
    Instant sent_at;
  };

  struct Route {
    // It has answered, and nothing has cast doubt on it since.
    bool works = false;
    Duration rtt{};
    // A check is a few probes in a row. It ends with the first answer, or fails without one.
    int probes_left = 0;
    Instant due = Instant::max();
    std::vector<Probe> unanswered;

    [[nodiscard]] bool is_being_checked() const { return due != Instant::max(); }
    void check(int probes, Instant start);
  };

  void on_ping(const TransportAddress& source, const Ping& ping, Instant now);
  void on_pong(const TransportAddress& source, const Pong& pong, Instant now);
  void on_candidates(const TransportAddress& source, const Candidates& candidates, Instant now);

  void start_round(Instant now);
  void probe(const TransportAddress& remote, Route& route, Instant now);
  void on_selected_failed(Instant now);

  // Nothing when the table is full.
  Route* find_or_add(const TransportAddress& remote);
  [[nodiscard]] bool has_direct_path() const;
  [[nodiscard]] bool lacks_fallback() const;
  [[nodiscard]] Candidates own_candidates(bool wants_answer) const;

  AddressSource own_addresses_;
  std::map<TransportAddress, Route> routes_;
  TransportAddress selected_;
  Instant selected_checked_at_;
  ProbeBudget budget_;
  Instant next_round_;
  Duration round_pause_;
  std::vector<Outgoing> outgoing_;
};

}  // namespace velmorak::p2p
