#include "host/session/host_session.h"

#include "base/race.h"
#include "host/session/session_log.h"

namespace velmorak::host {

HostSession::HostSession(HostShared& shared, PeerConnection& peer)
    : shared_(shared),
      peer_(peer),
      id_(shared.next_session_id()),
      node_(describe(peer.remote_id())) {
  kSessionLog.info("connection", field("node", node_));
}

HostSession::~HostSession() {
  shared_.release_control(id_);
  kSessionLog.info("disconnected", field("node", node_));
}

Task<> HostSession::run() {
  for (Next next = Next::Continue; next == Next::Continue;) next = co_await serve_next_event();
}

Task<HostSession::Next> HostSession::serve_next_event() {
  // The viewer comes last. Each of the others happens only once, so it starves nobody, and no
  // message is served for a viewer that has already lost its right to send it.
  enum Event { kForgotten, kTakenOver, kDeadline, kNotice, kReceived };
  auto event = co_await race(device_forgotten(), control_taken_over(), deadline_passed(),
                             stream_notice(), peer_.receive());
  switch (event.index()) {
    case kForgotten:
      kSessionLog.info("device forgotten, closing");
      co_return Next::End;
    case kTakenOver:
      co_return co_await hand_over(std::get<kTakenOver>(std::move(event)));
    case kDeadline:
      kSessionLog.info("pause expired, or replaced or refused session, closing");
      co_return Next::End;
    case kNotice:
      co_return co_await report_stopped_stream(std::get<kNotice>(std::move(event)));
  }

  auto& received = std::get<kReceived>(event);
  if (!received) co_return Next::End;
  if (!*received) {
    kSessionLog.info("session ended: {}", received->error());
    co_return Next::End;
  }
  co_return co_await serve_session(**std::move(received));
}

Task<> HostSession::device_forgotten() const {
  return was_admitted() ? shared_.forgotten(node_) : never();
}

Task<std::string> HostSession::control_taken_over() {
  if (auto* admitted = std::get_if<Admitted>(&admission_)) {
    auto by = co_await admitted->taken_over.receive();
    if (by) co_return *std::move(by);
  }
  co_return co_await never<std::string>();
}

Task<StreamNotice> HostSession::stream_notice() {
  return stream_ ? stream_->notice() : never<StreamNotice>();
}

Task<> HostSession::deadline_passed() const {
  if (const auto* closing = std::get_if<Closing>(&admission_))
    return sleep_until(closing->deadline);
  const auto* admitted = std::get_if<Admitted>(&admission_);
  return admitted && admitted->pause_deadline ? sleep_until(*admitted->pause_deadline) : never();
}

Task<HostSession::Next> HostSession::hand_over(std::string by) {
  kSessionLog.info("control taken over", field("by", by));
  stream_.reset();
  admission_ = Closing{Clock::now() + limits().take_over};
  const proto::Message taken_over = proto::ControlTakenOver{std::move(by)};
  co_return co_await send_to_peer(taken_over);
}

Task<HostSession::Next> HostSession::report_stopped_stream(StreamNotice notice) {
  const std::uint32_t stopped = stream_->display_id();
  stream_.reset();

  const proto::Message text = proto::Notice{std::move(notice.text)};
  const Next sent = co_await send_to_peer(text);
  if (sent == Next::End) co_return sent;

  // Offering a display that cannot be streamed would only have the viewer choose it again.
  std::vector<proto::DisplayInfo> displays = shared_.config().list_displays();
  if (!notice.keep_display) {
    std::erase_if(displays, [stopped](const auto& display) { return display.id == stopped; });
  }
  const proto::Message list = proto::DisplayList{std::move(displays)};
  co_return co_await send_to_peer(list);
}

Task<HostSession::Next> HostSession::send_to_peer(const proto::Message& message) {
  const auto sent = co_await timeout(limits().send, peer_.send_framed(message));
  if (!sent) {
    kSessionLog.info("the peer stopped reading, closing");
    co_return Next::End;
  }
  if (!*sent) {
    kSessionLog.info("send failed: {}", sent->error());
    co_return Next::End;
  }
  co_return Next::Continue;
}

bool HostSession::was_admitted() const {
  return std::holds_alternative<Admitted>(admission_) ||
         std::holds_alternative<Closing>(admission_);
}

}  // namespace velmorak::host
