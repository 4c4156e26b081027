#include "host/tray/windows/secret_clipboard.h"

#include <gtest/gtest.h>

#include "os/windows/handle.h"

namespace velmorak::host {
namespace {

using Window = os::Owned<HWND, DestroyWindow>;

Window new_window() {
  return Window(
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
}

TEST(SecretClipboard, KeepsItsTextFromHistoriesAndTakesBackOnlyItsOwn) {
  const Window window = new_window();
  SecretClipboard clipboard;
  ASSERT_TRUE(clipboard.copy(window.get(), "secret"));
  for (const wchar_t* name : {L"ExcludeClipboardContentFromMonitorProcessing",
                              L"CanIncludeInClipboardHistory", L"CanUploadToCloudClipboard"}) {
    EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormatW(name)));
  }
  EXPECT_TRUE(clipboard.clear());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));

  ASSERT_TRUE(clipboard.copy(window.get(), "secret"));
  ASSERT_TRUE(SecretClipboard().copy(window.get(), "something else"));
  EXPECT_TRUE(clipboard.clear());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST(SecretClipboard, FailsWhileAnotherWindowHoldsTheClipboard) {
  const Window window = new_window();
  const Window other = new_window();
  SecretClipboard clipboard;
  ASSERT_TRUE(clipboard.copy(window.get(), "secret"));

  ASSERT_TRUE(OpenClipboard(other.get()));
  EXPECT_FALSE(clipboard.copy(window.get(), "secret"));
  EXPECT_FALSE(clipboard.clear());
  CloseClipboard();
}

}  // namespace
}  // namespace velmorak::host
