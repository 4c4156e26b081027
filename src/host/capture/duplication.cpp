#include "host/capture/duplication.h"

#include <thread>
#include <utility>

#include "host/capture/log.h"

namespace velmorak::host {
namespace {

void log_unavailable(const DuplicationError& error) {
  kCaptureLog.warn("desktop duplication unavailable, retrying: {}", error.cause);
}

}  // namespace

VideoResult<Duplication> Duplication::open(Screen& screen, const FrameSink& sink,
                                           DuplicationRetries retries) {
  const Instant deadline = Clock::now() + retries.first_opening_limit;
  for (bool first = true;; first = false) {
    const auto size = screen.duplicate();
    if (size) return Duplication(screen, *size, retries.pause);
    if (!size.error().temporary || Clock::now() >= deadline || sink.stopped()) {
      return std::unexpected(size.error().cause);
    }
    if (first) log_unavailable(size.error());
    std::this_thread::sleep_for(retries.pause);
  }
}

VideoResult<bool> Duplication::wait_for_image(Duration wait) {
  if (state_ != State::Open) {
    std::this_thread::sleep_for(retry_pause_);
    RETURN_IF_ERROR(try_to_reopen());
    return false;
  }
  ASSIGN_OR_RETURN(const Acquired acquired, screen_.acquire(wait));
  if (acquired.lost) {
    kCaptureLog.info("desktop duplication lost, reopening");
    state_ = State::Lost;
  }
  return acquired.new_image;
}

VideoResult<> Duplication::try_to_reopen() {
  const auto size = screen_.duplicate();
  if (!size) {
    if (std::exchange(state_, State::LostAndReported) == State::Lost) log_unavailable(size.error());
    return {};
  }
  if (*size != size_) return fail("the display changed to {}x{}", size->width, size->height);
  kCaptureLog.info("desktop duplication restored");
  state_ = State::Open;
  return {};
}

}  // namespace velmorak::host
