/*
 * Turns samples of the round-trip time into changes of the bit rate. Each update first derives the
 * queuing delay from the samples of the last ten seconds, then lowers the rate, raises it or
 * leaves it alone. Both directions end in one function that stores the new rate and the time of
 * the change, which spaces out the changes after it.
 */
#include "host/video/bitrate_controller.h"

#include <algorithm>

namespace velmorak::host {
namespace {

constexpr Duration kBaselineWindow = 10s;
constexpr Duration kRecentWindow = 250ms;
constexpr Duration kUsageWindow = 1s;

// Queuing delays: below the first the path has room, above the others it is congested.
constexpr Duration kClear = 15ms;
constexpr Duration kCongested = 30ms;
constexpr Duration kBadlyCongested = 120ms;

constexpr Duration kBetweenDecreases = 250ms;
constexpr Duration kBetweenIncreases = 500ms;
// The first key frame delays even a good path, which is no reason to halve the rate.
constexpr Duration kWarmUp = 2s;

constexpr Bitrate kStep = 2'000'000;
constexpr Bitrate kCautiousStep = kStep / 5;

}  // namespace

std::optional<Bitrate> BitrateController::update(Instant now, Duration rtt, std::uint64_t dropped,
                                                 std::uint64_t sent_bytes) {
  // The first sample starts all the clocks, so the rate stays as it is until the first interval
  // has passed.
  if (!started_at_) started_at_ = last_change_at_ = next_decrease_at_ = now;
  measure(now, rtt, sent_bytes);

  const Duration unchanged_for = now - last_change_at_;
  const bool congested = queuing_delay_ > kCongested || dropped != 0;
  if (congested) {
    if (unchanged_for >= kBetweenDecreases && now >= next_decrease_at_) return decrease(now);
    return std::nullopt;
  }
  // Between 15 and 30 ms without drops, the rate is held.
  if (queuing_delay_ < kClear && unchanged_for >= kBetweenIncreases && uses_the_rate(now)) {
    return increase(now);
  }
  return std::nullopt;
}

void BitrateController::measure(Instant now, Duration rtt, std::uint64_t sent_bytes) {
  // Added before old samples are removed, so the queue cannot run empty: the new one has an age of
  // zero.
  samples_.push_back({now, rtt, sent_bytes});
  while (now - samples_.front().at > kBaselineWindow) samples_.pop_front();

  Duration baseline = rtt;
  Duration recent = rtt;
  for (const Sample& sample : samples_) {
    baseline = std::min(baseline, sample.rtt);
    // The minimum ignores a single late reply. With a baseline of 20 ms and a recent minimum of 55
    // ms, the delay is 35 ms, which counts as congested. It is never negative, as the baseline
    // covers the recent samples too.
    if (now - sample.at < kRecentWindow) recent = std::min(recent, sample.rtt);
  }
  queuing_delay_ = recent - baseline;
}

bool BitrateController::uses_the_rate(Instant now) const {
  std::uint64_t sent_bytes = 0;
  for (const Sample& sample : samples_) {
    if (now - sample.at < kUsageWindow) sent_bytes += sample.sent_bytes;
  }
  // At least half of what a second at the rate would carry.
  return 2 * 8 * sent_bytes >= current_;
}

std::optional<Bitrate> BitrateController::decrease(Instant now) {
  const bool halve = now - *started_at_ > kWarmUp && queuing_delay_ > kBadlyCongested;
  const auto lower = static_cast<Bitrate>(current_ * (halve ? 0.5 : 0.8));
  // At the minimum no cut follows, so the last rate that really was cut is kept.
  if (current_ != kMin) last_decrease_from_ = current_;
  const auto changed = change_to(std::max(lower, kMin), now);
  // With a delay of 400 ms, the next cut waits 400 ms and not just 250.
  if (changed) next_decrease_at_ = now + std::max(kBetweenDecreases, queuing_delay_);
  return changed;
}

std::optional<Bitrate> BitrateController::increase(Instant now) {
  // After a cut from 15 Mbit/s, steps between 12.75 and 15.75 Mbit/s are 0.4 instead of 2, to
  // approach the rate that last failed slowly.
  const bool near_last_limit = last_decrease_from_ && current_ >= 0.85 * *last_decrease_from_ &&
                               current_ <= 1.05 * *last_decrease_from_;
  return change_to(std::min(current_ + (near_last_limit ? kCautiousStep : kStep), kMax), now);
}

std::optional<Bitrate> BitrateController::change_to(Bitrate rate, Instant now) {
  // At either limit nothing changes, so the time of the last change stays as well.
  if (rate == current_) return std::nullopt;
  current_ = rate;
  last_change_at_ = now;
  return rate;
}

}  // namespace velmorak::host
