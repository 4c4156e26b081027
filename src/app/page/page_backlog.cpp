/*
 * Keeps three running counts with taken_ <= marked_ <= posted_ and judges the page by the gaps
 * between them. Posting raises posted_ and at intervals marked_; the page's reports raise taken_,
 * which can end a stall.
 */
#include "app/page/page_backlog.h"

#include <algorithm>

#include "common/annexb.h"

namespace velmorak::app {
namespace {

// What a message costs beyond its bytes, so that tiny ones reach the limits too.
constexpr std::uint64_t kMessageOverhead = 1024;
constexpr std::uint64_t kMarkInterval = 1 << 20;
// Has to exceed one interval: a page that has returned every mark can still seem almost 1 MiB
// behind.
constexpr std::uint64_t kCaughtUp = 4 * kMarkInterval;

bool is_keyframe(ByteView access_unit) {
  using namespace common::annexb;
  return std::ranges::any_of(split_annexb(access_unit),
                             [](ByteView unit) { return nal_type(unit) == NalType::IdrSlice; });
}

}  // namespace

bool PageBacklog::admit_video(ByteView access_unit) {
  if (posted_ - taken_ >= kVideoLimit) video_ = Video::Stalled;
  if (video_ == Video::AwaitingKeyframe && is_keyframe(access_unit)) video_ = Video::Flowing;
  return video_ == Video::Flowing;
}

std::optional<std::uint64_t> PageBacklog::posted(std::size_t size) {
  posted_ += size + kMessageOverhead;
  if (posted_ - marked_ < kMarkInterval) return std::nullopt;
  return marked_ = posted_;
}

bool PageBacklog::taken(std::uint64_t mark) {
  // A late report cannot lower taken_, nor an invented one raise it past the last mark, so posted_
  // - taken_ never wraps.
  taken_ = std::clamp(mark, taken_, marked_);
  if (video_ != Video::Stalled || posted_ - taken_ > kCaughtUp) return false;
  video_ = Video::AwaitingKeyframe;
  return true;
}

void PageBacklog::write_off() {
  video_ = Video::Flowing;
  taken_ = marked_ = posted_;
}

}  // namespace velmorak::app
