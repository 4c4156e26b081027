#pragma once

#include <cstddef>
#include <memory>

#include "base/ip_address.h"
#include "base/result.h"

namespace velmorak::relay {

// Counts the connections, in all and from each address, from the moment they are accepted to their
// end, on whichever thread that comes. Copies share the count; any thread may use them.
class Seats {
 public:
  // One connection's place, given back when it is destroyed.
  class Seat {
   public:
    Seat(Seat&&) noexcept = default;
    Seat& operator=(Seat&&) = delete;
    ~Seat();

    [[nodiscard]] const IpAddress& source() const { return source_; }

   private:
    friend class Seats;
    struct Hall;

    Seat(std::shared_ptr<Hall> hall, const IpAddress& source);

    // Empty once moved from.
    std::shared_ptr<Hall> hall_;
    IpAddress source_;
  };

  Seats(std::size_t most, std::size_t most_per_source);

  // Fails when the relay is full, or when `source` has its share of it already.
  Result<Seat> take(const IpAddress& source);
  // The seats that are taken now.
  [[nodiscard]] std::size_t taken() const;

 private:
  std::shared_ptr<Seat::Hall> hall_;
};

}  // namespace velmorak::relay
