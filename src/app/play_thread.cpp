/*
 * Sends recorded units in a loop from a thread of its own, each stamped with the current time.
 * Between frames the thread waits on a channel that carries no messages: a timeout means the next
 * frame is due, a closed channel means the player is gone. It also ends when an event can no
 * longer be sent.
 */
#include "app/play_thread.h"

#include "base/clock.h"
#include "base/thread.h"

namespace velmorak::app {
namespace {

constexpr auto kFramePeriod = 16'666'666ns;

void play_thread_main(std::span<const Bytes> units, const EventProxy& send_user_event,
                      Receiver<std::monostate> playing) {
  set_thread_name("play");
  // The index is taken modulo the size, which must not be zero.
  if (units.empty()) return;

  // The schedule is fixed from the start, so a late frame does not delay the ones after it.
  Instant next = Clock::now();
  for (std::size_t index = 0;; index = (index + 1) % units.size()) {
    if (!send_user_event(event::PlayFrame{units[index], unix_time_micros()})) return;
    // After a frame that went out 5 ms late, the wait is about 11.7 ms instead of 16.7.
    next += kFramePeriod;
    if (playing.receive_blocking_until(next) == std::unexpected(ReceiveError::Closed)) return;
  }
}

}  // namespace

Result<PlayThread> PlayThread::start(std::span<const Bytes> units, EventProxy send_user_event) {
  auto [sender, receiver] = channel<std::monostate>();
  PlayThread player;
  player.playing_ = std::move(sender);
  ASSIGN_OR_RETURN(player.thread_, start_thread(play_thread_main, units, std::move(send_user_event),
                                                std::move(receiver)));
  return player;
}

}  // namespace velmorak::app
