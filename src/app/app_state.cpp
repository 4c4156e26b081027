#include "app/app_state.h"

#include "app/app_log.h"
#include "app/decimal.h"
#include "base/overloaded.h"

namespace velmorak::app {
namespace {

constexpr auto kCloseLimit = 2s;

}  // namespace

AppState::AppState(WebView& web_view, AppServices services, AppSetup setup)
    : web_view_(web_view),
      services_(std::move(services)),
      page_(web_view),
      hosts_(std::move(setup.hosts)),
      launch_link_(std::move(setup.launch_link)),
      probe_(setup.run_length),
      play_units_(std::move(setup.play_units)) {}

void AppState::on_app_event(const UserEvent& event) {
  std::visit([this](const auto& kind) { on(kind); }, event);
}

void AppState::on(const event::LanHosts& event) {
  hosts_.set_nearby(event.hosts);
  post_hosts();
}

void AppState::on(const event::PlayFrame& event) {
  page_.post_video_frame(event.handed_micros, event.access_unit);
}

void AppState::on(const event::PageMessage& event) {
  const std::string_view body = event.body;
  if (const auto request = parse_request(body)) {
    std::visit([this](const auto& kind) { on(kind); }, *request);
  } else if (body.starts_with(PageBacklog::kReportPrefix)) {
    on_mark_taken(body.substr(PageBacklog::kReportPrefix.size()));
  } else if (body == PageBacklog::kKeyframeLine) {
    request_keyframe();
  } else {
    on_probe_line(body, event.arrival_micros);
  }
}

void AppState::on_mark_taken(std::string_view digits) {
  const auto mark = parse_digits(digits);
  if (!mark) return;
  kAppLog.debug("page: has taken {} bytes", *mark);
  if (page_.backlog().taken(*mark)) request_keyframe();
}

void AppState::request_keyframe() const {
  if (session_) session_->send_session_command(viewer::command::Send{proto::RequestKeyframe{}});
}

void AppState::on_probe_line(std::string_view line, std::uint64_t arrival_micros) {
  const ProbeOutcome outcome = probe_.handle_probe_line(line, arrival_micros);
  switch (outcome.kind) {
    case ProbeOutcome::Kind::Nothing:
      return;
    case ProbeOutcome::Kind::Ping:
      return page_.post_ping();
    case ProbeOutcome::Kind::Quit:
      return services_.exit(0);
    case ProbeOutcome::Kind::Fail:
      kAppLog.error("{}", outcome.text);
      return services_.exit(1);
  }
}

void AppState::on(const event::Navigation& event) {
  if (!event.allowed) return kAppLog.warn("page: navigation to {} refused", event.url);
  if (!session_ && !playback_) return;
  kAppLog.warn("page: navigating to {}: the session ends", event.url);
  stop_session();
  page_.post_to_page(failure_event_json("closed", "The page went away."));
}

void AppState::on(const event::Session& event) {
  if (!session_ || session_->id() != event.session_id) return;

  using namespace viewer::output;
  const Overloaded act{
      [&](const HostName& host) {
        if (hosts_.rename_paired_host(session_->key(), host.name)) post_hosts();
      },
      [&](const Paired& paired) { on_paired(paired); },
      [&](const Displays& displays) { session_->on_displays(displays.selected); },
      [&](const HostOs& host) { session_->on_host_os(host.os); },
      [&](const VideoFrame& frame) {
        page_.post_video_frame(frame.capture_micros.value_or(unix_time_micros()), frame.data);
      },
      [](const auto&) {},
  };
  std::visit(act, event.output);
  post_session_output(session_->page(), event.output);
}

void AppState::on_paired(const viewer::output::Paired& paired) {
  kAppLog.info("paired with {}", paired.name);
  if (pending_invite_ && pending_invite_->key == session_->key()) pending_invite_.reset();
  hosts_.add({.name = paired.name, .node_id = session_->key(), .ticket = paired.ticket});
  post_hosts();
}

void AppState::post_session_output(PageState& state, const viewer::SessionOutput& output) {
  for (auto& json : state.session_event_to_page(output, Clock::now())) {
    page_.post_to_page(std::move(json));
  }
}

void AppState::on(const event::SessionEnded& event) {
  if (!session_ || session_->id() != event.session_id) return;
  const PageState page = session_->page();
  stop_session();
  if (!event.result) page_.post_to_page(page.failed_event_json(event.result.error()));
}

void AppState::on(const event::SecondStart& event) {
  kAppLog.info("started again", field("link", event.link.has_value()));
  web_view_.bring_to_front();
  if (!event.link) return;
  launch_link_ = event.link;
  page_.post_to_page(launched_event_json());
}

void AppState::on(const event::OpenPairingDone& event) {
  page_.post_to_page(open_pairing_answer_json(event.ok, event.id));
}

void AppState::on(const event::UpdateAvailable& event) {
  manifest_ = event.manifest;
  on(request::Update{});
}

void AppState::on(const event::CloseRequested&) {
  if (session_) session_->close_and_wait(kCloseLimit);
  stop_session();
  services_.exit(0);
}

void AppState::stop_session() {
  session_.reset();
  playback_.reset();
  page_.backlog().write_off();
}

std::unique_ptr<KeysThread> AppState::start_keys(proto::Os os, KeySink sink) {
  auto keys = services_.spawn_keys_thread(web_view_.window(), os, std::move(sink));
  if (keys) return *std::move(keys);
  kAppLog.warn("keys stay on this PC: the keyboard hook failed: {}", keys.error());
  return nullptr;
}

}  // namespace velmorak::app
