#include "p2p/alarm.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/runtime.h"

namespace velmorak::p2p {

struct Alarm::State {
  std::function<void()> ring;
  boost::asio::io_context& io = current_io_context();
  boost::asio::steady_timer timer{io};
  Instant deadline = Instant::max();
  bool posted = false;
};

Alarm::Alarm(std::function<void()> ring) : state_(new State{std::move(ring)}) {}

void Alarm::ring_soon() {
  if (std::exchange(state_->posted, true)) return;
  boost::asio::post(state_->io, [weak = std::weak_ptr(state_)] {
    if (const auto state = weak.lock()) {
      state->posted = false;
      state->ring();
    }
  });
}

void Alarm::ring_by(Instant deadline) {
  if (deadline >= state_->deadline) return;
  state_->deadline = deadline;
  state_->timer.expires_at(deadline);
  state_->timer.async_wait([weak = std::weak_ptr(state_)](boost::system::error_code cancelled) {
    if (const auto state = weak.lock(); state && !cancelled) {
      state->deadline = Instant::max();
      state->ring();
    }
  });
}

}  // namespace velmorak::p2p
