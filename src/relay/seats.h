#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/ip_address.h"
#include "base/result.h"
#include "base/task.h"

namespace velmorak::relay {

// Counts the connections, in all and from each address, from the moment they are accepted to their
// end, on whichever thread that comes. Copies share the count; any thread may use them.
//
// A stranger's addresses are free, so when the relay is full it counts him once, by network (an
// IPv4 address, an IPv6 /48): a newcomer from a network that holds at least `kMargin` seats fewer
// than the one that holds the most takes a seat from that one. So a stranger with many addresses
// can push the others down to his own share, never out; and one who holds every seat gives them
// up to whoever comes. The margin keeps two networks from taking seats from each other back and
// forth: after the move the one that gave way still holds at least as many as the newcomer's.
class Seats {
 public:
  // With one seat fewer, the network that gave way would be behind the newcomer's, which could
  // then take it back in the same way.
  static constexpr std::size_t kMargin = 2;

  // One connection's place, given back when it is destroyed.
  class Seat {
   public:
    Seat(Seat&&) noexcept = default;
    Seat& operator=(Seat&&) = delete;
    ~Seat();

    [[nodiscard]] const IpAddress& source() const { return source_; }

    // Ends once the seat has gone to a newcomer, who holds it from then on: the connection must
    // end. The task may outlive the seat, and wait on any thread.
    [[nodiscard]] Task<> given_away() const;

   private:
    friend class Seats;
    struct Hall;
    struct Notice;

    Seat(std::shared_ptr<Hall> hall, const IpAddress& source, std::uint64_t number,
         std::shared_ptr<Notice> notice);
    static Task<> wait_for(std::shared_ptr<Notice> notice);

    // Empty once moved from.
    std::shared_ptr<Hall> hall_;
    IpAddress source_;
    std::uint64_t number_;
    std::shared_ptr<Notice> notice_;
  };

  Seats(std::size_t most, std::size_t most_per_source);

  // Fails when `source` has its share of the relay already, or when the relay is full and no
  // network holds enough more than the network of `source`. Only then does it ask `admit`, under
  // its lock, whether the newcomer may come: so a refusal for want of a seat costs the newcomer
  // nothing there, and a newcomer that is turned away all the same takes nobody's seat.
  Result<Seat> take(
      const IpAddress& source, const std::function<bool()>& admit = [] { return true; });
  // The seats that are taken now.
  [[nodiscard]] std::size_t taken() const;

 private:
  std::shared_ptr<Seat::Hall> hall_;
};

}  // namespace velmorak::relay
