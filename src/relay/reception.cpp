#include "relay/reception.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <new>

#include "base/asio_address.h"
#include "base/log.h"
#include "base/race.h"
#include "p2p/relay/completion.h"
#include "relay/networks.h"

namespace velmorak::relay {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using p2p::relay::TcpSocket;
using p2p::relay::TlsStream;

constexpr Logger kLog{"velmorak_relay"};

// Out of descriptors or memory, accepting again at once would only spin.
constexpr auto kPauseAfterFailedAccept = 100ms;
constexpr auto kWarningInterval = 1min;
// Enough for a flood's arrivals between two steps of the handshakes, and few enough that those
// arrivals cannot hold up the steps for long.
constexpr std::size_t kMostAcceptedAtOnce = 256;

}  // namespace

Result<std::unique_ptr<Reception>> Reception::open(Options options) {
  const SocketAddress address = options.address;
  try {
    return std::unique_ptr<Reception>(new Reception(std::move(options)));
  } catch (const boost::system::system_error& error) {
    return fail("cannot listen on {}: {}", address, error.code().message());
  }
}

Reception::Reception(Options options)
    : options_(std::move(options)),
      acceptor_(current_io_context()),
      seats_(options_.limits.clients, options_.limits.clients_per_address),
      arrivals_(options_.limits.arrivals_burst, options_.limits.arrivals_per_second) {
  const tcp::endpoint endpoint(to_asio(options_.address.ip), options_.address.port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  if (options_.address.ip.is_v6()) acceptor_.set_option(asio::ip::v6_only(false));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  acceptor_.non_blocking(true);
  options_.address = from_asio(acceptor_.local_endpoint());
  accepting_ = spawn(accept_clients());
}

Task<> Reception::accept_clients() {
  struct Arrival {
    TcpSocket socket{current_io_context()};
    tcp::endpoint from;
  };
  for (;;) {
    const auto arrival = std::make_shared<Arrival>();
    const p2p::relay::Completion accept(arrival);
    acceptor_.async_accept(arrival->socket, arrival->from, accept.handler());
    const Result<> accepted = co_await accept.wait();
    if (accepted) {
      take_with_those_waiting(std::move(arrival->socket),
                              from_asio(arrival->from.address()).unmapped());
    } else {
      warn_rarely(accepted.error().text);
      co_await sleep_for(kPauseAfterFailedAccept);
    }
  }
}

// The system keeps the connections that wait to be accepted in the order they came, so a login
// would wait there behind a whole flood's; taken here, their handshakes take turns. Accepting one a
// turn of the event loop, while a turn may be a handshake's step, would not keep up. Out of memory,
// the rest wait for the next acceptance.
void Reception::take_with_those_waiting(TcpSocket first, const IpAddress& from) try {
  take(std::move(first), from);
  for (std::size_t n = 0; n < kMostAcceptedAtOnce; ++n) {
    TcpSocket socket(current_io_context());
    tcp::endpoint waiting;
    boost::system::error_code error;
    acceptor_.accept(socket, waiting, error);
    if (error) return;
    take(std::move(socket), from_asio(waiting.address()).unmapped());
  }
} catch (const std::bad_alloc&) {
  warn_rarely("out of memory");
}

// A connection that is turned away costs no more than its acceptance, and is closed at once.
void Reception::take(TcpSocket socket, const IpAddress& from) {
  const IpAddress source = source_of(from);
  const Instant now = Clock::now();
  auto seat = seats_.take(source, [&] { return arrivals_.admit(source, now); });
  if (!seat) return warn_rarely(seat.error().text);
  // Ending a connection resets it, and throws away what it could not send: a stranger who never
  // reads would otherwise leave that to the system, for minutes and beyond any limit of ours.
  boost::system::error_code ignored;
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  const std::uint64_t number = ++last_handshake_;
  const Instant deadline = now + options_.limits.handshake_timeout;
  handshakes_.emplace(number, spawn(serve(std::move(socket), *std::move(seat), deadline, number)));
}

Task<> Reception::serve(TcpSocket socket, Seats::Seat seat, Instant deadline,
                        std::uint64_t number) {
  const IpAddress source = seat.source();
  Task<> given_away = seat.given_away();
  Task<Result<>> secured = secure(std::move(socket), std::move(seat), deadline);
  const auto ended = co_await race(std::move(secured), std::move(given_away));
  if (ended.index() != 0) {
    kLog.debug("connection ended: its seat went to another network", field("from", source));
  } else if (const Result<>& handed = std::get<0>(ended); !handed) {
    kLog.debug("connection ended: {}", handed.error(), field("from", source));
  }
  handshakes_.erase(number);
}

Task<Result<>> Reception::secure(TcpSocket socket, Seats::Seat seat, Instant deadline) {
  auto secured = co_await timeout_at(deadline, shake_hands(std::move(socket), seat.source()));
  if (!secured) co_return fail("the handshake took too long");
  if (!*secured) co_return fail("TLS handshake: {}", secured->error());
  TlsStream& stream = **secured;
  const Result<> moved = stream.move_to(options_.forwarding);
  if (!moved) co_return moved;
  if (!options_.secured.try_send({std::move(stream), std::move(seat), deadline})) {
    co_return fail("the relay is stopping");
  }
  co_return Result<>();
}

// Each step waits for its turn, since a step may be a key exchange and a signature, which anyone
// may ask for: in the order of their arrival, a login would wait behind all that a flood of them
// has under way.
Task<Result<TlsStream>> Reception::shake_hands(TcpSocket socket, IpAddress source) {
  TlsStream stream(std::move(socket), options_.credentials);
  const Result<> started = stream.start_handshake(TlsStream::Role::Server, "");
  if (!started) co_return std::unexpected(started.error());
  for (;;) {
    const Result<bool> done = co_await step_in_turn(stream, source);
    if (!done) co_return std::unexpected(done.error());
    if (*done) co_return std::move(stream);
    const Result<> ready = co_await stream.ready();
    if (!ready) co_return std::unexpected(ready.error());
  }
}

Task<Result<bool>> Reception::step_in_turn(TlsStream& stream, const IpAddress& source) {
  const Turns::Turn turn = co_await turns_.take(source);
  co_return stream.handshake_step();
}

// Strangers decide how often this happens.
void Reception::warn_rarely(std::string_view reason) {
  if (Clock::now() < next_warning_) return;
  next_warning_ = Clock::now() + kWarningInterval;
  kLog.warn("turning clients away: {}", reason);
}

}  // namespace velmorak::relay
