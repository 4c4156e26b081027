// Advertises the name of the first service that it finds, and ends when that service leaves.

#include "p2p/dns_sd/daemon.h"

int main() {
  using namespace velmorak::p2p::dns_sd;

  const Daemon daemon = Daemon::start().value();
  auto events = daemon.browse("_test._udp.local.").value();
  const auto found = std::get<ServiceResolved>(events.receive_blocking().value());
  const Service reply{
      "_reply._udp.local.", "Windows", "peer.local.", 1, {{"saw", found.full_name}}};
  if (!daemon.register_service(reply)) return EXIT_FAILURE;
  while (!std::holds_alternative<ServiceRemoved>(events.receive_blocking().value())) continue;
}
