#include "host/send_input/input_thread.h"

#include <cstdlib>
#include <system_error>

#include "base/overloaded.h"
#include "base/thread.h"
#include "host/send_input/injector.h"
#include "host/send_input/input_state.h"

namespace velmorak::host {
namespace {

// Waits for a request or a deadline and says what to inject for it; nothing when it is time to
// stop.
std::optional<InputOps> next_inputs(InputState& state, InputQueue& requests) {
  const std::optional<InputRequest> request = requests.take(state.next_deadline());
  const Instant now = Clock::now();
  // Not when the thread got to its input, which a backlog would put off.
  const Instant heard = requests.heard_at();
  state.heard(heard);
  if (!request) return state.serve_deadlines(now);
  const Overloaded serve{
      [&](const Inject& inject) -> std::optional<InputOps> {
        if (!state.silent(now)) return state.translate_input(inject, now);
        // It came before the silence, as did what waits behind it: its viewer has gone.
        kInputLog.info("the viewer in control fell silent, throwing away its input");
        requests.throw_away_until(heard);
        return state.serve_deadlines(now);
      },
      [&](ReleaseAll) -> std::optional<InputOps> { return state.release_all_keys(); },
      [](Heartbeat) -> std::optional<InputOps> { return InputOps{}; },
      [](Stop) -> std::optional<InputOps> { return std::nullopt; },
  };
  return std::visit(serve, *request);
}

void input_thread_main(std::shared_ptr<InputQueue> requests) {
  set_thread_name("input");
  Injector injector;
  InputState state(keyboard_repeat_settings);
  while (const auto ops = next_inputs(state, *requests)) injector.send_inputs(*ops);
  injector.send_inputs(state.release_all_keys());
}

}  // namespace

InputThread::InputThread() {
  try {
    thread_ = std::thread(input_thread_main, requests_);
  } catch (const std::system_error& error) {
    kInputLog.error("spawning the input thread: {}", error.what());
    std::abort();
  }
}

InputThread::~InputThread() {
  requests_->push(Stop{}, Clock::now());
  thread_.join();
}

InputSink InputThread::sink() const {
  return [requests = requests_](InputRequest request) {
    requests->push(std::move(request), Clock::now());
  };
}

}  // namespace velmorak::host
