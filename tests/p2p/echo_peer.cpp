// One end of an echo, for the test that joins the two builds.
//
//   echo-peer             prints its port and echoes one connection
//   echo-peer PORT        dials that port, and a closed one, and checks the echo

#include <cstdio>

#include "base/runtime.h"
#include "p2p/echo.h"

namespace velmorak::test {
namespace {

Task<bool> listen() {
  const p2p::Endpoint endpoint = bind_endpoint(loopback_options(1));
  fmt::print("port {}.\n", endpoint.bound_sockets().front().port);
  std::fflush(stdout);
  const auto connection = co_await accept_next(endpoint);
  if (connection) co_await echo(*connection);
  co_return connection && connection->remote_id() == test_key(2).id();
}

Task<bool> dial(std::uint16_t port) {
  const p2p::Endpoint endpoint = bind_endpoint(loopback_options(2));
  const IpAddress loopback = endpoint.bound_sockets().front().ip;
  const proto::EndpointAddr peer{.id = test_key(1).id(),
                                 .direct = {{loopback, 9}, {loopback, port}}};
  const auto connection = co_await endpoint.connect(peer, kTestAlpn);
  if (!connection) co_return false;
  const bool echoed = co_await is_echoed(*connection, 500'000);
  co_await endpoint.close();
  co_return echoed;
}

}  // namespace
}  // namespace velmorak::test

int main(int count, char** arguments) {
  using namespace velmorak;
  Task<bool> role =
      count > 1 ? test::dial(static_cast<std::uint16_t>(std::stoi(arguments[1]))) : test::listen();
  return Runtime().block_on(std::move(role)) ? 0 : 1;
}
