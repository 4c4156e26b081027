/*
 * Puts a secret text on the clipboard and later removes it if it is still there. Copying stores
 * the clipboard's sequence number as a claim. Clearing uses up that claim, and empties the
 * clipboard only while the number is still the same.
 */
#include "host/tray/windows/secret_clipboard.h"

#include <cstring>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "os/windows/handle.h"
#include "os/windows/wide.h"
#include "os/windows/win_error.h"

namespace velmorak::host {
namespace {

// With these, the text stays out of the clipboard's history, its cloud copy and monitoring tools.
constexpr const wchar_t* kExclusionFormats[] = {L"ExcludeClipboardContentFromMonitorProcessing",
                                                L"CanIncludeInClipboardHistory",
                                                L"CanUploadToCloudClipboard"};

Result<> put(UINT format, const void* data, std::size_t size) {
  os::Owned<HGLOBAL, GlobalFree> memory(GlobalAlloc(GMEM_MOVEABLE, size));
  void* bytes = memory ? GlobalLock(memory.get()) : nullptr;
  if (!bytes) return os::last_failure();
  std::memcpy(bytes, data, size);
  GlobalUnlock(memory.get());
  if (!SetClipboardData(format, memory.get())) return os::last_failure();
  std::ignore = memory.release();  // It is the clipboard's now.
  return {};
}

Result<> fill_open_clipboard(const std::wstring& text) {
  if (!EmptyClipboard()) return os::last_failure();
  // These go in before the text, so that a failure here leaves the text off the clipboard.
  for (const wchar_t* name : kExclusionFormats) {
    const UINT format = RegisterClipboardFormatW(name);
    if (format == 0) return os::last_failure();
    constexpr DWORD kNo = 0;
    RETURN_IF_ERROR(put(format, &kNo, sizeof kNo));
  }
  return put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

}  // namespace

Result<> SecretClipboard::copy(HWND owner, std::string_view text) {
  if (!OpenClipboard(owner)) return os::last_failure();
  const Result<> filled = fill_open_clipboard(os::to_wide(text));
  CloseClipboard();
  // Closing adds the other text formats, which moves the number on, so it is read only now.
  const DWORD sequence = GetClipboardSequenceNumber();
  // If another program has copied in the meantime, the number stands for its content, and a claim
  // to it would make clear() erase that.
  if (filled && GetClipboardOwner() == owner) claim_ = sequence;
  return filled;
}

Result<> SecretClipboard::clear() {
  constexpr int kTries = 5;
  const auto claim = std::exchange(claim_, std::nullopt);
  if (!claim) return {};
  // Another program may have the clipboard open for a moment. Five tries with four pauses of 15 ms
  // hold up the caller for about 60 ms.
  for (int tries = 1; !OpenClipboard(nullptr); ++tries) {
    if (tries == kTries) return os::last_failure();
    std::this_thread::sleep_for(15ms);
  }
  // Compared while the clipboard is open, so no other program can change it before it is emptied.
  if (GetClipboardSequenceNumber() == *claim) EmptyClipboard();
  CloseClipboard();
  return {};
}

}  // namespace velmorak::host
