/*
 * Plays a client over a real connection while the test's thread waits for each step. The endpoint,
 * connection and stream are used on the viewer's own runtime, and run puts a time limit on
 * whatever has to wait. A dial drops the old connection with its unread messages and opens a
 * stream; send writes to it, and receive fills the queue from which expect and ending are served.
 */
#include "host/session/scripted_viewer.h"

#include "base/race.h"
#include "os/random.h"
#include "proto/fragment.h"
#include "proto/frame.h"
#include "support/wait.h"

namespace velmorak::host {

// The task's result; throws when it does not end in time.
template <class MakeTask>
auto ScriptedViewer::run(MakeTask make_task) {
  // An empty result means that time ran out. A failure of the task itself lies inside the value
  // and is left to the caller.
  auto result = runtime_.block_on(timeout(test::kPatience, runtime_.call(make_task)));
  if (!result) throw std::runtime_error("the scripted viewer waited in vain");
  return *std::move(result);
}

ScriptedViewer::ScriptedViewer(std::uint8_t machine, p2p::TransportConfig transport)
    : ScriptedViewer({.secret_key = p2p::SecretKey(os::random_bytes_32()),
                      .transport = transport,
                      .bind_addresses = {{IpAddress::v4({127, 0, 0, machine}), 0}}}) {}

ScriptedViewer::ScriptedViewer(p2p::EndpointOptions options) : secret_key_(options.secret_key) {
  runtime_.call([&] { endpoint_ = p2p::Endpoint::bind(options).value(); });
}

ScriptedViewer::~ScriptedViewer() {
  leave();
  runtime_.call([this] {
    stream_.reset();
    connection_.reset();
    endpoint_.reset();
  });
}

bool ScriptedViewer::dial(const proto::EndpointAddr& host) {
  leave();
  // Half a frame left from the last connection would otherwise be read as the start of the new
  // one's first.
  parser_ = proto::FrameParser();
  unread_.clear();

  auto connected = run([&] { return endpoint_->connect(host, std::string(proto::kAlpn)); });
  if (!connected) return false;
  runtime_.call([&] { connection_ = *std::move(connected); });
  auto opened = run([&] { return connection_->open_bi(); });
  runtime_.call([&] {
    // A host that closes right after the handshake can make opening fail. That still counts as
    // dialed: without a stream, sending does nothing and ending tells the reason.
    stream_.reset();
    if (opened) stream_ = *std::move(opened);
  });
  return true;
}

void ScriptedViewer::connect(const proto::EndpointAddr& host, const Script& script) {
  if (!dial(host)) throw std::runtime_error("the host refused the connection");
  send(script);
}

void ScriptedViewer::send(const Script& script) {
  Bytes frames;
  for (const auto& message : script) append(frames, proto::encode_message(message).value());
  send_bytes(frames);
}

void ScriptedViewer::send_bytes(ByteView bytes) {
  // A failure shows in how the connection ends.
  if (stream_) std::ignore = run([&] { return stream_->send.write_all(bytes); });
}

void ScriptedViewer::leave(std::uint64_t code) {
  if (connection_) runtime_.call([&] { connection_->close(code); });
}

void ScriptedViewer::ping() {
  // Messages that came earlier have to be read first, or expect meets one of them instead of the
  // Pong and throws.
  send({proto::Ping{}});
  expect<proto::Pong>();
}

proto::VideoFrame ScriptedViewer::next_frame() {
  proto::Reassembler reassembler;
  for (;;) {
    const Bytes datagram = run([&] { return connection_->read_datagram(); }).value();
    if (const auto whole = reassembler.push(datagram)) {
      return std::get<proto::VideoFrame>(proto::decode_frame(whole->frame).value());
    }
  }
}

std::string ScriptedViewer::ending() {
  std::string story;
  while (const auto message = receive()) story += fmt::format("{} ", proto::type_name(*message));
  const p2p::ConnectionError end = run([&] { return connection_->closed(); });
  const bool by_host = end.kind == p2p::ConnectionError::Kind::ClosedByPeer;
  return story + (by_host ? fmt::format("closed {}", end.code) : describe(end));
}

std::optional<proto::Message> ScriptedViewer::receive() {
  while (unread_.empty()) {
    if (!stream_) return std::nullopt;
    const auto chunk = run([&] { return stream_->recv.read_chunk(65536); });
    if (!chunk || chunk->empty()) return std::nullopt;
    // A chunk may end inside a frame and yield no message, hence the loop, or yield several, which
    // wait for later calls. Malformed data makes value() throw.
    const auto messages = parser_.push(*chunk).value();
    unread_.assign(messages.begin(), messages.end());
  }
  proto::Message message = std::move(unread_.front());
  unread_.pop_front();
  return message;
}

}  // namespace velmorak::host
