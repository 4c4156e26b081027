/*
 * Starts the echo program of one build as listener and that of the other as dialer, then swaps
 * them; both must exit with 0.
 */
#include <gtest/gtest.h>

#include "support/wine.h"

namespace velmorak::p2p {
namespace {

void expect_echo(const test::Command& listen, test::Command dial) {
  const test::ChildProcess listener(listen);
  // The full stop follows the port, so the number is complete once it shows.
  ASSERT_TRUE(listener.wait_for_text(".")) << listener.errors();
  // The size of "port" counts its terminating zero, which makes 5 and also skips the space. From
  // "port 4433." this leaves "4433.", and stoi stops at the full stop.
  const std::string port = listener.output().substr(std::size("port"));
  dial.arguments.push_back(std::to_string(std::stoi(port)));
  EXPECT_EQ(test::run(dial).exit_code, 0);
  EXPECT_EQ(listener.wait(), 0);
}

TEST(TwoBuilds, WindowsAndLinuxTalkInBothRoles) {
  SKIP_WITHOUT_WINDOWS_PROGRAM("echo-peer");
  const test::Wine wine;
  const test::Command on_windows = wine.command("echo-peer");
  const test::Command on_linux{{test::program_path("echo-peer")}};
  expect_echo(on_windows, on_linux);
  expect_echo(on_linux, on_windows);
}

}  // namespace
}  // namespace velmorak::p2p
