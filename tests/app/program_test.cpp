// The real velmorak-app, seen from outside: with the real engine on Linux, and under Wine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/update/https_server.h"
#include "base/build_settings.h"
#include "p2p/secret_key.h"
#include "proto/pairing_link.h"
#include "proto/ticket.h"
#include "support/paths.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"
#include "support/wine.h"

namespace velmorak::app {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using Arguments = std::vector<std::string>;

// A browser takes long to start on a crowded machine.
constexpr std::chrono::seconds kLongWait{90};

// Builds a well-formed link for which no host needs to exist. The tests look for its name in the
// program's output to see that the link arrived.
std::string pairing_link(const std::string& name) {
  const auto ticket = proto::format_ticket({.id = p2p::SecretKey({}).id()});
  return proto::build_pairing_link({.ticket = ticket, .name = name, .token = std::string(32, 'a')});
}

// The callback turns bare arguments into a full command, so the same expectations hold for the
// native program and the one under Wine.
void expect_the_options_to_work(const std::function<test::Command(Arguments)>& app) {
  const auto version = test::run(app({"-V"}));
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, fmt::format("velmorak-app {}\n", build_settings::kVersion));

  // The version is an answer on its own; together with another option it is a usage error with
  // exit code 1.
  const auto usage = test::run(app({"--version", "--verbose"}));
  EXPECT_EQ(usage.exit_code, 1);
  EXPECT_THAT(usage.errors, HasSubstr(R"(usage: velmorak-app ["fenwiq://pair?…"] [--fixture)"));
  EXPECT_THAT(usage.errors, HasSubstr("/desktop/latest.json; empty, no update check"));

  const auto bench = test::run(app({"--bench-decoders", "clip.h264"}));
  EXPECT_EQ(bench.exit_code, 1);
  EXPECT_THAT(bench.errors, HasSubstr("--bench-decoders runs on Linux only"));
}

TEST(WindowsApp, AnswersItsOptions) {
  SKIP_WITHOUT_WINDOWS_PROGRAM("velmorak-app");
  const test::Wine wine;
  expect_the_options_to_work([&](Arguments given) { return wine.command("velmorak-app", given); });
}

// Wine has no engine for the web view. Beside a loader whose engine never answers, the program gets
// as far as its window, having taken the single-instance lock and opened its hidden window.
constexpr std::string_view kStalledApp = "stalled-engine/velmorak-app";

// The first process has to stay alive while the others start, which the stalled engine ensures.
// The second must find it, pass on its link and exit, whereas a fixture run must neither hand over
// nor disturb it.
TEST(WindowsApp, ASecondStartHandsItsLinkToTheFirstWhileAFixtureRunStandsApart) {
  SKIP_WITHOUT_WINDOWS_PROGRAM(kStalledApp);
  const test::Wine wine;
  const test::VirtualDisplay display;
  const auto app = [&](Arguments given) {
    auto command = display.command(wine.command(kStalledApp, given));
    command.environment["VELMORAK_NO_HOST"] = "1";
    return command;
  };
  const test::ChildProcess first(app({}));
  // By this point the first process holds the single-instance lock. Starting the second one
  // earlier would leave open which of them gets it.
  ASSERT_TRUE(first.wait_for_text("stalled engine: starting", kLongWait)) << first.errors();

  const auto second = test::run(app({pairing_link("Salón")}), kLongWait);
  EXPECT_EQ(second.exit_code, 0) << second.errors;
  EXPECT_THAT(second.errors, HasSubstr("handed over to the running app"));
  // The second process has to leave before it starts an engine of its own.
  EXPECT_THAT(second.errors, Not(HasSubstr("stalled engine")));

  const test::ChildProcess fixture(app({"--fixture", "hosts"}));
  // Reaching the engine shows that the fixture run did not hand over, although the first process
  // still holds the lock.
  EXPECT_TRUE(fixture.wait_for_text("stalled engine: starting", kLongWait)) << fixture.errors();
  // No exit code yet means that the first process is still running.
  EXPECT_FALSE(first.exit_code());
}

// Every test gets a fresh folder and display, since GoogleTest builds a new fixture object for
// each one. That keeps data and running programs of one test out of the next.
class LinuxApp : public testing::Test {
 protected:
  test::Command app(Arguments arguments) const {
    arguments.insert(arguments.begin(), test::program_path("velmorak-app"));
    // The accent and the space in the folder names also exercise the handling of paths. The empty
    // update address switches the update check off, so that a test has to opt in to it.
    return display_.command({std::move(arguments),
                             {{"APPDATA", folder_ / "données"},
                              {"LOCALAPPDATA", folder_ / "local data"},
                              {"VELMORAK_NO_HOST", "1"},
                              {"VELMORAK_UPDATE_URL", ""}}});
  }

  // One second of noisy video, which comes to about a megabyte.
  std::string clip() const {
    const std::string file = folder_ / "clip.h264";
    // 60 frames per second for one second give the 60 frames that the playback test counts. The
    // noise is hard to compress and keeps the file large.
    test::output_of({{"ffmpeg", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=60:duration=1",
                      "-vf", "noise=alls=60:allf=t", "-b:v", "8M", "-c:v", "libx264", "-profile:v",
                      "baseline", "-tune", "zerolatency", file}});
    return file;
  }

  const test::TempFolder folder_;
  // The window manager is needed for Alt+F4, which it turns into a request to close the window.
  const test::VirtualDisplay display_{{.height = 900, .window_manager = true}};
};

TEST_F(LinuxApp, AnswersItsOptions) {
  expect_the_options_to_work([&](Arguments given) { return app(given); });

  const auto unreadable = test::run(app({"--fixture", "session", "--play", "missing.h264"}));
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_THAT(unreadable.errors, HasSubstr("missing.h264"));

  // With a limit of 0 seconds the program still starts normally and then quits by itself, with
  // exit code 0.
  const auto timed = test::run(app({"--fixture", "first", "--seconds", "0"}), kLongWait);
  EXPECT_EQ(timed.exit_code, 0);
  EXPECT_THAT(timed.errors, HasSubstr("--seconds: quitting"));
}

TEST_F(LinuxApp, PlaysAClipThroughTheEngineAndReportsTheRun) {
  const auto run = test::run(
      app({"--fixture", "session", "--play", clip(), "--seconds", "2", "--verbose"}), kLongWait);
  EXPECT_EQ(run.exit_code, 0);
  // All 60 frames of the one-second clip have to be counted, although the run lasts two seconds.
  EXPECT_THAT(run.errors, HasSubstr("clip.h264 frames=60"));
  EXPECT_THAT(run.errors, ContainsRegex("whole run: latency p50=[0-9.]+ms .* decoder [0-9.]+/"));
  // Without these reports the picture would stop as soon as the backlog seems full.
  EXPECT_THAT(run.errors, HasSubstr("page: has taken "));
}

TEST_F(LinuxApp, AReloadEndsTheSessionAndTheKeys) {
  // The fixture connects three seconds after the page has loaded.
  const test::ChildProcess run(app({"--fixture", "session", "--play", clip(), "--navigate", "5"}));
  // The hook must have been on first, or its going off would prove nothing.
  ASSERT_TRUE(run.wait_for_text("keys: the hook is on", kLongWait)) << run.errors();
  EXPECT_TRUE(run.wait_for_text("the session ends")) << run.errors();
  EXPECT_TRUE(run.wait_for_text("keys: the hook is off")) << run.errors();
}

// Follows one process from a link on its own command line, through a link handed over by a second
// process, to the closing of its window. The accent in the second name shows that UTF-8 survives
// the handover.
TEST_F(LinuxApp, TakesLinksAtItsStartAndFromASecondStartAndEndsWithItsWindow) {
  const test::ChildProcess first(app({pairing_link("Desk")}));
  // Waits until the first process has dealt with its own link. A second one started too early
  // could become the running app itself.
  ASSERT_TRUE(first.wait_for_text("pairing link to Desk (", kLongWait)) << first.errors();

  const auto second = test::run(app({pairing_link("Salón")}));
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_THAT(second.errors, HasSubstr("handed over to the running app"));
  EXPECT_TRUE(first.wait_for_text("started again link=true")) << first.errors();
  EXPECT_TRUE(first.wait_for_text("pairing link to Salón (")) << first.errors();

  // The key goes to the virtual display, not to the program directly. An exit code of 0 shows that
  // closing the window is an orderly end.
  test::output_of(display_.command({{"xdotool", "key", "alt+F4"}}));
  EXPECT_EQ(first.wait(), 0) << first.errors();
}

TEST_F(LinuxApp, LearnsOfAnUpdateFromItsSite) {
  const test::TestAuthority authority;
  test::set_file_contents(folder_ / "roots.pem", authority.pem());
  // Declared before the process, so the server outlives it. The doubled braces are literal ones
  // for fmt, and the download names the update host because a manifest that points elsewhere is
  // not offered.
  const HttpsServer site(authority.issue(), [](const auto&, const HttpsServer::Write& write) {
    write(HttpsServer::answer(200, fmt::format(R"({{"version":"99.0.0","url":"https://{}/a.zip"}})",
                                               build_settings::kUpdateHost)));
  });

  auto command = app({});
  // Set for this child alone: it trusts the test's authority, while the environment of the test
  // process stays as it is.
  command.environment["SSL_CERT_FILE"] = folder_ / "roots.pem";
  // Replaces the empty address from app(), which would have switched the check off.
  command.environment["VELMORAK_UPDATE_URL"] = site.url("/latest.json");
  const test::ChildProcess run(command);
  EXPECT_TRUE(run.wait_for_text("Fenwiq 99.0.0 is available", kLongWait)) << run.errors();
}

}  // namespace
}  // namespace velmorak::app
