/*
 * Sends and receives UDP packets without blocking the event loop. Outgoing packets gather in a
 * batch that `flush` gives to the system in one call if it can, or else one by one; what the
 * system has no room for waits in a bounded backlog. Reading starts in `bind` and renews itself
 * until the socket closes. Pending operations share ownership of the state, while the `UdpSocket`
 * handle decides when it closes.
 */
#include "p2p/transport/udp_socket.h"

#include <array>
#include <boost/asio/ip/v6_only.hpp>
#include <deque>

#include "base/asio_address.h"
#include "base/runtime.h"
#include "p2p/transport/udp_system.h"

namespace velmorak::p2p {

namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using boost::system::error_code;

// Room for several key frames, which arrive as one burst each.
constexpr int kSystemBufferSize = 4 << 20;
// Anything that UDP can carry. Windows reports a packet that was cut short both at once and through
// the completion port, and Asio does not survive hearing of it twice.
constexpr std::size_t kLargestPacket = 64 << 10;
// Other tasks get a turn after so many packets.
constexpr int kReceiveBatch = 64;
// A batch must fit into one UDP payload.
constexpr std::size_t kSendBatch = 48;
// Further packets are dropped while so many wait.
constexpr std::size_t kBacklogLimit = 256;

}  // namespace

class UdpSocket::State : public std::enable_shared_from_this<State> {
 public:
  explicit State(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

  error_code bind(const SocketAddress& address) {
    const udp::endpoint local(to_asio(address.ip), address.port);
    error_code error;
    socket_.open(local.protocol(), error);
    // Leaves IPv4 to a socket of its own, which can then have the same port.
    if (!error && address.ip.is_v6()) socket_.set_option(asio::ip::v6_only(true), error);
    if (!error) socket_.non_blocking(true, error);
    if (!error) socket_.bind(local, error);
    // Read back from the system, which chooses the port if the given one is 0.
    if (!error) local_address_ = from_asio(socket_.local_endpoint(error));
    if (error) return error;

    error_code ignored;
    // The system may refuse or reduce these sizes; the socket works all the same.
    socket_.set_option(udp::socket::receive_buffer_size(kSystemBufferSize), ignored);
    socket_.set_option(udp::socket::send_buffer_size(kSystemBufferSize), ignored);
    ignore_icmp_errors(socket_);
    // Needs a shared pointer to this state to exist already, so it could not happen in the
    // constructor.
    receive();
    return {};
  }

  void close() {
    error_code ignored;
    socket_.close(ignored);
  }

  [[nodiscard]] const SocketAddress& local_address() const { return local_address_; }
  [[nodiscard]] bool has_room() const { return backlog_.empty(); }

  // A batch is packets of one size for one destination; only its last may be shorter.
  void send(const SocketAddress& destination, ByteView packet) {
    // A larger packet cannot join, since the batch is cut at the size of its first.
    if (destination != batch_destination_ || packet.size() > batch_packet_size_) flush();
    if (batch_.empty()) {
      batch_destination_ = destination;
      batch_packet_size_ = packet.size();
    }
    append(batch_, packet);
    // A shorter packet must be the last: after 1200 and 1200 bytes, one of 500 sends the batch of
    // 2900. Equal packets of 1200 go when there are 48, at 57600 bytes.
    if (packet.size() < batch_packet_size_ || batch_.size() >= kSendBatch * packet.size()) flush();
  }

  void flush() {
    if (batch_.empty()) return;
    const udp::endpoint destination(to_asio(batch_destination_.ip), batch_destination_.port);
    const bool several = batch_.size() > batch_packet_size_;
    // While older packets wait, the batch must not overtake them, so it goes through `send_one`,
    // which queues behind them. The same loop serves when the single call fails, and cuts the
    // batch at the same places.
    if (!several || !has_room() ||
        !send_at_once(socket_, destination, batch_, batch_packet_size_)) {
      for (ByteView rest = batch_; !rest.empty();) {
        const std::size_t size = std::min(rest.size(), batch_packet_size_);
        send_one(destination, rest.first(size));
        rest = rest.subspan(size);
      }
    }
    batch_.clear();
  }

 private:
  struct Waiting {
    udp::endpoint destination;
    Bytes packet;
  };

  // An error concerns one packet and never ends the loop.
  void receive() {
    socket_.async_receive_from(asio::buffer(received_), source_,
                               [self = shared_from_this()](error_code error, std::size_t size) {
                                 self->on_received(error, size);
                               });
  }

  void on_received(error_code error, std::size_t size) {
    // Starts at 1 for the packet that the event loop delivered, then reads on directly until
    // nothing is left. The socket is checked each time because the callback may have closed it.
    for (int count = 1; socket_.is_open(); ++count) {
      if (!error) callbacks_.on_packet(from_asio(source_), ByteView(received_).first(size));
      if (count == kReceiveBatch) return receive();
      size = socket_.receive_from(asio::buffer(received_), source_, 0, error);
      // Other errors go round the loop again, which skips the callback for them.
      if (error == asio::error::would_block) return receive();
    }
  }

  void send_one(const udp::endpoint& destination, ByteView packet) {
    if (has_room()) {
      error_code error;
      socket_.send_to(asio::buffer(packet.data(), packet.size()), destination, 0, error);
      // Only a full system buffer makes a packet wait. After any other error it is given up, as if
      // lost on the way.
      if (error != asio::error::would_block) return;
    }
    if (backlog_.size() == kBacklogLimit) return;
    backlog_.push_back({destination, to_bytes(packet)});
    // Starts the chain of sends for the first waiting packet only. Later ones are taken up as it
    // goes on, so one operation is under way at a time.
    if (backlog_.size() == 1) send_backlog();
  }

  void send_backlog() {
    // The operation reads from this entry until it completes. Adding to the end of a deque leaves
    // the reference valid, and the entry is removed only in the handler.
    const Waiting& next = backlog_.front();
    socket_.async_send_to(asio::buffer(next.packet), next.destination,
                          [self = shared_from_this()](error_code, std::size_t) {
                            // After closing, the owner is gone and must not be called.
                            if (!self->socket_.is_open()) return;
                            self->backlog_.pop_front();
                            // Room is reported once the whole backlog has left, not after each
                            // packet.
                            self->has_room() ? self->callbacks_.on_room() : self->send_backlog();
                          });
  }

  Callbacks callbacks_;
  udp::socket socket_{current_io_context()};
  SocketAddress local_address_;

  // Shared by all reads, so a packet's bytes are good only until its callback returns.
  std::array<std::uint8_t, kLargestPacket> received_;
  udp::endpoint source_;

  Bytes batch_;
  SocketAddress batch_destination_;
  std::size_t batch_packet_size_ = 0;
  std::deque<Waiting> backlog_;
};

Result<UdpSocket> UdpSocket::bind(const SocketAddress& address, Callbacks callbacks) {
  const auto state = std::make_shared<State>(std::move(callbacks));
  if (const error_code error = state->bind(address)) {
    return fail("cannot bind {}: {}", address, error.message());
  }
  // Operations in progress keep the state alive, so it is the owner's going that closes it.
  return UdpSocket({state.get(), [state](State*) { state->close(); }});
}

const SocketAddress& UdpSocket::local_address() const { return state_->local_address(); }

void UdpSocket::send(const SocketAddress& destination, ByteView packet) {
  state_->send(destination, packet);
}

void UdpSocket::flush() { state_->flush(); }

bool UdpSocket::has_room() const { return state_->has_room(); }

}  // namespace velmorak::p2p
