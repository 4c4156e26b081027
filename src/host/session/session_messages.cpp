#include <algorithm>

#include "host/session/device_name.h"
#include "host/session/host_session.h"
#include "host/session/session_log.h"

namespace velmorak::host {
namespace {

constexpr std::uint16_t kOldestVersion = 13;
// From this version on a viewer knows that a host may run Windows: it is told the host's system,
// and its Command key stands for the Windows key.
constexpr std::uint16_t kWindowsAwareVersion = 14;
constexpr std::size_t kNamelessNodeDigits = 10;

template <class... Kinds>
bool is(const proto::Message& message) {
  return (std::holds_alternative<Kinds>(message) || ...);
}

bool is_input(const proto::Message& message) {
  using namespace proto;
  return is<PointerMove, PointerButton, Scroll, Key, Text, Pen, Action>(message);
}

}  // namespace

Task<HostSession::Next> HostSession::serve_session(proto::Message message) {
  if (!was_admitted()) co_return co_await serve_stranger(message);
  // Its pings alone tell the input thread that a viewer holding a key has not died.
  if (!is_input(message)) shared_.forward_input(id_, Heartbeat{});

  if (const auto* ping = std::get_if<proto::Ping>(&message)) {
    const proto::Message pong = proto::Pong{ping->nonce, ping->sent_micros, unix_time_micros()};
    co_return co_await send_to_peer(pong);
  }
  auto* admitted = std::get_if<Admitted>(&admission_);
  if (!admitted) co_return Next::Continue;

  if (const auto* pair = std::get_if<proto::Pair>(&message)) co_return co_await pair_again(*pair);
  if (is<proto::KeyboardLayout>(message)) {
    // The PC keeps its own layout, which an empty answer says.
    const proto::Message unchanged = proto::KeyboardLayout{};
    co_return co_await send_to_peer(unchanged);
  }

  if (!admitted->pause_deadline) {
    serve_live(*admitted, std::move(message));
  } else if (is<proto::Resume>(message)) {
    resume(*admitted);
  }
  co_return Next::Continue;
}

Task<HostSession::Next> HostSession::serve_stranger(const proto::Message& message) {
  if (std::holds_alternative<AwaitHello>(admission_)) {
    if (const auto* hello = std::get_if<proto::Hello>(&message)) {
      co_return co_await serve_hello(*hello);
    }
  } else if (std::holds_alternative<Unpaired>(admission_)) {
    if (const auto* pair = std::get_if<proto::Pair>(&message)) {
      co_return co_await pair_by_link(*pair);
    }
    if (const auto* request = std::get_if<proto::PairRequest>(&message)) {
      co_return co_await start_pair_request(*request);
    }
  } else if (const auto* reveal = std::get_if<proto::PairNonce>(&message)) {
    co_return co_await complete_pair_request(std::get<PairRequestPending>(admission_), *reveal);
  }
  kSessionLog.info("unpaired peer sent this, closing", field("kind", proto::type_name(message)));
  co_return Next::End;
}

Task<HostSession::Next> HostSession::serve_hello(const proto::Hello& hello) {
  const bool approved = shared_.is_approved(node_);
  const bool understood = hello.protocol_version >= kOldestVersion;
  if (understood) version_ = std::min(hello.protocol_version, proto::kProtocolVersion);
  name_ = clean_device_name(hello.name).value_or(node_.substr(0, kNamelessNodeDigits));

  // An approved viewer that is too old is answered too, so that it can tell its user why it failed.
  // A stranger learns nothing of the host yet.
  if (approved) {
    peer_.promote();
    const Next sent = co_await send_hello_reply();
    if (sent == Next::End) co_return sent;
  }

  if (!understood) {
    kSessionLog.warn("client speaks another protocol version, closing",
                     field("version", hello.protocol_version));
    co_return Next::End;
  }
  if (approved) {
    kSessionLog.info("hello", field("name", name_), field("version", hello.protocol_version));
    co_return co_await admit_session();
  }
  kSessionLog.info("hello from an unpaired device", field("version", hello.protocol_version));
  admission_ = Unpaired{};
  co_return Next::Continue;
}

Task<HostSession::Next> HostSession::send_hello_reply() {
  const HostConfig& host = shared_.config();
  const proto::Message hello =
      proto::Hello{host.device_id, host.computer_name, version_, proto::Role::Host};
  co_return co_await send_to_peer(hello);
}

Task<HostSession::Next> HostSession::admit_session() {
  auto taken_over = shared_.record_connection(id_, node_, name_);
  if (!taken_over) {
    kSessionLog.info("no longer approved, closing", field("name", name_));
    co_return Next::End;
  }
  admission_ = Admitted{*std::move(taken_over)};

  std::vector<proto::DisplayInfo> displays = shared_.config().list_displays();
  kSessionLog.info("sending displays", field("count", displays.size()));
  const proto::Message list = proto::DisplayList{std::move(displays)};
  const Next sent = co_await send_to_peer(list);
  if (sent == Next::End || version_ < kWindowsAwareVersion) co_return sent;

  const proto::Message info = shared_.config().host_info;
  co_return co_await send_to_peer(info);
}

void HostSession::serve_live(Admitted& admitted, proto::Message message) {
  if (is_input(message)) {
    kSessionLog.debug("input", field("kind", proto::type_name(message)));
    shared_.forward_input(id_, Inject{std::move(message), version_ >= kWindowsAwareVersion});
  } else if (const auto* choice = std::get_if<proto::SelectDisplay>(&message)) {
    admitted.display = choice->id;
    kSessionLog.debug("display selected", field("id", choice->id));
    select_display(choice->id);
  } else if (is<proto::RequestKeyframe>(message)) {
    if (stream_) stream_->request_keyframe();
  } else if (is<proto::Pause>(message)) {
    pause(admitted);
  }
}

void HostSession::pause(Admitted& admitted) {
  admitted.pause_deadline = Clock::now() + limits().pause;
  stream_.reset();
  shared_.forward_input(id_, ReleaseAll{});
  shared_.set_paused(id_, true);
  kSessionLog.info("paused");
}

void HostSession::resume(Admitted& admitted) {
  admitted.pause_deadline.reset();
  shared_.set_paused(id_, false);
  const std::string display = admitted.display ? std::to_string(*admitted.display) : "none";
  kSessionLog.info("resumed", field("display", display));
  if (admitted.display) select_display(*admitted.display);
}

void HostSession::select_display(std::uint32_t id) {
  if (stream_ && stream_->display_id() == id) return stream_->request_keyframe();
  stream_.reset();

  const std::vector<proto::DisplayInfo> displays = shared_.config().list_displays();
  if (std::ranges::find(displays, id, &proto::DisplayInfo::id) == displays.end()) {
    kSessionLog.info("no such display to stream", field("id", id));
    return;
  }
  stream_ = start_video_pipeline(id, peer_.video_link(), shared_.capture_runner());
}

}  // namespace velmorak::host
