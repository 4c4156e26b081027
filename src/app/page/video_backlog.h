#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "base/bytes.h"

namespace velmorak::app {

// Bounds the video that waits for a slow or frozen page, which the web view would queue without
// end. Past the limit, frames are dropped until the page has caught up and a key frame arrives.
// The UI thread owns it.
class VideoBacklog {
 public:
  static constexpr std::size_t kLimit = 32 << 20;
  // What a frame costs beyond its bytes, so that tiny ones reach the limit too.
  static constexpr std::size_t kFrameOverhead = 1024;

  // Injected into the page. After each megabyte it posts "taken" and the latest frame's time.
  static constexpr std::string_view kScript = R"((() => {
    let unreported = 0;
    window.chrome.webview.addEventListener("message", ({ data }) => {
      if (typeof data?.d !== "string" || (unreported += data.d.length + 1024) < 1 << 20) return;
      unreported = 0;
      window.ipc.postMessage(`taken ${data.t}`);
    });
  })();)";
  static constexpr std::string_view kReportPrefix = "taken ";

  // The page bounds its decoder's queue itself, and posts this once it has left frames out.
  static constexpr std::string_view kKeyframeLine = "keyframe";

  // Whether to post this frame.
  [[nodiscard]] bool admit(ByteView access_unit);
  void posted(std::uint64_t handed_micros, std::size_t size);

  // The page has every frame up to that one. True when it has just caught up after frames were
  // dropped, and so needs a key frame.
  [[nodiscard]] bool taken(std::uint64_t handed_micros);

 private:
  enum class State { Flowing, Stalled, AwaitingKeyframe };

  struct Frame {
    std::uint64_t handed_micros;
    std::size_t cost;
  };

  State state_ = State::Flowing;
  std::deque<Frame> waiting_;
  std::size_t total_ = 0;
};

}  // namespace velmorak::app
