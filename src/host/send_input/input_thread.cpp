#include "host/send_input/input_thread.h"

#include <cstdlib>
#include <system_error>

#include "base/thread.h"
#include "host/send_input/injector.h"
#include "host/send_input/input_state.h"

namespace velmorak::host {
namespace {

using Requests = Receiver<std::optional<InputRequest>>;

InputOps serve(InputState& state, const InputRequest& request) {
  const auto* inject = std::get_if<Inject>(&request);
  return inject ? state.translate_input(*inject, Clock::now()) : state.release_all_keys();
}

// Waits for a request or a deadline and says what to inject for it; nothing when it is time to
// stop.
std::optional<InputOps> next_inputs(InputState& state, Requests& requests) {
  std::optional<InputRequest> request;
  if (const auto deadline = state.next_deadline()) {
    auto received = requests.receive_blocking_until(*deadline);
    if (!received && received.error() == ReceiveError::Empty) {
      return state.serve_deadlines(Clock::now());
    }
    request = std::move(received).value_or(std::nullopt);
  } else {
    request = requests.receive_blocking().value_or(std::nullopt);
  }
  if (!request) return std::nullopt;
  return serve(state, *request);
}

void input_thread_main(Requests requests) {
  set_thread_name("input");
  Injector injector;
  InputState state(keyboard_repeat_settings);
  while (const auto ops = next_inputs(state, requests)) injector.send_inputs(*ops);
  injector.send_inputs(state.release_all_keys());
}

}  // namespace

InputThread::InputThread() {
  auto [sender, receiver] = channel<std::optional<InputRequest>>();
  requests_ = std::move(sender);
  try {
    thread_ = std::thread(input_thread_main, std::move(receiver));
  } catch (const std::system_error& error) {
    kInputLog.error("spawning the input thread: {}", error.what());
    std::abort();
  }
}

InputThread::~InputThread() {
  requests_.try_send(std::nullopt);
  thread_.join();
}

InputSink InputThread::sink() const {
  return [requests = requests_](InputRequest request) { requests.try_send(std::move(request)); };
}

}  // namespace velmorak::host
