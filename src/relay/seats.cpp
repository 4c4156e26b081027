#include "relay/seats.h"

#include <map>
#include <mutex>

namespace velmorak::relay {

struct Seats::Seat::Hall {
  const std::size_t most;
  const std::size_t most_per_source;
  std::mutex mutex;
  std::size_t taken = 0;
  // A tree, because strangers choose the keys.
  std::map<IpAddress, std::size_t> per_source;
};

Seats::Seat::Seat(std::shared_ptr<Hall> hall, const IpAddress& source)
    : hall_(std::move(hall)), source_(source) {}

Seats::Seat::~Seat() {
  if (!hall_) return;
  const std::scoped_lock lock(hall_->mutex);
  --hall_->taken;
  const auto found = hall_->per_source.find(source_);
  if (--found->second == 0) hall_->per_source.erase(found);
}

Seats::Seats(std::size_t most, std::size_t most_per_source)
    : hall_(std::make_shared<Seat::Hall>(most, most_per_source)) {}

Result<Seats::Seat> Seats::take(const IpAddress& source) {
  {
    const std::scoped_lock lock(hall_->mutex);
    if (hall_->taken >= hall_->most) return fail("the relay is full");
    const auto [found, added] = hall_->per_source.try_emplace(source, 0);
    if (found->second >= hall_->most_per_source) {
      if (added) hall_->per_source.erase(found);
      return fail("too many come from one address");
    }
    ++found->second;
    ++hall_->taken;
  }
  return Seat(hall_, source);
}

std::size_t Seats::taken() const {
  const std::scoped_lock lock(hall_->mutex);
  return hall_->taken;
}

}  // namespace velmorak::relay
