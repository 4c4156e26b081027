/*
 * Runs the desktop functions against real helpers: xclip owns the clipboard of a virtual display,
 * and a script stands in for xdg-open.
 */
#include "app/platform/desktop.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "support/temp_folder.h"
#include "support/virtual_display.h"

namespace velmorak::app {
namespace {

TEST(Desktop, TheClipboardGivesValidTextOrNothingAlsoWhenItsOwnerHangs) {
  const test::VirtualDisplay display;
  display.make_default();
  EXPECT_EQ(clipboard_text(), std::nullopt);

  const test::TempFolder folder;
  test::set_file_contents(folder / "text", "ñ\xFF!");
  // With -quiet, xclip stays in the foreground, so this child itself owns the clipboard and the
  // later signal reaches the owner.
  const test::ChildProcess owner({{"xclip", "-quiet", "-selection", "clipboard", folder / "text"}});
  EXPECT_TRUE(test::wait_until([] { return clipboard_text() == "ñ\uFFFD!"; }));

  // A stopped owner keeps the clipboard but answers no request, so the read has to give up by
  // itself.
  owner.send_signal(SIGSTOP);
  EXPECT_TRUE(test::wait_until([] { return !clipboard_text(); }));
}

TEST(Desktop, ALinkReachesTheOpenerAsOneArgument) {
  const test::TempFolder folder;
  // Writes every argument in its own brackets next to the script. A link split at its space would
  // give two pairs, and one passed through a shell would lose its $(b).
  test::set_file_contents(folder / "xdg-open", "#!/bin/sh\nprintf '[%s]' \"$@\" >\"$0.got\"\n");
  std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
  setenv("PATH", (folder.path().string() + ":" + getenv("PATH")).c_str(), 1);

  open_in_browser("https://example.com/?a=$(b) c");
  EXPECT_TRUE(test::wait_until([&] {
    return test::file_contents(folder / "xdg-open.got") == "[https://example.com/?a=$(b) c]";
  }));
}

}  // namespace
}  // namespace velmorak::app
