#include "p2p/connection_state.h"

#include <algorithm>

#include "base/log.h"

namespace velmorak::p2p {

namespace {

constexpr Logger kLog{"velmorak_p2p::connection"};

// Then other tasks, and the acknowledgements, get their turn.
constexpr std::size_t kBytesPerTurn = 64 << 10;

// Together these end a close within 1.5 s, even when the peer is gone.
constexpr Duration kDeliveryLimit = 1s;
constexpr int kFarewells = 3;
constexpr Duration kLongestFarewellPause = 200ms;

}  // namespace

ConnectionState::ConnectionState(std::unique_ptr<QuicSession> session, Routes routes,
                                 Transports& transports, Callbacks callbacks)
    : session_(std::move(session)),
      routes_(std::move(routes)),
      transports_(transports),
      callbacks_(std::move(callbacks)) {
  if (session_->is_server()) first_route_ = routes_.addresses.front();
  send_soon();
}

// Either side sends its part of the handshake over one route only. That the handshake completes is
// therefore proof that the peer is there.
void ConnectionState::receive(const TransportAddress& source, ByteView packet) {
  if (session_->ending()) return;
  const Instant now = Clock::now();
  if (PathCipher::is_path_packet(packet)) return receive_path_packet(source, packet, now);

  if (!established() && !session_->is_server() && first_route_.value_or(source) != source) return;

  const ConnectionTag addressed = session_->peer_tag();
  session_->receive(packet, now);
  // An answer either gives the peer's own tag or ends the dial. Junk does neither.
  if (!first_route_ && (session_->peer_tag() != addressed || session_->ending())) {
    first_route_ = source;
  }
  if (!established() && first_route_ && session_->established()) establish(now);
  publish_news();
  send_soon();
}

void ConnectionState::receive_path_packet(const TransportAddress& source, ByteView packet,
                                          Instant now) {
  if (!established()) return;
  const auto* relayed = std::get_if<RelayedAddress>(&source);
  if (relayed && relayed->peer != session_->tls().peer()) return;
  const auto message = path_cipher_->open(packet);
  if (!message) return;

  const TransportAddress before = paths_->selected();
  paths_->receive(source, *message, now);
  if (paths_->selected() != before) {
    kLog.debug("path changed", field("from", before), field("to", paths_->selected()));
    session_->on_path_change();
    repeat_last_packets();
  }
  send_soon();
}

void ConnectionState::establish(Instant now) {
  const TlsSession& tls = session_->tls();
  auto send_key = tls.export_key("EXPORTER-velmorak path client");
  auto receive_key = tls.export_key("EXPORTER-velmorak path server");
  if (!send_key || !receive_key) return close(0);
  if (session_->is_server()) std::swap(send_key, receive_key);

  path_cipher_.emplace(*send_key, *receive_key);
  paths_.emplace(Path{*first_route_, session_->rtt(), true}, routes_.addresses,
                 callbacks_.own_addresses, now);
  alpn_ = tls.alpn();
  signals_.state.notify();
}

void ConnectionState::publish_news() {
  const QuicSession::News news = session_->take_news();
  if (news.streams) signals_.stream_readable.notify();
  if (news.datagrams) signals_.datagram_readable.notify();
  if (session_->ending() && !error_) set_error(*session_->ending());
}

void ConnectionState::set_error(ConnectionError error) {
  error_ = std::move(error);
  signals_.state.notify();
  signals_.stream_readable.notify();
  signals_.datagram_readable.notify();
  signals_.writable.notify();
}

void ConnectionState::send_soon() { alarm_.ring_soon(); }

void ConnectionState::note_network_change() {
  if (session_->ending()) return;
  if (paths_) paths_->note_network_change(Clock::now());
  repeat_last_packets();
  send_soon();
}

void ConnectionState::close(std::uint64_t code) {
  if (error_) return;
  set_error({ConnectionError::Kind::ClosedLocally, code});
  close_by_ = Clock::now() + kDeliveryLimit;
  send_soon();
}

void ConnectionState::close_at_once() {
  close(0);
  const Instant now = Clock::now();
  if (established()) send_quic_packets(now);
  session_->close(error_->code, now);
  say_farewell(now);
  transports_.flush();
}

Task<> ConnectionState::handshake() const {
  return signals_.state.until([this] { return established() || error_; });
}

std::vector<Path> ConnectionState::paths() const {
  std::vector<Path> paths = paths_->paths();
  // QUIC measures with every acknowledgement, and so sees a queue build up long before a probe.
  // The pacer moves part of that queue from the router to us, where it must not go unseen.
  std::ranges::find_if(paths, &Path::selected)->rtt = session_->rtt() + session_->pacing_delay();
  return paths;
}

void ConnectionState::run() {
  const Instant now = Clock::now();
  session_->on_expiry(now);
  if (established() || !error_) send_quic_packets(now);
  if (error_ && (session_->streams().delivered() || now >= close_by_)) {
    session_->close(error_->code, now);
  }
  publish_news();

  if (session_->ending()) {
    const bool done = say_farewell(now);
    transports_.flush();
    return done ? callbacks_.on_gone(*this) : alarm_.ring_by(next_farewell_);
  }
  if (paths_) send_path_messages(now);
  transports_.flush();
  signals_.writable.notify();
  alarm_.ring_by(
      std::min({session_->expiry(), close_by_, paths_ ? paths_->next_poll() : Instant::max()}));
}

// What a transport has no room for stays in the session, where the application can see it pile up.
void ConnectionState::send_quic_packets(Instant now) {
  const TransportAddress* only_route = route();

  PacketBuffer buffer;
  Bytes& last = last_packets_[bursts_ % last_packets_.size()];
  std::size_t sent = 0;
  while (sent < kBytesPerTurn && (!only_route || transports_.has_room(*only_route))) {
    const ByteView packet = session_->write(buffer, now);
    if (packet.empty()) break;
    send(packet);
    if (session_->copy_follows()) transports_.flush();
    last.assign(packet.begin(), packet.end());
    sent += packet.size();
  }
  if (sent == 0) return;
  ++bursts_;
  if (paths_) paths_->note_traffic(now);
  if (sent >= kBytesPerTurn) send_soon();
}

void ConnectionState::send_path_messages(Instant now) {
  for (const auto& [destination, message] : paths_->poll(now)) {
    transports_.send(destination, path_cipher_->seal(session_->peer_tag(), message));
  }
}

void ConnectionState::send(ByteView packet) {
  if (const TransportAddress* only_route = route()) return transports_.send(*only_route, packet);
  for (const TransportAddress& address : routes_.addresses) transports_.send(address, packet);
}

// QUIC waits twice as long after each attempt that goes unanswered, and cannot know that a way has
// just opened. Its last attempts, sent again, bring the answer that ends the wait.
void ConnectionState::repeat_last_packets() {
  for (std::size_t i = 0; i < last_packets_.size(); ++i) {
    const Bytes& packet = last_packets_[(bursts_ + i) % last_packets_.size()];
    if (!packet.empty()) send(packet);
  }
}

// Nothing acknowledges a close, so it is sent a few times. True when that is over.
bool ConnectionState::say_farewell(Instant now) {
  if (session_->farewell().empty() || farewells_sent_ == kFarewells) return true;
  if (now < next_farewell_) return false;
  send(session_->farewell());
  farewells_sent_ = established() ? farewells_sent_ + 1 : kFarewells;
  next_farewell_ = now + std::min(session_->probe_timeout(), kLongestFarewellPause);
  return farewells_sent_ == kFarewells;
}

// Nothing while a dial has no answer yet.
const TransportAddress* ConnectionState::route() const {
  if (paths_) return &paths_->selected();
  return first_route_ ? &*first_route_ : nullptr;
}

}  // namespace velmorak::p2p
