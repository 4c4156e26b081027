#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host_lists.h"
#include "app/page/page_channel.h"
#include "app/page/request.h"
#include "app/play_thread.h"
#include "app/run_statistics.h"
#include "app/session_handle.h"
#include "app/user_event.h"

namespace velmorak::app {

// What the handlers need of the world beyond the window.
struct AppServices {
  EventProxy send_user_event;
  std::function<void(int code)> exit;
  SessionBody run_session;
  std::function<Result<std::unique_ptr<KeysThread>>(NativeWindow, proto::Os, KeySink)>
      spawn_keys_thread;
  std::function<std::optional<std::string>()> clipboard_text;
  std::function<bool()> open_pairing_on_host;
};

// What the start-up has found.
struct AppSetup {
  // Without a data folder this is a fixture run, which connects to nothing.
  HostLists hosts;
  std::optional<std::string> launch_link;
  std::optional<std::vector<Bytes>> play_units;
  std::optional<std::chrono::seconds> run_length;
};

// Everything that the running program decides. Only the UI thread touches it; every other thread
// reports to it with a UserEvent. The page's requests are handled in page_requests.cpp.
class AppState {
 public:
  AppState(WebView& web_view, AppServices services, AppSetup setup);

  void on_app_event(const UserEvent& event);

 private:
  // A development run's stand-in for a session.
  struct Playback {
    std::unique_ptr<KeysThread> keys;
    PlayThread player;
  };

  void on(const event::LanHosts& event);
  void on(const event::PlayFrame& event);
  void on(const event::PageMessage& event);
  void on(const event::Navigation& event);
  void on(const event::Session& event);
  void on(const event::SessionEnded& event);
  void on(const event::SecondStart& event);
  void on(const event::OpenPairingDone& event);
  void on(const event::UpdateAvailable& event);
  void on(const event::CloseRequested& event);

  void on(const request::Connect& request);
  void on(const request::ConfirmPairCode& request);
  void on(const request::Send& request);
  void on(const request::Close& request);
  void on(const request::Hosts& request);
  void on(const request::Update& request);
  void on(const request::Forget& request);
  void on(const request::Invite& request);
  void on(const request::Launch& request);
  void on(const request::Fullscreen& request);
  void on(const request::OpenPairing& request);
  void on(const request::Viewport&) {}

  void on_mark_taken(std::string_view digits);
  void request_keyframe() const;
  void on_probe_line(std::string_view line, std::uint64_t arrival_micros);
  void on_paired(const viewer::output::Paired& paired);

  Result<> start_session(const std::string& key, const std::optional<PendingInvite>& invite,
                         bool by_request);
  void start_fixture_session(const std::string& name, const std::optional<PendingInvite>& invite,
                             bool pairing);
  void stop_session();
  std::unique_ptr<KeysThread> start_keys(proto::Os os, KeySink sink);

  void answer_invite(const std::optional<std::string>& link, std::optional<std::string_view> error,
                     std::uint64_t id);
  void post_hosts() { page_.post_to_page(hosts_.json()); }
  void post_session_output(PageState& state, const viewer::SessionOutput& output);

  WebView& web_view_;
  AppServices services_;
  PageChannel page_;
  HostLists hosts_;
  std::optional<std::string> launch_link_;
  std::optional<PendingInvite> pending_invite_;
  std::optional<Manifest> manifest_;
  ProbeState probe_;
  std::optional<std::vector<Bytes>> play_units_;

  // Ids are never reused, which is how the late reports of a replaced session are recognised.
  std::uint64_t session_counter_ = 0;
  std::optional<SessionHandle> session_;
  std::optional<Playback> playback_;
};

}  // namespace velmorak::app
