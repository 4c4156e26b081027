/*
 * Tries the DNS-SD daemon on real sockets, with two network namespaces standing for two machines
 * joined by a virtual link. A daemon is started inside a namespace, registers or browses, and
 * reports through a channel of events that the tests read with next. The other side is a second
 * daemon, packets made by hand, a Windows program under Wine, or Avahi. Programs are awaited by
 * the text they print or by their exit, and daemons by their events.
 */
#include "p2p/dns_sd/daemon.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <signal.h>

#include "os/linux/file_descriptor.h"
#include "p2p/dns_sd/message.h"
#include "support/network_namespace.h"
#include "support/temp_folder.h"
#include "support/wine.h"

namespace velmorak::p2p::dns_sd {
namespace {

using test::ChildProcess;
using test::NetworkNamespace;

const std::string kType = "_test._udp.local.";
const Service kService{kType, "Dr. Ñandú", "ours.local.", 4000, {{"node", "abc"}}};

// Linux ties a socket to the namespace of the thread that makes it, and a new thread to that of
// its creator. Visiting the namespace during the start is therefore enough, and the test's own
// thread is back outside on return.
Daemon start_in(const NetworkNamespace& network) {
  const auto visit = network.enter();
  return Daemon::start().value();
}

// Returns the next event of the wanted kind and throws away the others before it, so the order of
// calls matters: asking for a removal loses the resolutions that came earlier. Each wait has its
// own deadline, and value() throws when it passes, which fails the test.
template <class Event>
Event next(Receiver<ServiceEvent>& events) {
  for (;;) {
    const ServiceEvent event =
        events.receive_blocking_until(Clock::now() + test::kPatience).value();
    if (const auto* wanted = std::get_if<Event>(&event)) return *wanted;
  }
}

class DnsSdDaemon : public testing::Test {
 protected:
  void plug_in(const std::string& our_address, const std::string& their_address) {
    ours_.connect("lan", theirs_, "lan");
    // Without link-local addresses, the test alone decides which family is used.
    ours_.shell("ip address flush dev lan; ip address add " + our_address + " dev lan");
    theirs_.shell("ip address flush dev lan; ip address add " + their_address + " dev lan");
  }

