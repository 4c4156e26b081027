#include "host/send_input/input_thread.h"

#include <cstdlib>
#include <system_error>

#include "base/overloaded.h"
#include "base/thread.h"
#include "host/send_input/injector.h"
#include "host/send_input/input_state.h"
#include "host/send_input/text_pieces.h"

namespace velmorak::host {
namespace {

// A text stops within this many characters of its viewer letting go, leaving or falling silent.
constexpr std::size_t kCharactersAPiece = 32;

struct Inputs {
  InputOps ops;
  // Which takes long enough to type that it has to be able to stop halfway.
  bool is_text = false;
};

// Waits for a request or a deadline and says what to inject for it; nothing when it is time to
// stop.
std::optional<Inputs> next_inputs(InputState& state, InputQueue& requests) {
  const std::optional<InputRequest> request = requests.take(state.next_deadline());
  const Instant now = Clock::now();
  // Not when the thread got to its input, which a backlog would put off.
  const Instant heard = requests.heard_at();
  state.heard(heard);
  if (!request) return Inputs{state.serve_deadlines(now)};
  const Overloaded serve{
      [&](const Inject& inject) -> std::optional<Inputs> {
        if (!state.silent(now)) {
          return Inputs{state.translate_input(inject, now),
                        std::holds_alternative<proto::Text>(inject.message)};
        }
        // It came before the silence, as did what waits behind it: its viewer has gone.
        kInputLog.info("the viewer in control fell silent, throwing away its input");
        requests.throw_away_until(heard);
        return Inputs{state.serve_deadlines(now)};
      },
      [&](ReleaseAll) -> std::optional<Inputs> { return Inputs{state.release_all_keys()}; },
      [](Heartbeat) -> std::optional<Inputs> { return Inputs{}; },
      [](Stop) -> std::optional<Inputs> { return std::nullopt; },
  };
  return std::visit(serve, *request);
}

// Between two pieces of a text: what waits to let go or to stop comes first, and a viewer that
// has fallen silent is not typed for. What is left of the text is thrown away.
bool may_type_on(InputState& state, InputQueue& requests) {
  state.heard(requests.heard_at());
  return !requests.lets_go() && !state.silent(Clock::now());
}

void type(Injector& injector, std::span<const InputOp> ops, InputState& state,
          InputQueue& requests) {
  bool first = true;
  for (const std::span<const InputOp> piece : pieces_of(ops, kCharactersAPiece)) {
    if (!std::exchange(first, false) && !may_type_on(state, requests)) {
      kInputLog.info("stopped typing a text before its end");
      return;
    }
    injector.send_inputs(piece);
  }
}

void input_thread_main(std::shared_ptr<InputQueue> requests) {
  set_thread_name("input");
  Injector injector;
  InputState state(keyboard_repeat_settings);
  while (const auto inputs = next_inputs(state, *requests)) {
    if (inputs->is_text) {
      type(injector, inputs->ops, state, *requests);
    } else {
      injector.send_inputs(inputs->ops);
    }
  }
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
