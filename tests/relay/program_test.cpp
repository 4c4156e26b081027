/*
 * Runs the relay as a real program, in a child process with files and options of its own, and
 * judges it by its output, its exit code and how it treats real clients. The fixture writes a
 * certificate and key from a test authority, which the clients then trust. Each test that needs a
 * running relay waits for its "listening" line before it connects. The last test also caps the
 * memory of the running process from outside.
 */
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>

#include "base/runtime.h"
#include "support/child_process.h"
#include "support/endpoints.h"
#include "support/network_namespace.h"
#include "support/paths.h"
#include "support/relay_stranger.h"
#include "support/relay_user.h"
#include "support/temp_folder.h"

namespace velmorak::relay {
namespace {

class RelayProgram : public testing::Test {
 protected:
  RelayProgram() {
    // The tests name these files on the command line as "cert" and "key". The authority stays a
    // member because clients need its own certificate to verify the relay.
    const auto [chain, key] = authority_.issue();
    test::set_file_contents(folder_ / "cert", chain);
    test::set_file_contents(folder_ / "key", key);
  }

  // The words of `arguments` name files of the test's folder.
  test::Command command(const std::string& arguments) const {
    // The folder arrives as $0 and the program as $1, so their paths need no quoting, while
    // `arguments` becomes part of the script and is split by the shell. It must hold nothing that
    // the shell would change. Because of exec the relay takes over the shell's process, so
    // signals, the exit code and the pid are the relay's own.
    return {{"sh", "-c", "cd \"$0\" && exec \"$1\" " + arguments, folder_.path(),
             test::program_path("velmorak-relay")}};
  }

  test::TestAuthority authority_;
  test::TempFolder folder_;
};

TEST_F(RelayProgram, RelaysBetweenBothFamiliesUntilItIsToldToStop) {
  const test::ChildProcess relay(command("--listen [::]:4443 --cert cert --key key"));
  ASSERT_TRUE(relay.wait_for_text("listening on [::]:4443")) << relay.errors();
  test::RelayUser v4({{"https://127.0.0.1:4443/"}, test::new_secret_key(), authority_.pem()});
  test::RelayUser v6({{"https://[::1]:4443/"}, test::new_secret_key(), authority_.pem()});
  // The receiver must be connected before the packet leaves, or there may be nobody to hand it to.
  ASSERT_TRUE(v6.next_status());
  v4.send(v6.id(), "hello");
  EXPECT_EQ(v6.next_packet().sender, v4.id());

  // The first relay still holds the port, so the second must give up by itself; otherwise run()
  // would have no end to wait for.
  const test::Finished second = test::run(command("--listen [::]:4443 --cert cert --key key"));
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_THAT(second.errors, testing::HasSubstr("cannot listen on [::]:4443: Address already"));

  relay.send_signal(SIGTERM);
  EXPECT_EQ(relay.wait(), 0) << relay.errors();
  // The receiver's connection ends with the relay, so there is no further status.
  EXPECT_FALSE(v6.next_status());
}

TEST_F(RelayProgram, TellsAnEndpointTheAddressThatItsPacketsComeFrom) {
  const test::NetworkNamespace machine;
  // The relay inherits the network of the thread that starts it, so the namespace is entered
  // first, and `visit` has to last as long as the test. Ports and added addresses then touch
  // nothing outside.
  const auto visit = machine.enter();
  const test::ChildProcess relay(command("--listen [::]:4443 --cert cert --key key"));
  ASSERT_TRUE(relay.wait_for_text("listening on")) << relay.errors();
  // The TCP port differs this time, but address discovery has one fixed port, 7842, which the
  // first relay holds. Failing to bind it ends the program too.
  const test::Finished second = test::run(command("--listen [::]:4444 --cert cert --key key"));
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_THAT(second.errors, testing::HasSubstr("no address discovery: cannot bind [::]:7842"));

  // With another address, the endpoint does not list loopback of its own accord.
  machine.shell("ip address add 192.0.2.1/32 dev lo");
  Runtime runtime;
  // The endpoint is made, asked and destroyed inside runtime.call(). It is an optional so that it
  // can be destroyed there, before the runtime goes.
  std::optional endpoint = runtime.call([&] {
    return test::bind_endpoint({.secret_key = test::test_key(1),
                                .relay_mode = {{{{"https://127.0.0.1:4443/"}}}, authority_.pem()}});
  });
  EXPECT_TRUE(test::wait_until([&] {
    return runtime.call([&] {
      const auto port = endpoint->bound_sockets().front().port;
      // The address has to be the plain IPv4 one, although the relay listens on [::]. The port is
      // the endpoint's own, since nothing on this path translates it.
      return endpoint->addr().direct.contains({IpAddress::v4({127, 0, 0, 1}), port});
    });
  }));
  runtime.call([&] { endpoint.reset(); });
}

TEST_F(RelayProgram, SaysWhatIsWrongWithItsOptionsOrItsCertificate) {
  // This key comes from a second certificate of the same authority, so it is well formed and wrong
  // only in its pairing with "cert".
  test::set_file_contents(folder_ / "other-key", authority_.issue().key_pem);
  test::set_file_contents(folder_ / "expired", authority_.issue({.lifetime = -1h}).chain_pem);
  const std::string listen = "--listen 127.0.0.1:0 ";
  // Exit code 2 stands for a command line that makes no sense, and 1 for one that is understood
  // but cannot be carried out. The rows with a single option show that a bad value is reported
  // before the options that are missing.
  const std::tuple<std::string, int, const char*> cases[] = {
      {listen + "--cert cert", 2, "--key is missing"},
      {listen + "--cert cert --key", 2, "--key needs a file"},
      {"--listen relay.example:443", 2, "--listen needs an IP address and a port"},
      {"--max-clients 0", 2, "--max-clients needs a number"},
      {"--max-per-address 5x", 2, "--max-per-address needs a number"},
      {"--max-queued-mib 0", 2, "--max-queued-mib needs a number"},
      {"--arrivals-per-second -1", 2, "--arrivals-per-second needs a number"},
      {"--port 443", 2, "--port is not an option"},
      {listen + "--cert absent --key key", 1, "absent does not exist"},
      {listen + "--cert key --key key", 1, "the certificate is not in PEM format"},
      {listen + "--cert cert --key cert", 1, "the key is not an unencrypted key in PEM format"},
      {listen + "--cert cert --key other-key", 1, "the key does not belong to the certificate"},
      {listen + "--cert expired --key key", 1, "the certificate has expired"},
  };
  for (const auto& [arguments, exit_code, complaint] : cases) {
    const test::Finished finished = test::run(command(arguments));
    EXPECT_EQ(finished.exit_code, exit_code) << arguments;
    EXPECT_THAT(finished.errors, testing::HasSubstr(complaint));
  }
}

// In bytes, as /proc tells it in kB.
std::size_t mapped_bytes(int pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    // The number starts after the seven characters of "VmSize:". std::stoul skips the blanks
    // before it and stops at the unit, so "VmSize:   12345 kB" gives 12345 * 1024 = 12641280.
    if (line.starts_with("VmSize:")) return std::stoul(line.substr(7)) * 1024;
  }
  // A process that has ended has no such line.
  return 0;
}

// The sanitizers map memory of their own, and die where the relay would fail an allocation.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// As on a small server: the relay may map little more than it has once it listens, and a single
// heap makes each allocation count against that.
TEST_F(RelayProgram, OutlivesClientsWhoFloodTheirOwnIdsAndNeverReadOnASmallServer) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer maps memory beyond the limit";
  constexpr std::size_t kRoom = 24 << 20;
  constexpr int kAddresses = 4;
  constexpr int kFloodersPerAddress = 40;
  // The limit per address is raised far above the 40 clients that come from each, so that it turns
  // none of them away. The 4 MiB for queues have to fit into the 24 MiB of room.
  test::Command small = command(
      "--listen 127.0.0.1:4443 --cert cert --key key --max-per-address 1000 --max-queued-mib 4");
  small.environment["MALLOC_ARENA_MAX"] = "1";
  const test::ChildProcess relay(small);
  ASSERT_TRUE(relay.wait_for_text("listening")) << relay.errors();
  // Measured only once the relay listens, so that what it mapped while starting is not taken out
  // of the room. Only the soft limit is lowered.
  const rlimit room{mapped_bytes(relay.pid()) + kRoom, RLIM_INFINITY};
  ASSERT_EQ(prlimit(relay.pid(), RLIMIT_AS, &room, nullptr), 0);

