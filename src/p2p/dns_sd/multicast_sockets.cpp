#include "p2p/dns_sd/multicast_sockets.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ip/unicast.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include "base/asio_address.h"
#include "base/runtime.h"

namespace velmorak::p2p::dns_sd {
namespace {

namespace asio = boost::asio;
namespace multicast = asio::ip::multicast;
using asio::ip::udp;
using boost::system::error_code;

constexpr IpAddress kGroupV4 = IpAddress::v4({224, 0, 0, 251});
constexpr IpAddress kGroupV6 =
    IpAddress::v6({0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfb});
// Some receivers take any other value as a sign that a packet has crossed a router.
constexpr int kHopLimit = 255;

bool is_unusable(const os::InterfaceAddress& own) {
  return !own.is_up || !own.supports_multicast || own.is_point_to_point ||
         own.address.is_loopback();
}

// Windows reports these on a read, for an earlier packet. The socket is still good.
bool is_passing(error_code error) {
  return error == asio::error::message_size || error == asio::error::connection_refused ||
         error == asio::error::connection_reset || error == asio::error::network_reset;
}

}  // namespace

// One port in one address family.
class MulticastSockets::Socket : public std::enable_shared_from_this<Socket> {
 public:
  // Throws what Asio throws.
  Socket(const SocketAddress& group, const MulticastSockets& owner)
      : group_(group.ip), shares_port_(group.port == kMdnsPort), owner_(owner) {
    const udp family = group_.is_v4() ? udp::v4() : udp::v6();
    socket_.open(family);
    socket_.set_option(udp::socket::reuse_address(shares_port_));
    if (group_.is_v6()) socket_.set_option(asio::ip::v6_only(true));
    socket_.set_option(multicast::hops(kHopLimit));
    socket_.set_option(asio::ip::unicast::hops(kHopLimit));
    socket_.set_option(multicast::enable_loopback(true));
    socket_.non_blocking(true);
    socket_.bind({family, group.port});

    for (const os::InterfaceAddress& own : owner.addresses_) {
      if (own.address.is_v4() == group_.is_v4() && join(own))
        joined_.emplace(own.index, own.address);
    }
  }

  bool is_open() const { return socket_.is_open(); }

  void close() {
    error_code ignored;
    socket_.close(ignored);
  }

  void receive() {
    socket_.async_receive_from(asio::buffer(packet_), sender_,
                               [self = shared_from_this()](error_code error, std::size_t size) {
                                 if (!self->is_open()) return;
                                 if (error && !is_passing(error)) return self->close();
                                 if (!error) self->deliver(ByteView(self->packet_).first(size));
                                 self->receive();
                               });
  }

  // The protocol repeats itself, so a packet that cannot be sent is like one that was lost.
  void send(const Outgoing& outgoing, ByteView packet) {
    if (outgoing.one_shot == shares_port_) return;
    const auto joined = joined_.find(outgoing.via);
    const SocketAddress to = outgoing.receiver.value_or(SocketAddress{group_, kMdnsPort});
    if (joined == joined_.end() || to.ip.is_v4() != group_.is_v4()) return;

    error_code error;
    asio::ip::address address = to_asio(to.ip);
    if (to.ip.is_v4()) {
      socket_.set_option(multicast::outbound_interface(to_asio(joined->second).to_v4()), error);
    } else {
      socket_.set_option(multicast::outbound_interface(outgoing.via), error);
      if (to.ip.is_link_local()) {
        address = asio::ip::address_v6(address.to_v6().to_bytes(), outgoing.via);
      }
    }
    if (!error)
      socket_.send_to(asio::buffer(packet.data(), packet.size()), {address, to.port}, 0, error);
  }

 private:
  // Fails for an interface's second address, among other things.
  bool join(const os::InterfaceAddress& own) {
    const asio::ip::address group = to_asio(group_);
    error_code error;
    socket_.set_option(group.is_v4()
                           ? multicast::join_group(group.to_v4(), to_asio(own.address).to_v4())
                           : multicast::join_group(group.to_v6(), own.index),
                       error);
    return !error;
  }

  // The sender's address tells the link. One that fits none is from beyond a router, where nobody
  // may learn of our services or plant their own.
  void deliver(ByteView packet) const {
    const SocketAddress sender = from_asio(sender_);
    const auto own = std::ranges::find_if(owner_.addresses_, [&](const os::InterfaceAddress& a) {
      if (sender.ip.is_v6() && sender.ip.is_link_local()) {
        return a.index == sender_.address().to_v6().scope_id();
      }
      return sender.ip.is_in(a.address, a.prefix_length);
    });
    if (own == owner_.addresses_.end()) return;
    const auto message = Message::parse(packet);
    if (!message || (message->is_response && sender.port != kMdnsPort)) return;
    owner_.on_message_(*message, own->index, sender);
  }

  const IpAddress group_;
  const bool shares_port_;
  // Valid while the socket is open.
  const MulticastSockets& owner_;
  udp::socket socket_{current_io_context()};
  std::map<InterfaceIndex, IpAddress> joined_;
  // Room for anything that UDP can carry: on Windows, Asio does not survive a packet cut short.
  std::array<std::uint8_t, 64 << 10> packet_;
  udp::endpoint sender_;
};

MulticastSockets::MulticastSockets(Handler on_message) : on_message_(std::move(on_message)) {}

MulticastSockets::~MulticastSockets() { close(); }

Result<bool> MulticastSockets::refresh() {
  ASSIGN_OR_RETURN(auto addresses, os::interface_addresses());
  std::erase_if(addresses, is_unusable);
  const bool working = !sockets_.empty() && std::ranges::all_of(sockets_, &Socket::is_open);
  if (working && addresses == addresses_) return false;

  close();
  addresses_ = std::move(addresses);
  error_code failure;
  const auto open = [&](const SocketAddress& group) {
    try {
      sockets_.push_back(std::make_shared<Socket>(group, *this));
      sockets_.back()->receive();
    } catch (const boost::system::system_error& error) {
      failure = error.code();
    }
  };
  for (const IpAddress& group : {kGroupV6, kGroupV4}) open({group, kMdnsPort});
  if (sockets_.empty()) return fail("cannot open UDP port {}: {}", kMdnsPort, failure.message());
  open({kGroupV4, 0});
  return true;
}

Interfaces MulticastSockets::interfaces() const {
  Interfaces interfaces;
  for (const os::InterfaceAddress& own : addresses_) interfaces[own.index].push_back(own.address);
  return interfaces;
}

void MulticastSockets::send(const Outgoing& outgoing) {
  const Bytes packet = outgoing.message.encode();
  for (const auto& socket : sockets_) socket->send(outgoing, packet);
}

void MulticastSockets::close() {
  for (const auto& socket : std::exchange(sockets_, {})) socket->close();
}

}  // namespace velmorak::p2p::dns_sd
