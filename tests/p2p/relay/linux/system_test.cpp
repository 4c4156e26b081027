/*
 * Runs RelayClient against a real test relay where the outcome depends on Linux: how much its
 * sockets buffer, which authorities the system file lists, and whether a Windows program under
 * Wine can talk through the same relay. RelayUser wraps the client and lets a test wait for the
 * next status or packet. Users send to themselves or to the echo program, and packets must come
 * back complete and in order.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include "support/relay_user.h"
#include "support/temp_folder.h"
#include "support/wait.h"
#include "support/wine.h"

namespace velmorak::p2p {
namespace {

using test::RelayUser;
using test::TestRelay;

TEST(RelayClient, TakesLittleWhileTheRelayStallsAndLosesNothingThatItTook) {
  TestRelay relay;
  RelayUser user(relay);
  ASSERT_TRUE(user.next_status());
  const auto numbered = [](int n) { return fmt::format("{:1000}", n); };

  int sent = 0;
  {
    // The relay stalls until this leaves the scope; the packets can be read back only after that.
    const auto stall = relay.stall();
    const auto has_room = [&] { return user.with_client(std::mem_fn(&RelayClient::has_room)); };
    // Most of it lies in the relay's receive buffer. Left alone, Linux would take megabytes.
    while (test::wait_until(has_room, 200ms)) {
      // Each packet is 1000 characters, so the client must report no room before about 250 KB are
      // under way. The loop ends once room has been lacking for 200 ms.
      ASSERT_LT(sent, 250);
      user.send(user.id(), numbered(sent++));
    }
  }
  // Sent without asking for room again, and still it may not be lost.
  user.send(user.id(), numbered(sent++));
  for (int n = 0; n < sent; ++n) ASSERT_EQ(user.next_packet().packet, numbered(n));
}

TEST(RelayClient, TrustsTheAuthoritiesOfTheSystem) {
  const TestRelay relay;
  const test::TempFolder folder;
  test::set_file_contents(folder / "roots.pem", relay.authority_pem());

  // Only this thread, and those that it starts, see the replaced file.
  std::jthread([&] {
    ASSERT_EQ(unshare(CLONE_NEWNS), 0);
    // The new namespace inherits how mounts propagate. Without making them private, the bind mount
    // below could spread to the rest of the system.
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(mount((folder / "roots.pem").c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr,
                    MS_BIND, nullptr),
              0);
    EXPECT_TRUE(RelayUser({relay.url(), test::new_secret_key(), ""}).next_status());
    // The authority given here did not issue the relay's certificate, so a connection shows that
    // the system's authorities count in addition to it.
    EXPECT_TRUE(RelayUser({relay.url(), test::new_secret_key(), test::TestAuthority().pem()})
                    .next_status());
  }).join();
}

TEST(RelayClient, WindowsBuildTalksThroughALinuxRelay) {
  SKIP_WITHOUT_WINDOWS_PROGRAM("relay_echo");
  const TestRelay relay;
  const test::Wine wine;
  const test::ChildProcess echo(
      wine.command("relay_echo", {relay.url().text, relay.authority_pem()}));
  ASSERT_TRUE(echo.wait_for_text(" is connected")) << echo.errors();
  // The program prints its id, 64 characters long, ahead of the text waited for above, so it is
  // complete by now.
  const auto id = proto::EndpointId::parse(echo.output().substr(0, 64)).value();

  RelayUser user(relay);
  // All 150 packets, 180 KB in each direction, are handed over before the first echo is read.
  for (int n = 0; n < 150; ++n) user.send(id, fmt::format("{:1200}", n));
  for (int n = 0; n < 150; ++n) ASSERT_EQ(user.next_packet().packet, fmt::format("{:1200}", n));
}

}  // namespace
}  // namespace velmorak::p2p
