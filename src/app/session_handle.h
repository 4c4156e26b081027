#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/keys/keys_thread.h"
#include "app/page/page_state.h"
#include "app/session_thread.h"

namespace velmorak::app {

// Starts the keyboard hook for the app's window. Null, after a warning, when that fails.
using HookInstaller = std::function<std::unique_ptr<KeysThread>(proto::Os, KeySink)>;

// The running session as the UI thread sees it, and the road of the user's input into it. Keys come
// from the keyboard hook once that runs, and from the page until then or when it cannot.
// Destroying the handle ends the session without waiting for it.
class SessionHandle {
 public:
  SessionHandle(std::uint64_t id, std::string key, bool pairing, SessionThread thread,
                HookInstaller install_hook);

  [[nodiscard]] std::uint64_t id() const { return id_; }
  [[nodiscard]] const std::string& key() const { return key_; }
  PageState& page() { return page_; }

  // Dropped when the session has ended already.
  void send_session_command(viewer::SessionCommand command) const;

  // A message of the page. `in_front` is asked only when it matters.
  void on_page_message(proto::Message message, const std::function<bool()>& in_front);

  void on_displays(std::uint32_t selected) { selected_display_ = selected; }
  void on_host_os(proto::Os os);

  // Ends the session, and gives it that long to say goodbye to the host.
  void close_and_wait(Duration limit);

 private:
  void send_to_session(proto::Message message);
  void install_keyboard_hook(proto::Os os);
  void on_hook_dropped();

  std::uint64_t id_;
  std::string key_;
  PageState page_;
  std::optional<std::uint32_t> selected_display_;
  std::optional<proto::Os> host_os_;
  bool hook_restarted_ = false;
  HookInstaller install_hook_;
  SessionThread thread_;
  // Destroyed first: it releases the held keys through the session's channel.
  std::unique_ptr<KeysThread> keys_;
};

}  // namespace velmorak::app
