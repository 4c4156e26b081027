#include "relay/server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include "base/asio_address.h"
#include "base/log.h"
#include "base/runtime.h"
#include "p2p/relay/completion.h"
#include "relay/client_session.h"

namespace velmorak::relay {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr Logger kLog{"velmorak_relay"};

// Out of descriptors or memory, accepting again at once would only spin.
constexpr auto kPauseAfterFailedAccept = 100ms;
constexpr auto kWarningInterval = 1min;

// Whoever has one IPv6 address has the whole /64.
IpAddress source_of(const IpAddress& address) {
  return address.is_v6() ? address.prefix(64) : address;
}

}  // namespace

class Server::Listener {
 public:
  // Throws what Asio throws.
  explicit Listener(Options options) : options_(std::move(options)) {
    const tcp::endpoint endpoint(to_asio(options_.address.ip), options_.address.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    if (options_.address.ip.is_v6()) acceptor_.set_option(asio::ip::v6_only(false));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    options_.address = from_asio(acceptor_.local_endpoint());
    accepting_ = spawn(accept_clients());
  }

  const SocketAddress& address() const { return options_.address; }
  std::size_t queued_bytes() const { return board_.queued_bytes(); }

 private:
  struct Arrival {
    tcp::socket socket{current_io_context()};
    tcp::endpoint from;
  };

  Task<> accept_clients() {
    for (;;) {
      const auto arrival = std::make_shared<Arrival>();
      const p2p::relay::Completion accept(arrival);
      acceptor_.async_accept(arrival->socket, arrival->from, accept.handler());
      const Result<> accepted = co_await accept.wait();
      if (accepted) {
        take_unless_out_of_memory(std::move(arrival->socket),
                                  from_asio(arrival->from.address()).unmapped());
      } else {
        warn_rarely(accepted.error().text);
        co_await sleep_for(kPauseAfterFailedAccept);
      }
    }
  }

  void take_unless_out_of_memory(tcp::socket socket, const IpAddress& from) try {
    take(std::move(socket), from);
  } catch (const std::bad_alloc&) {
    warn_rarely("out of memory");
  }

  void take(tcp::socket socket, const IpAddress& from) {
    const IpAddress source = source_of(from);
    if (clients_.size() >= options_.limits.clients) return warn_rarely("the relay is full");
    if (per_source_[source] >= options_.limits.clients_per_address) {
      return warn_rarely("too many come from one address");
    }
    ++per_source_[source];
    const std::uint64_t number = ++last_client_;
    clients_.emplace(number, spawn(serve(std::move(socket), source, number)));
  }

  Task<> serve(tcp::socket socket, IpAddress source, std::uint64_t number) {
    const Error reason =
        co_await serve_client(std::move(socket), options_.credentials, options_.limits, board_);
    kLog.debug("connection ended: {}", reason, field("from", source));
    if (--per_source_[source] == 0) per_source_.erase(source);
    clients_.erase(number);
  }

  // Strangers decide how often this happens.
  void warn_rarely(std::string_view reason) {
    if (Clock::now() < next_warning_) return;
    next_warning_ = Clock::now() + kWarningInterval;
    kLog.warn("turning clients away: {}", reason);
  }

  Options options_;
  tcp::acceptor acceptor_{current_io_context()};
  Switchboard board_{options_.limits.queued_bytes};
  Instant next_warning_ = Instant::min();
  std::map<IpAddress, std::size_t> per_source_;
  std::uint64_t last_client_ = 0;
  std::map<std::uint64_t, Job> clients_;
  Job accepting_;
};

Result<Server> Server::start(Options options) {
  const SocketAddress address = options.address;
  try {
    return Server(std::make_unique<Listener>(std::move(options)));
  } catch (const boost::system::system_error& error) {
    return fail("cannot listen on {}: {}", address, error.code().message());
  }
}

Server::Server(std::unique_ptr<Listener> listener) : listener_(std::move(listener)) {}
Server::Server(Server&&) noexcept = default;
Server::~Server() = default;

SocketAddress Server::address() const { return listener_->address(); }
std::size_t Server::queued_bytes() const { return listener_->queued_bytes(); }

}  // namespace velmorak::relay