  NetworkNamespace ours_;
  NetworkNamespace theirs_;
};

TEST_F(DnsSdDaemon, FindsServicesOnANetworkThatAppearsLaterAndOnItsOwnMachine) {
  // All three start before there is any link, so they have to notice the interface when it
  // appears. The first two share a namespace and therefore also the mDNS port.
  const Daemon host = start_in(ours_);
  const Daemon neighbour = start_in(ours_);
  const Daemon remote = start_in(theirs_);
  ASSERT_TRUE(host.register_service(kService));
  std::array browses = {neighbour.browse(kType).value(), remote.browse(kType).value()};

  plug_in("10.0.0.1/24", "10.0.0.2/24");
  for (auto& events : browses) {
    const auto found = next<ServiceResolved>(events);
    EXPECT_EQ(found.full_name, kService.full_name());
    EXPECT_EQ(found.port, 4000);
    // Registered as "node": keys are compared without regard to case.
    EXPECT_EQ(found.property("NODE"), "abc");
    EXPECT_THAT(found.addresses, testing::Contains(IpAddress::v4({10, 0, 0, 1})));
  }

  // Waits until the shutdown is done; both browsers must then hear that the service is gone, the
  // one on the same machine included.
  EXPECT_TRUE(host.shutdown().receive_blocking());
  for (auto& events : browses)
    EXPECT_EQ(next<ServiceRemoved>(events).full_name, kService.full_name());
  // A daemon that was shut down must refuse further requests and not leave the caller waiting for
  // an answer.
  EXPECT_FALSE(host.register_service(kService));
  EXPECT_FALSE(host.unregister(kService.full_name()).receive_blocking());

  remote.shutdown();
  // The daemon's end closes the channel, so a receive without a deadline returns empty-handed.
  EXPECT_FALSE(browses[1].receive_blocking());
}

TEST_F(DnsSdDaemon, WorksOverIpv6Alone) {
  // nodad skips the check for duplicate addresses, during which an address cannot be used yet.
  plug_in("fe80::1/64 nodad", "fe80::2/64 nodad");
  const Daemon host = start_in(ours_);
  const Daemon remote = start_in(theirs_);
  ASSERT_TRUE(host.register_service(kService));
  auto events = remote.browse(kType).value();
  EXPECT_THAT(next<ServiceResolved>(events).addresses,
              testing::Contains(IpAddress::parse("fe80::1")));
}

TEST_F(DnsSdDaemon, BelievesOnlyRespondersOnItsOwnLink) {
  plug_in("10.0.0.1/24", "10.0.0.2/24");
  ours_.shell("ip route add default via 10.0.0.2");
  theirs_.shell("ip address add 192.0.2.9/32 dev lan");
  const Daemon daemon = start_in(ours_);
  auto events = daemon.browse(kType).value();

  // From here on the test's thread is in the other namespace, where the sockets below are made.
  // The daemon was started before and stays in its own.
  const auto visit = theirs_.enter();
  const auto announce = [](const char* instance, const char* ip, std::uint16_t port) {
    const Name type = *Name::parse(kType);
    const Name name = *type.child(instance);
    const Name host = *Name::parse("theirs.local");
    // Carries all that resolving takes: the type points to the instance, the instance to its host
    // and text, and the host to an address. Nothing but the sender is then left as a reason to
    // refuse it.
    const Bytes packet = Message{
        .is_response = true,
        .answers = {{type, name, 120s},
                    {name, Srv{.target = host}, 120s},
                    {name, Txt(), 120s},
                    {host, *IpAddress::parse(ip),
                     120s}}}.encode();
    const sockaddr_in from{AF_INET, htons(port), {inet_addr(ip)}};
    const sockaddr_in to{AF_INET, htons(kMdnsPort), {inet_addr("10.0.0.1")}};
    const os::FileDescriptor udp(socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_EQ(bind(udp.get(), reinterpret_cast<const sockaddr*>(&from), sizeof(from)), 0);
    ASSERT_GT(sendto(udp.get(), packet.data(), packet.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
              0);
  };
  // The acceptable announcement comes last. If the daemon believed either of the first two, that
  // one would be the first service resolved and the comparison would fail.
  announce("Beyond a router", "192.0.2.9", kMdnsPort);
  announce("From another port", "10.0.0.2", 40000);
  announce("Neighbour", "10.0.0.2", kMdnsPort);
  EXPECT_EQ(next<ServiceResolved>(events).full_name, "Neighbour." + kType);
}

TEST_F(DnsSdDaemon, WindowsBuildBrowsesAndAdvertises) {
  SKIP_WITHOUT_WINDOWS_PROGRAM("dns_sd_peer");
  plug_in("10.0.0.1/24", "10.0.0.2/24");
  const Daemon daemon = start_in(ours_);
  ASSERT_TRUE(daemon.register_service(kService));
  auto events = daemon.browse("_reply._udp.local.").value();

  const test::Wine wine;
  // Runs in the other namespace, so its packets cross the link like those of another machine.
  const ChildProcess peer(theirs_.command(wine.command("dns_sd_peer")));
  const auto reply = next<ServiceResolved>(events);
  // The peer advertises the name it found under "saw", so one reply proves both that it browses
  // and that it advertises.
  EXPECT_EQ(reply.property("saw"), kService.full_name());
  EXPECT_THAT(reply.addresses, testing::Contains(IpAddress::v4({10, 0, 0, 2})));

  daemon.unregister(kService.full_name());
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(next<ServiceRemoved>(events).full_name, reply.full_name);
}

// Avahi, with the message bus through which its tools reach it, and a /run of its own.
class Avahi {
 public:
  // Starts the bus first, because avahi-daemon is reached through it, and waits for each program
  // to say that it is ready. The script gets the folder as $0, and -e stops it at the first
  // command that fails. Its own mount namespace keeps the replaced passwd, group and /run away
  // from the rest of the machine.
  explicit Avahi(const NetworkNamespace& network) : network_(network) {
    test::set_file_contents(folder_ / "bus.conf",
                            "<busconfig><listen>" + bus_address() + R"(</listen>
      <policy context="default"><allow user="*"/><allow own="*"/>
        <allow send_destination="*"/><allow receive_sender="*"/></policy></busconfig>)");
    test::set_file_contents(folder_ / "avahi.conf", "[server]\nhost-name=theirs\nuse-ipv6=no\n");
    bus_.emplace(
        command({"dbus-daemon", "--print-address", "--config-file", folder_ / "bus.conf"}));
    EXPECT_TRUE(bus_->wait_for_text("unix:")) << bus_->errors();
    // It insists on owning its folder as the user "avahi", whom a user namespace does not have.
    daemon_.emplace(command({"unshare", "--mount", "sh", "-ec", R"(
      echo avahi:x:0:0::/:/bin/false >"$0/passwd"; mount --bind "$0/passwd" /etc/passwd
      echo avahi:x:0: >"$0/group"; mount --bind "$0/group" /etc/group
      mount -t tmpfs tmpfs /run
      exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$0/avahi.conf")",
                             folder_.path()}));
    EXPECT_TRUE(daemon_->wait_for_text("Server startup complete")) << daemon_->errors();
  }

  test::Command command(std::vector<std::string> arguments) const {
    return network_.command({std::move(arguments), {{"DBUS_SYSTEM_BUS_ADDRESS", bus_address()}}});
  }

 private:
  std::string bus_address() const { return "unix:path=" + (folder_ / "bus").string(); }

  // Only a reference, so the namespace has to outlive this object.
  const NetworkNamespace& network_;
  test::TempFolder folder_;
  // Declared before daemon_ and so destroyed after it, which keeps the bus there for as long as
  // Avahi runs; the folder outlasts both.
  std::optional<ChildProcess> bus_;
  std::optional<ChildProcess> daemon_;
};

TEST_F(DnsSdDaemon, AvahiSeesOurServiceChangeAndLeave) {
  plug_in("10.0.0.1/24", "10.0.0.2/24");
  const Avahi avahi(theirs_);
  // Keeps running through the whole test and prints a line for each service that comes or goes.
  const ChildProcess watcher(avahi.command({"avahi-browse", "--parsable", "_test._udp"}));
  // One run lists what Avahi knows at that moment and exits, so it is repeated until the line
  // turns up. Bytes are escaped in decimal: Ñ is C3 91 in UTF-8 and shows as \195\145, a space as
  // \032.
  const auto avahi_resolves = [&](const std::string& txt) {
    const std::string line =
        R"(Dr\.\032\195\145and\195\186;_test._udp;local;ours.local;10.0.0.1;4000;)" + txt + "\n";
    return test::wait_until([&] {
      return test::output_of(avahi.command({"avahi-browse", "-prt", "_test._udp"})).contains(line);
    });
  };

  const Daemon daemon = start_in(ours_);
  Service service = kService;
  ASSERT_TRUE(daemon.register_service(service));
  EXPECT_TRUE(avahi_resolves(R"("node=abc")")) << watcher.output();

  service.properties.push_back({"pair", "1"});
  // The same name registered again replaces the earlier text and does not count as a conflict with
  // ourselves.
  ASSERT_TRUE(daemon.register_service(service));
  EXPECT_TRUE(avahi_resolves(R"("pair=1" "node=abc")"));

  EXPECT_TRUE(daemon.unregister(service.full_name()).receive_blocking());
  // The leading minus marks a service that has gone.
  EXPECT_TRUE(watcher.wait_for_text("-;lan;IPv4;Dr")) << watcher.output();
}

TEST_F(DnsSdDaemon, WeSeeAvahisServiceAndYieldItsName) {
  plug_in("10.0.0.1/24", "10.0.0.2/24");
  const Avahi avahi(theirs_);
  const ChildProcess publisher(
      avahi.command({"avahi-publish", "-s", kService.instance, "_test._udp", "5000", "id=7"}));
  // Avahi must own the name before the rival below asks for it, or the rival could win it.
  ASSERT_TRUE(publisher.wait_for_text("Established")) << publisher.errors();

  const Daemon daemon = start_in(ours_);
  auto events = daemon.browse(kType).value();
  const auto found = next<ServiceResolved>(events);
  EXPECT_EQ(found.full_name, kService.full_name());
  EXPECT_EQ(found.port, 5000);
  EXPECT_EQ(found.property("id"), "7");
  EXPECT_THAT(found.addresses, testing::Contains(IpAddress::v4({10, 0, 0, 2})));

  // This one shares the port with Avahi.
  const Daemon rival = start_in(theirs_);
  ASSERT_TRUE(rival.register_service(kService));
  // Events for Avahi's service on port 5000 may still come in between, so the loop goes on until
  // one has the rival's port, 4000.
  ServiceResolved renamed;
  while (renamed.port != kService.port) renamed = next<ServiceResolved>(events);
  EXPECT_EQ(renamed.full_name, "Dr. Ñandú (2)." + kType);

  // Avahi withdraws the service once its publisher ends. The removal must carry the original name,
  // since the rival with "(2)" is still there.
  publisher.send_signal(SIGTERM);
  EXPECT_EQ(next<ServiceRemoved>(events).full_name, kService.full_name());
}

}  // namespace
}  // namespace velmorak::p2p::dns_sd
