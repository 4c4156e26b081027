/*
 * Checks sealing, folder lookup and the X11 connection on Linux, steering them through environment
 * variables and a virtual display. The variables stay changed after a test, so a test sets the
 * ones it relies on. There are no window messages to run here, so pump_messages is empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/file.h"
#include "os/folders.h"
#include "os/linux/x11_display.h"
#include "os/pump_messages.h"
#include "os/seal.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"

// Last, because its macros would break GoogleTest's headers.
#include <X11/Xlib.h>

namespace velmorak::os {

void pump_messages() {}

namespace {

namespace fs = std::filesystem;

TEST(Seal, KeepsItsKeyAndEveryFileFromOtherUsers) {
  const test::TempFolder home;
  setenv("XDG_DATA_HOME", (home / "first").c_str(), 1);
  const Bytes sealed = seal(bytes_of("secret"), {}).value();
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    // Group, others and the special bits must all be clear, so modes 0600 and 0700 both pass.
    EXPECT_EQ(entry.status().permissions() & ~fs::perms::owner_all, fs::perms::none) << entry;
  }

  setenv("XDG_DATA_HOME", (home / "second").c_str(), 1);
  // Gives the second folder a key, so that unseal fails over a different key and not over a
  // missing one.
  ASSERT_TRUE(seal({}, {}));
  EXPECT_FALSE(unseal(sealed, {}));
}

TEST(Folders, TheWindowsVariableComesFirstThenXdgThenHome) {
  setenv("APPDATA", "", 1);
  setenv("XDG_CONFIG_HOME", "/config", 1);
  setenv("HOME", "/home/ana", 1);
  EXPECT_EQ(app_data_folder(), "");
  unsetenv("APPDATA");
  EXPECT_EQ(app_data_folder(), "/config");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(app_data_folder(), "/home/ana/.config");
  unsetenv("HOME");
  EXPECT_EQ(app_data_folder().error().text, "APPDATA is not set");
}

TEST(X11Display, OutlivesARefusedRequestAndItsServer) {
  std::optional<test::VirtualDisplay> server(std::in_place);
  server->make_default();
  auto display = X11Display::open().value();

  XMapWindow(display.get(), 0x7FFFFF);
  // Xlib only queues the request, so the refusal surfaces in the first sync and must not linger
  // into the second.
  EXPECT_TRUE(display.sync().error().text.contains("BadWindow"));
  EXPECT_TRUE(display.sync());

  server.reset();
  EXPECT_FALSE(display.sync());
  EXPECT_TRUE(display.is_lost());
  // By default Xlib ends the process when its connection breaks; here the call has to return.
  XMapWindow(display.get(), 0x7FFFFF);
  EXPECT_FALSE(X11Display::open());
}

}  // namespace
}  // namespace velmorak::os
