/*
 * Runs a viewer's control stream through a background reader and guards the connection until the
 * peer is admitted. The reader starts with the connection, decodes chunks into messages and queues
 * them for `receive`, while `send_framed` writes directly from the caller's task. `payload_limit_`
 * links the session to the reader: `promote` raises it and the reader picks it up with its next
 * chunk.
 */
#include "host/net/peer_connection.h"

#include "proto/frame.h"
#include "proto/parser.h"

namespace velmorak::host {
namespace {

constexpr std::size_t kStrangerPayloadLimit = 4096;
constexpr std::size_t kReadChunk = 65536;
// Once this many messages wait, the reader pauses and stops taking data from the stream.
constexpr std::size_t kMessagesAhead = 64;

Task<> close_at(Instant deadline, p2p::Connection connection) {
  co_await sleep_until(deadline);
  connection.close(kCloseRefused);
}

bool is_goodbye(const p2p::ConnectionError& error) {
  return error.kind == p2p::ConnectionError::Kind::ClosedByPeer && error.code == kCloseNormal;
}

}  // namespace

AdmissionGuard::AdmissionGuard(p2p::Connection connection, Instant deadline,
                               std::vector<LimitPermit> permits)
    : permits_(std::move(permits)), watchdog_(spawn(close_at(deadline, std::move(connection)))) {}

PeerConnection::PeerConnection(p2p::Connection connection, const IncomingSource& source,
                               p2p::BiStream control, AdmissionGuard guard)
    : PeerConnection(std::move(connection), source, std::move(control), std::move(guard),
                     channel<Received>(kMessagesAhead)) {}

// `reader_` is the last member, so all that the reader uses exists before it starts, and the job
// is destroyed before the rest.
PeerConnection::PeerConnection(p2p::Connection connection, const IncomingSource& source,
                               p2p::BiStream control, AdmissionGuard guard, MessageChannel messages)
    : connection_(std::move(connection)),
      source_(source),
      video_link_(connection_),
      guard_(std::move(guard)),
      send_(std::move(control.send)),
      messages_(std::move(messages.second)),
      payload_limit_(kStrangerPayloadLimit),
      reader_(spawn(read_control_stream(std::move(control.recv), std::move(messages.first)))) {}

PeerConnection::~PeerConnection() { connection_.close(kCloseNormal); }

std::optional<IpAddress> PeerConnection::path_info() const {
  // The path in use outranks the address of arrival, as a connection may have moved between a
  // relay and a direct way.
  if (const auto path = connection_.selected_path()) {
    const auto* direct = std::get_if<SocketAddress>(&path->remote);
    return direct ? std::optional(direct->ip) : std::nullopt;
  }
  const auto* arrival = std::get_if<IpAddress>(&source_);
  return arrival ? std::optional(*arrival) : std::nullopt;
}

Task<Result<void, NetError>> PeerConnection::send_framed(const proto::Message& message) {
  const auto frame = proto::encode_message(message);
  // A message that can't be encoded fails before anything is written, so the stream stays intact.
  if (!frame) co_return std::unexpected(NetError(NetError::Kind::Codec, frame.error()));
  const auto written = co_await send_.write_all(*frame);
  if (!written) co_return std::unexpected(NetError(NetError::Kind::Write, written.error()));
  co_return {};
}

void PeerConnection::promote() {
  payload_limit_ = proto::kMaxPayload;
  release_guard();
}

Task<> PeerConnection::read_control_stream(p2p::RecvStream stream, Sender<Received> messages) {
  proto::FrameParser parser(payload_limit_);
  std::optional<NetError> failure;
  while (!failure) {
    const auto chunk = co_await stream.read_chunk(kReadChunk);
    // An empty chunk or a close with `kCloseNormal` ends the reader without an error. Its sender
    // goes with it, which is how `receive` comes to return nothing.
    if (chunk ? chunk->empty() : is_goodbye(chunk.error())) co_return;
    if (!chunk) {
      failure.emplace(NetError::Kind::Read, chunk.error());
      break;
    }

    // Set after the wait, so a promotion that came during it already holds for this chunk.
    parser.set_max_payload(payload_limit_);
    auto decoded = parser.push(*chunk);
    if (!decoded) {
      connection_.close(kCloseRefused);
      failure.emplace(NetError::Kind::Codec, decoded.error());
      break;
    }
    for (proto::Message& message : *decoded) {
      Received item(std::move(message));
      co_await messages.send(std::move(item));
    }
  }
  // The error goes through the same queue, so the session first gets the messages queued before
  // it.
  Received last(std::unexpect, *std::move(failure));
  co_await messages.send(std::move(last));
}

}  // namespace velmorak::host
