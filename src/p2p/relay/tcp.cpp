/*
 * Resolves host names and opens a TCP connection to whichever address answers first. The lookup
 * blocks, so it runs on a thread of its own; an address in text form skips it. Connecting starts
 * one task per address, each later than the one before, and all report through one channel, from
 * which outcomes are taken until one is a success or none is left.
 */
#include "p2p/relay/tcp.h"

#include <boost/asio/io_context.hpp>

#include "base/asio_address.h"
#include "base/runtime.h"
#include "p2p/relay/completion.h"
#include "p2p/relay/off_thread.h"

namespace velmorak::p2p::relay {
namespace {

namespace asio = boost::asio;

constexpr auto kHeadStart = 250ms;

// Asio's asynchronous resolver would make the runtime's shutdown wait for a silent name server.
Result<std::vector<IpAddress>> resolve_blocking(const std::string& host) {
  try {
    asio::io_context io;
    std::vector<IpAddress> addresses;
    for (const auto& entry : asio::ip::tcp::resolver(io).resolve(host, "", {})) {
      addresses.push_back(from_asio(entry.endpoint().address()));
    }
    return addresses;
  } catch (const boost::system::system_error& error) {
    return fail("cannot resolve {}: {}", host, error.code().message());
  }
}

Task<> attempt(SocketAddress address, Duration delay, Sender<Result<TcpSocket>> outcomes) {
  co_await sleep_for(delay);
  // Destroying the socket aborts the operation, which then no longer refers to it.
  TcpSocket socket(current_io_context());
  const Completion connected(nullptr);
  socket.async_connect({to_asio(address.ip), address.port}, connected.handler());
  const Result<> result = co_await connected.wait();
  if (result) {
    outcomes.try_send(std::move(socket));
  } else {
    outcomes.try_send(fail("cannot connect to {}: {}", address, result.error()));
  }
}

}  // namespace

Task<Result<std::vector<IpAddress>>> resolve_host(std::string host) {
  if (const auto literal = IpAddress::parse(host)) co_return std::vector<IpAddress>(1, *literal);
  auto lookup = off_thread<std::vector<IpAddress>>(std::bind_front(resolve_blocking, host));
  co_return co_await lookup;
}

Task<Result<TcpSocket>> connect_tcp(std::vector<IpAddress> addresses, std::uint16_t port) {
  auto [sender, outcomes] = channel<Result<TcpSocket>>();
  JobSet attempts;
  Duration delay{};
  for (const IpAddress& ip : addresses) {
    // The exchange passes on the old delay and stores the next: three addresses start after 0, 250
    // and 500 ms. An early failure does not bring the next start forward.
    attempts.spawn(attempt({ip, port}, std::exchange(delay, delay + kHeadStart), sender));
  }
  Result<TcpSocket> latest = fail("there is no address to connect to");
  // An attempt that runs to its end sends exactly one outcome, so the count tells when all have
  // failed. Without addresses the error above stands; otherwise the failure that came last is
  // returned.
  for (std::size_t left = addresses.size(); left > 0 && !latest; --left) {
    auto outcome = co_await outcomes.receive();
    latest = *std::move(outcome);
  }
  co_return latest;
}

}  // namespace velmorak::p2p::relay
