#include "app/play_thread.h"

#include <condition_variable>
#include <mutex>

#include "base/clock.h"
#include "base/thread.h"

namespace velmorak::app {
namespace {

constexpr auto kFramePeriod = 16'666'666ns;

void sleep_unless_stopped(const std::stop_token& stop, Instant until) {
  std::mutex mutex;
  std::unique_lock lock(mutex);
  std::condition_variable_any().wait_until(lock, stop, until, [] { return false; });
}

void play_thread_main(std::stop_token stop, std::span<const Bytes> units,
                      const EventProxy& send_user_event) {
  set_thread_name("play");
  if (units.empty()) return;

  // The schedule is fixed from the start, so a late frame does not delay the ones after it.
  Instant next = Clock::now();
  for (std::size_t index = 0; !stop.stop_requested(); index = (index + 1) % units.size()) {
    if (!send_user_event(event::PlayFrame{units[index], unix_time_micros()})) return;
    sleep_unless_stopped(stop, next += kFramePeriod);
  }
}

}  // namespace

std::jthread spawn_play_thread(std::span<const Bytes> units, EventProxy send_user_event) {
  return std::jthread(play_thread_main, units, std::move(send_user_event));
}

}  // namespace velmorak::app
