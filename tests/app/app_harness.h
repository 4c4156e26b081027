#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace velmorak::app {

struct FakeWebView final : WebView {
  Result<> post_json(std::string json) override {
    posted.push_back(std::move(json));
    return {};
  }
  NativeWindow window() const override { return {}; }
  bool is_in_front() const override { return in_front; }
  void bring_to_front() override { in_front = true; }
  bool is_fullscreen() const override { return fullscreen; }
  void set_fullscreen(bool on) override { fullscreen = on; }

  std::vector<std::string> posted;
  bool in_front = true;
  bool fullscreen = false;
};

// The keyboard as the tests set it and as the hook leaves it.
struct FakeKeyboard {
  struct Hook final : KeysThread {
    Hook(FakeKeyboard& keyboard, KeySink sink) : keyboard(keyboard), sink(std::move(sink)) {
      EXPECT_EQ(std::exchange(keyboard.hook, this), nullptr) << "two hooks at once";
    }
    ~Hook() override { keyboard.hook = nullptr; }
    bool capturing() const override { return keyboard.capturing; }

    FakeKeyboard& keyboard;
    KeySink sink;
  };

  Hook* hook = nullptr;
  std::vector<proto::Os> started_for;
  bool capturing = true;
  bool refuses = false;
};

// The far side of a session thread, which runs until `end` is given a result or destroyed.
struct ScriptedSession {
  // What the program has queued since the last look, and "closed" once the channel is.
  std::vector<std::string> take_commands();

  viewer::SessionOptions options;
  Receiver<viewer::SessionCommand> commands;
  viewer::OutputSink sink;
  OneShotSender<viewer::SessionResult> end;
};

// The event loop's handlers without a window, a keyboard or a network. The test is the UI thread.
class AppTest : public testing::Test {
 protected:
  void start(AppSetup setup);
  void start() { start({HostLists(folder_.path())}); }

  void page_says(std::string body) { app_->on_app_event(event::PageMessage{std::move(body), 0}); }
  void page_sends(const proto::Message& message);
  std::vector<std::string> page_heard() { return std::exchange(view_.posted, {}); }

  // Asks to connect, and waits for the session's thread.
  ScriptedSession connect(const std::string& key, std::string_view more_fields = "");
  void report(const ScriptedSession& session, viewer::SessionOutput output);
  void end(ScriptedSession& session, viewer::SessionResult result);
  // Waits for an event of another thread, and handles it.
  void handle_next_event();

  void TearDown() override;

  test::LogCapture log_;
  test::TempFolder folder_;
  FakeWebView view_;
  FakeKeyboard keyboard_;
  std::optional<std::string> clipboard_;
  std::optional<int> exit_code_;
  std::pair<Sender<UserEvent>, Receiver<UserEvent>> events_ = channel<UserEvent>();
  std::pair<Sender<ScriptedSession>, Receiver<ScriptedSession>> sessions_ =
      channel<ScriptedSession>();
  std::optional<AppState> app_;
};

}  // namespace velmorak::app
