#pragma once

#include <bitset>
#include <cstdint>
#include <deque>

#include "base/clock.h"

namespace velmorak::p2p {

// Congestion control for datagrams that come in bursts with quiet between them, as video does.
//
// It sends a little faster than the path has been seen to deliver a burst, and remembers that rate
// through any silence, so a key frame neither waits for a window to grow nor overruns a router.
// Loss slows it only when there is too much of it to be a radio's doing. A queue that builds
// without loss is left to the sender, who sees it in the round-trip time and can lower its bitrate.
class Pacer {
 public:
  // In bytes a second.
  static constexpr double kInitialRate = 50e6 / 8;
  static constexpr double kLowestRate = 1e6 / 8;
  static constexpr double kHighestRate = 2e9 / 8;

  [[nodiscard]] double rate() const { return rate_; }
  [[nodiscard]] Duration time_for(std::size_t bytes) const;
  // When the next datagram may leave.
  [[nodiscard]] Instant ready_at() const { return ready_at_; }
  // How much may be unacknowledged, which stops the sending into a path that has gone silent.
  [[nodiscard]] std::uint64_t window(Duration shortest_rtt) const;
  // Whether each datagram is to be sent twice, within the same rate. A path that loses one in a
  // hundred would otherwise spoil nearly every burst of a few hundred.
  [[nodiscard]] bool sends_twice() const { return sends_twice_; }

  // Datagrams are numbered in the order of their sending.
  [[nodiscard]] std::uint64_t next_id() const { return next_id_; }
  void on_sent(std::size_t size, bool more_waiting, Instant now);
  void on_acknowledged(std::uint64_t id, Instant now);
  // To be called when all acknowledgements of a packet have been passed on. The queuing delay
  // is what the round-trip time has above its minimum.
  void adjust(Instant now, Duration queuing_delay);

  // What was learnt of one path says nothing of another.
  void on_path_change();

 private:
  // The fate of a fixed number of datagrams that were sent in a row.
  struct Sample {
    double rate;
    Instant first_sent;
    std::size_t bytes = 0;
    // All of them belonged to one long burst, and so tested the path at `rate`.
    bool backlogged = false;
    unsigned acknowledged = 0;
    Instant first_acknowledged{};
    Instant last_acknowledged{};

    [[nodiscard]] double delivery_rate() const;
  };

  void learn_from(const Sample& sample, Instant now);
  void count_stray_loss(const Sample& sample, Duration queuing_delay);

  double rate_ = kInitialRate;
  Instant ready_at_;
  Instant may_rise_at_;

  Instant burst_start_;
  Instant last_sent_;
  bool more_waiting_ = false;

  std::deque<Sample> samples_;
  std::uint64_t first_sampled_id_ = 0;
  std::uint64_t next_id_ = 0;
  std::uint64_t highest_acknowledged_ = 0;

  // Which of the latest samples lost a datagram that congestion does not explain.
  std::bitset<32> stray_losses_;
  bool sends_twice_ = false;
};

}  // namespace velmorak::p2p
