#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bytes.h"

namespace velmorak::app {

// Bounds what waits for a slow or frozen page, which the web view would queue without end. Marks
// travel among the messages, each with the amount posted so far, and the page sends them back.
// The UI thread owns it.
class PageBacklog {
 public:
  // From here on frames are dropped, until the page has caught up and a key frame arrives.
  static constexpr std::uint64_t kVideoLimit = 32 << 20;
  // From here on everything is. It takes a host that floods a frozen page with other messages.
  static constexpr std::uint64_t kLimit = 2 * kVideoLimit;

  // Injected into the page.
  static constexpr std::string_view kScript = R"(
    window.chrome.webview.addEventListener("message", ({ data }) => {
      if (data?.mark) window.ipc.postMessage(`taken ${data.mark}`);
    });)";
  static constexpr std::string_view kReportPrefix = "taken ";

  // The page bounds its decoder's queue itself, and posts this once it has left frames out.
  static constexpr std::string_view kKeyframeLine = "keyframe";

  [[nodiscard]] bool is_full() const { return posted_ - taken_ >= kLimit; }
  // Whether to post this frame.
  [[nodiscard]] bool admit_video(ByteView access_unit);

  // Counts a message. Gives the mark to post after it, when one is due.
  [[nodiscard]] std::optional<std::uint64_t> posted(std::size_t size);
  // The page has everything up to that mark. True when it has just caught up after frames were
  // dropped, and so needs a key frame.
  [[nodiscard]] bool taken(std::uint64_t mark);

  // For the end of a session, whose marks may have gone with the document.
  void write_off();

 private:
  enum class Video { Flowing, Stalled, AwaitingKeyframe };

  Video video_ = Video::Flowing;
  // In bytes since the program started, so that a late report never counts for a later session.
  std::uint64_t posted_ = 0;
  std::uint64_t marked_ = 0;
  std::uint64_t taken_ = 0;
};

}  // namespace velmorak::app