  const test::Stranger::Target target{
      {IpAddress::v4({127, 0, 0, 1}), 4443}, "https://127.0.0.1:4443/", authority_.pem()};
  const Bytes payload(p2p::relay::kLargestPacket);
  std::vector<std::unique_ptr<test::Stranger>> flooders;
  int turned_away = 0;
  for (int n = 0; n < kAddresses * kFloodersPerAddress; ++n) {
    const auto from = IpAddress::v4({127, 0, 0, static_cast<std::uint8_t>(2 + n % kAddresses)});
    const p2p::SecretKey key = test::new_secret_key();
    // A relay that is out of memory fails the handshake, or dies.
    try {
      flooders.push_back(std::make_unique<test::Stranger>(target, from));
      flooders.back()->log_in(key);
    } catch (const std::exception&) {
      ++turned_away;
      continue;
    }
    const Bytes message = test::full_message(p2p::relay::Packet{key.id(), payload});
    // Each client sends twenty full messages to itself and reads none, so the relay has to drop
    // packets or run out of memory.
    for (int m = 0; m < 20; ++m) flooders.back()->send(message);
  }
  // All 160 handshakes must succeed, the late ones too, when the queues of the earlier clients
  // have long been flooded.
  EXPECT_EQ(turned_away, 0);

  test::RelayUser honest({{"https://127.0.0.1:4443/"}, test::new_secret_key(), authority_.pem()});
  ASSERT_TRUE(honest.next_status());
  honest.send(honest.id(), "still there");
  EXPECT_EQ(honest.next_packet().packet, "still there");
  flooders.clear();
  relay.send_signal(SIGTERM);
  // Exit code 0 shows that the flooded process itself lived on and stopped in good order.
  EXPECT_EQ(relay.wait(), 0) << relay.errors();
}

}  // namespace
}  // namespace velmorak::relay
