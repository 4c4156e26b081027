#include <csignal>

#include "base/build_settings.h"
#include "host/startup/linux/each_build.h"
#include "p2p/dns_sd/daemon.h"
#include "proto/pairing_link.h"

namespace velmorak::host {
namespace {

using test::HostPc;

class HostStart : public EachBuild {};
RUN_FOR_EACH_BUILD(HostStart);

TEST_P(HostStart, AnswersVersionAloneAndAnythingUnknownWithItsUsage) {
  const HostPc pc({.build = GetParam(), .tray = false});
  for (const char* option : {"--version", "-V"}) {
    const auto answer = run(pc.command({option}));
    EXPECT_EQ(answer.exit_code, 0);
    EXPECT_EQ(answer.output, fmt::format("velmorak-host {}\n", build_settings::kVersion));
  }
  const std::vector<std::string> mistakes[] = {
      {"--version", "--background"}, {"--BACKGROUND"}, {"--dump-h264"}, {"--dump-h264=a"}};
  for (const auto& arguments : mistakes) {
    const auto answer = run(pc.command(arguments));
    EXPECT_EQ(answer.exit_code, 1);
    EXPECT_TRUE(answer.errors.contains("usage: velmorak-host [--background]")) << answer.errors;
  }
  EXPECT_FALSE(exists(pc.log_file()) || exists(pc.data_folder()));
}

TEST_P(HostStart, ASecondStartLeavesOrOpensPairingInTheFirstEvenWithoutATray) {
  HostPc pc({.build = GetParam(), .tray = false});
  pc.start({"--dump-h264", "--open-pairing", "--background"});

  const auto quiet = run(pc.command());
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_TRUE(quiet.errors.contains("already running"));
  EXPECT_FALSE(pc.log().contains("pairing window open"));

  const auto asking = run(pc.command({"--open-pairing"}));
  EXPECT_EQ(asking.exit_code, 0);
  EXPECT_TRUE(asking.errors.contains("asked the running host to open pairing")) << asking.errors;
  EXPECT_TRUE(proto::parse_pairing_link(pc.read_link()));

  // The second start wrote to the first one's log while that was quiet. The third writes while the
  // first opens its window, and Wine's appends at the same moment may overwrite each other.
  const std::string file = test::file_contents(pc.log_file());
  EXPECT_TRUE(file.contains("listening") && file.contains("already running")) << file;
}

TEST_P(HostStart, ADamagedDeviceListIsSurvivedButADamagedIdentityIsNot) {
  HostPc pc({.build = GetParam()});
  test::set_file_contents(pc.data_folder() / "approved-devices.json", "damaged");
  pc.start();
  EXPECT_TRUE(pc.logs("approved devices unreadable, starting with none"));
  pc.choose(HostPc::MenuItem::Quit);
  EXPECT_EQ(pc.process().wait(), 0);

  test::set_file_contents(pc.data_folder() / "secret-key.bin", "damaged");
  const auto failed = run(pc.command());
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_TRUE(failed.errors.contains("secret-key.bin: ")) << failed.errors;
  EXPECT_EQ(test::file_contents(pc.data_folder() / "secret-key.bin"), "damaged");
}

TEST_P(HostStart, NeighboursSeeItWithItsSwitchUntilItQuits) {
  using namespace p2p::dns_sd;
  const test::NetworkNamespace desk;
  const test::NetworkNamespace sofa;
  desk.connect("eth0", sofa, "eth0");
  desk.shell("ip address add 192.168.7.1/24 dev eth0");
  sofa.shell("ip address add 192.168.7.2/24 dev eth0");
  HostPc pc({.build = GetParam(), .network = &desk});
  test::set_file_contents(pc.data_folder() / "pair-requests.off", "");
  pc.start();

  const auto visit = sofa.enter();
  const Daemon neighbour = Daemon::start().value();
  auto events = neighbour.browse("_velmorak._udp.local.").value();
  // Further addresses may be reported in between.
  const auto next_where = [&](auto wanted) {
    while (true) {
      auto event = events.receive_blocking_until(Clock::now() + test::kPatience).value();
      if (wanted(std::get_if<ServiceResolved>(&event))) return event;
    }
  };

  const auto first = std::get<ServiceResolved>(next_where([](auto* found) { return found; }));
  EXPECT_EQ(first.property("node"), describe(pc.loopback_address().id));
  EXPECT_EQ(first.port, pc.loopback_address().direct.begin()->port);
  EXPECT_TRUE(proto::parse_device_id(first.property("id").value()));
  EXPECT_EQ(first.property("pair"), std::nullopt);

  pc.choose(HostPc::MenuItem::PairingSwitch);
  next_where([](auto* found) { return found && found->property("pair") == "1"; });
  pc.choose(HostPc::MenuItem::Quit);
  next_where([](auto* found) { return !found; });
}

// Only a process with a console hears Ctrl+C, so this marks a copy as a console program.
std::filesystem::path console_copy(const std::filesystem::path& program,
                                   const test::TempFolder& folder) {
  constexpr std::size_t kSubsystemInPeHeader = 92;
  constexpr char kConsoleSubsystem = 3;
  std::string image = test::file_contents(program);
  image.at(image.find(std::string_view("PE\0\0", 4)) + kSubsystemInPeHeader) = kConsoleSubsystem;
  test::set_file_contents(folder / "console-host.exe", image);
  return folder / "console-host.exe";
}

TEST_P(HostStart, CtrlCClosesTheWindowAndEndsItInOrder) {
  const test::TempFolder folder;
  test::HostPcOptions options{.build = GetParam()};
  if (options.build == test::Build::Windows) {
    options.program = console_copy(test::windows_program_path("velmorak-host"), folder);
  }
  HostPc pc(options);
  pc.start({});
  pc.window(HostPc::Page::Onboarding);
  pc.process().send_signal(SIGINT);
  EXPECT_EQ(pc.process().wait(), 0);
  EXPECT_TRUE(pc.logs("Ctrl+C") && pc.logs("onboarding_skipped") && pc.logs("stopping"));
}

TEST(LinuxHost, TakesSigtermForCtrlC) {
  HostPc pc;
  pc.start();
  pc.process().send_signal(SIGTERM);
  EXPECT_EQ(pc.process().wait(), 0);
  EXPECT_TRUE(pc.logs("stopping"));
}

TEST(LinuxHost, SaysSoWhenThereIsNoDisplayOrNoPlaceForItsLog) {
  const auto failed = test::run(
      {{test::program_path("velmorak-host")},
       {{"DISPLAY", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}, {"HOME", std::nullopt}}});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_TRUE(failed.errors.contains("logging to a file failed: LOCALAPPDATA is not set"));
  EXPECT_TRUE(failed.errors.contains("no X display")) << failed.errors;
}

}  // namespace
}  // namespace velmorak::host
