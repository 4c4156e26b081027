// Usage: relay_echo URL AUTHORITY_PEM. Prints its id once connected, and returns every packet.

#include <cstdio>

#include "base/log.h"
#include "support/relay_user.h"

int main(int argc, char** argv) {
  using namespace velmorak;

  if (argc != 3) return EXIT_FAILURE;
  start_log({});
  test::RelayUser user({{argv[1]}, test::new_secret_key(), argv[2]});
  if (!user.next_status()) return EXIT_FAILURE;
  fmt::print("{} is connected\n", user.id());
  std::fflush(stdout);
  for (;;) {
    const auto [sender, packet] = user.next_packet();
    user.send(sender, packet);
  }
}
