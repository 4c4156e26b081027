#include "app/app_harness.h"

#include "base/base64.h"
#include "base/overloaded.h"
#include "proto/frame.h"

namespace velmorak::app {
namespace {

Instant patience() { return Clock::now() + test::kPatience; }

SessionBody scripted_sessions(Sender<ScriptedSession> sessions) {
  return [sessions](viewer::SessionOptions options, Receiver<viewer::SessionCommand> commands,
                    viewer::OutputSink sink) {
    auto [end, result] = oneshot<viewer::SessionResult>();
    sessions.try_send({std::move(options), std::move(commands), std::move(sink), std::move(end)});
    return result.receive_blocking().value_or(viewer::SessionResult{});
  };
}

}  // namespace

std::vector<std::string> ScriptedSession::take_commands() {
  const Overloaded text{
      [](const viewer::command::Send& send) {
        const auto* key = std::get_if<proto::Key>(&send.message);
        return key ? fmt::format("{} {}", key->is_down ? "down" : "up", key->code)
                   : std::string(type_name(send.message));
      },
      [](viewer::command::SelectDisplay select) { return fmt::format("display {}", select.id); },
      [](viewer::command::ConfirmCode) { return std::string("confirm"); },
  };
  std::vector<std::string> texts;
  auto command = commands.try_receive();
  for (; command; command = commands.try_receive()) texts.push_back(std::visit(text, *command));
  if (command.error() == ReceiveError::Closed) texts.emplace_back("closed");
  return texts;
}

void AppTest::start(AppSetup setup) {
  const auto spawn_keys = [this](NativeWindow, proto::Os os,
                                 KeySink sink) -> Result<std::unique_ptr<KeysThread>> {
    if (keyboard_.refuses) return fail("refused");
    keyboard_.started_for.push_back(os);
    return std::make_unique<FakeKeyboard::Hook>(keyboard_, std::move(sink));
  };
  AppServices services{
      .send_user_event =
          [events = events_.first](UserEvent event) { return events.try_send(std::move(event)); },
      .exit = [this](int code) { exit_code_ = code; },
      .run_session = scripted_sessions(sessions_.first),
      .spawn_keys_thread = spawn_keys,
      .clipboard_text = [this] { return clipboard_; },
      .open_pairing_on_host = [] { return true; },
  };
  app_.emplace(view_, std::move(services), std::move(setup));
}

void AppTest::page_sends(const proto::Message& message) {
  page_says(fmt::format(R"({{"s":"send","b":"{}"}})", to_base64(*proto::encode_message(message))));
}

ScriptedSession AppTest::connect(const std::string& key, std::string_view more_fields) {
  page_says(fmt::format(R"({{"s":"connect","key":"{}","name":"Desk"{}}})", key, more_fields));
  return sessions_.second.receive_blocking_until(patience()).value();
}

void AppTest::report(const ScriptedSession& session, viewer::SessionOutput output) {
  session.sink(std::move(output));
  handle_next_event();
}

void AppTest::end(ScriptedSession& session, viewer::SessionResult result) {
  session.end.send(std::move(result));
  handle_next_event();
}

void AppTest::handle_next_event() {
  app_->on_app_event(events_.second.receive_blocking_until(patience()).value());
}

void AppTest::TearDown() {
  // The channel closes when the last thread has let go of its proxy, and so has stopped logging.
  app_.reset();
  events_.first = {};
  while (events_.second.receive_blocking()) continue;
}

}  // namespace velmorak::app
