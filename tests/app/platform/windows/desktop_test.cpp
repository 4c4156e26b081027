/*
 * Fills the real clipboard with exact UTF-16 units and compares the UTF-8 text that is read back.
 */
#include "app/platform/desktop.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace velmorak::app {
namespace {

using namespace std::string_view_literals;

void copy(UINT format, std::wstring_view units) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units.size() * sizeof(wchar_t));
  std::ranges::copy(units, static_cast<wchar_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // On success the system owns the block, so it is not freed here.
  SetClipboardData(format, block);
  CloseClipboard();
}

TEST(Desktop, TheClipboardGivesValidTextUpToItsFirstZeroOrNothing) {
  // The sv suffix keeps the zeros inside the literals. A lone surrogate, 0xD800, becomes U+FFFD,
  // and a zero at the start gives empty text, which differs from no text.
  const std::pair<std::wstring_view, std::string> cases[] = {
      {L"ñ😀\0"sv, "ñ😀"}, {L"a\0b\0"sv, "a"}, {L"a\xD800!\0"sv, "a\uFFFD!"}, {L"\0"sv, ""}};
  for (const auto& [units, text] : cases) {
    copy(CF_UNICODETEXT, units);
    EXPECT_EQ(clipboard_text(), text);
  }
  copy(CF_WAVE, L"no text");
  EXPECT_EQ(clipboard_text(), std::nullopt);
}

TEST(Desktop, AProgramThatWasJustCopiedThereIsNotPackaged) { EXPECT_FALSE(is_packaged_app()); }

}  // namespace
}  // namespace velmorak::app
