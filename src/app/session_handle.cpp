#include "app/session_handle.h"

#include "app/app_log.h"
#include "viewer/held_keys.h"

namespace velmorak::app {
namespace {

// Windows makes up a press of it for AltGr, so it can reach the page past a living hook.
constexpr std::uint16_t kLeftControl = 224;

}  // namespace

SessionHandle::SessionHandle(std::uint64_t id, std::string key, bool pairing, SessionThread thread,
                             HookInstaller install_hook)
    : id_(id),
      key_(std::move(key)),
      page_(pairing, Clock::now()),
      install_hook_(std::move(install_hook)),
      thread_(std::move(thread)) {}

void SessionHandle::send_session_command(viewer::SessionCommand command) const {
  thread_.commands.try_send(std::move(command));
}

void SessionHandle::on_page_message(proto::Message message, const std::function<bool()>& in_front) {
  const auto* key = std::get_if<proto::Key>(&message);
  if (key == nullptr || !keys_) return send_to_session(std::move(message));

  // Windows removes a hook that was slow once, and tells nobody. The only sign is a key that the
  // hook should have swallowed; one that it does not know it lets through on purpose.
  if (key->is_down && key->code != kLeftControl && viewer::windows_hook_knows(key->code) &&
      keys_->capturing() && in_front()) {
    on_hook_dropped();
  }
}

void SessionHandle::send_to_session(proto::Message message) {
  if (const auto* select = std::get_if<proto::SelectDisplay>(&message)) {
    if (select->id != selected_display_) {
      send_session_command(viewer::command::SelectDisplay{select->id});
    }
    return;
  }
  if (const auto* key = std::get_if<proto::Key>(&message)) page_.note_key(*key);
  send_session_command(viewer::command::Send{std::move(message)});
}

void SessionHandle::on_host_os(proto::Os os) {
  if (!host_os_ || (host_os_ != os && keys_)) {
    kAppLog.info("host OS", field("os", os));
    install_keyboard_hook(os);
  }
  host_os_ = os;

  if (!keys_) return;
  // The page's own releases of these would no longer be passed on.
  for (const proto::Key& release : page_.release_page_keys()) {
    send_session_command(viewer::command::Send{release});
  }
}

void SessionHandle::install_keyboard_hook(proto::Os os) {
  keys_.reset();
  keys_ = install_hook_(os, [commands = thread_.commands](const proto::Key& key) {
    commands.try_send(viewer::command::Send{key});
  });
}

void SessionHandle::on_hook_dropped() {
  keys_.reset();
  if (std::exchange(hook_restarted_, true)) {
    return kAppLog.warn("keys: Windows dropped the hook again; the page's keys go instead");
  }
  kAppLog.warn("keys: Windows dropped the hook (a key reached the page); starting it again");
  install_keyboard_hook(*host_os_);
}

void SessionHandle::close_and_wait(Duration limit) {
  keys_.reset();
  thread_.commands = {};
  std::ignore = thread_.finished.receive_blocking_until(Clock::now() + limit);
}

}  // namespace velmorak::app
