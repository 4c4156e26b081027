#include "p2p/connection.h"

#include <algorithm>

#include "base/overloaded.h"
#include "p2p/connection_state.h"

namespace velmorak::p2p {

namespace {

using Kind = ConnectionError::Kind;

// The tasks take it by value, since the object that made one may be gone when it starts.
using State = std::shared_ptr<ConnectionState>;

std::unexpected<ConnectionError> failure(const State& state) {
  return std::unexpected(*state->error());
}

bool closed_locally(const State& state) {
  return state->error() && state->error()->kind == Kind::ClosedLocally;
}

Task<ConnectionResult<>> write_to(State state, StreamId id, ByteView bytes) {
  const Notifier& writable = state->signals().writable;
  for (;;) {
    if (state->error()) co_return failure(state);
    const auto taken = state->session().streams().write(id, bytes);
    if (!taken) co_return std::unexpected(taken.error());
    if (*taken > 0) state->send_soon();
    bytes = bytes.subspan(*taken);
    if (bytes.empty()) co_return {};
    co_await writable.changed_since(writable.version());
  }
}

Task<ConnectionResult<Bytes>> read_from(State state, StreamId id, std::size_t limit) {
  const Notifier& readable = state->signals().stream_readable;
  while (!closed_locally(state)) {
    if (auto chunk = state->session().streams().read(id, limit)) {
      state->send_soon();
      co_return *std::move(chunk);
    }
    if (state->error()) break;
    co_await readable.changed_since(readable.version());
  }
  co_return failure(state);
}

Task<ConnectionResult<BiStream>> open_stream(State state) {
  const Notifier& writable = state->signals().writable;
  while (!state->error()) {
    if (const auto id = state->session().streams().open()) {
      co_return BiStream{{state, *id}, {state, *id}};
    }
    co_await writable.changed_since(writable.version());
  }
  co_return failure(state);
}

Task<ConnectionResult<BiStream>> accept_stream(State state) {
  const Notifier& readable = state->signals().stream_readable;
  while (!closed_locally(state)) {
    if (const auto id = state->session().streams().accept()) {
      co_return BiStream{{state, *id}, {state, *id}};
    }
    if (state->error()) break;
    co_await readable.changed_since(readable.version());
  }
  co_return failure(state);
}

Task<> wait_for_space(State state, std::size_t bytes) {
  const Notifier& writable = state->signals().writable;
  const DatagramQueue& queue = state->session().outgoing_datagrams();
  while (!state->error() && !queue.empty() && queue.space() < bytes) {
    co_await writable.changed_since(writable.version());
  }
}

Task<ConnectionResult<>> queue_datagram(State state, Bytes datagram) {
  const Notifier& writable = state->signals().writable;
  DatagramQueue& queue = state->session().outgoing_datagrams();
  while (!state->error()) {
    const auto limit = state->session().max_datagram_size();
    if (!limit) co_return std::unexpected(ConnectionError{Kind::DatagramsDisabled});
    if (datagram.size() > *limit)
      co_return std::unexpected(ConnectionError{Kind::DatagramTooLarge});
    if (queue.has_room_for(datagram.size())) {
      queue.push(std::move(datagram));
      state->send_soon();
      co_return {};
    }
    co_await writable.changed_since(writable.version());
  }
  co_return failure(state);
}

Task<ConnectionResult<Bytes>> next_datagram(State state) {
  const Notifier& readable = state->signals().datagram_readable;
  DatagramQueue& queue = state->session().incoming_datagrams();
  while (!closed_locally(state)) {
    if (!queue.empty()) co_return queue.pop();
    if (state->error()) break;
    co_await readable.changed_since(readable.version());
  }
  co_return failure(state);
}

Task<ConnectionError> wait_until_closed(State state) {
  const Notifier& changed = state->signals().state;
  while (!state->error()) co_await changed.changed_since(changed.version());
  co_return *state->error();
}

}  // namespace

std::string describe(const ConnectionError& error) {
  switch (error.kind) {
    case Kind::ClosedByPeer:
      return fmt::format("closed by the peer with code {}", error.code);
    case Kind::ClosedLocally:
      return "closed on this side";
    case Kind::Refused:
      return "the peer refused the connection";
    case Kind::TimedOut:
      return "timed out";
    case Kind::Unreachable:
      return "no address to reach the peer at";
    case Kind::Transport:
      return error.detail;
    case Kind::StreamEnded:
      return "the stream has ended";
    case Kind::DatagramsDisabled:
      return "the peer takes no datagrams";
    case Kind::DatagramTooLarge:
      return "the datagram is too large";
  }
  std::unreachable();
}

std::string describe(const TransportAddress& address) {
  return std::visit(
      Overloaded{[](const SocketAddress& direct) { return velmorak::describe(direct); },
                 [](const RelayedAddress& relayed) { return relayed.relay.text; }},
      address);
}

SendStream::SendStream(State connection, std::int64_t id)
    : connection_(std::move(connection)), id_(id) {}

Task<ConnectionResult<>> SendStream::write_all(ByteView bytes) {
  return write_to(connection_, id_, bytes);
}

void SendStream::finish() {
  connection_->session().streams().finish(id_);
  connection_->send_soon();
}

RecvStream::RecvStream(State connection, std::int64_t id)
    : connection_(std::move(connection)), id_(id) {}

Task<ConnectionResult<Bytes>> RecvStream::read_chunk(std::size_t limit) {
  return read_from(connection_, id_, limit);
}

Connection::Connection(State state) : state_(std::move(state)) {}

const proto::EndpointId& Connection::remote_id() const { return *state_->session().tls().peer(); }

const std::string& Connection::alpn() const { return state_->alpn(); }

std::vector<Path> Connection::paths() const { return state_->paths(); }

std::optional<Path> Connection::selected_path() const {
  const std::vector<Path> all = paths();
  return *std::ranges::find_if(all, &Path::selected);
}

Task<ConnectionResult<BiStream>> Connection::open_bi() const { return open_stream(state_); }

Task<ConnectionResult<BiStream>> Connection::accept_bi() const { return accept_stream(state_); }

std::optional<std::size_t> Connection::max_datagram_size() const {
  return state_->session().max_datagram_size();
}

std::size_t Connection::datagram_send_space() const {
  return state_->session().outgoing_datagrams().space();
}

Task<> Connection::wait_for_datagram_send_space(std::size_t bytes) const {
  return wait_for_space(state_, bytes);
}

Task<ConnectionResult<>> Connection::send_datagram(Bytes datagram) const {
  return queue_datagram(state_, std::move(datagram));
}

Task<ConnectionResult<Bytes>> Connection::read_datagram() const { return next_datagram(state_); }

void Connection::close(std::uint64_t code) const { state_->close(code); }

Task<ConnectionError> Connection::closed() const { return wait_until_closed(state_); }

}  // namespace velmorak::p2p
