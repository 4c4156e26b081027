#include "p2p/quic/pacer.h"

#include <algorithm>

namespace velmorak::p2p {

namespace {

using Seconds = std::chrono::duration<double>;

constexpr unsigned kSampleSize = 32;
constexpr std::size_t kMaxSamples = 4096;
// A datagram counts as lost when one that was sent so many later has arrived.
constexpr unsigned kReorderingAllowance = 16;
// Random loss of 1 % reaches this in one sample of 3,000.
constexpr unsigned kLossesThatMeanCongestion = 4;
// Behind a longer queue a loss may be that queue's overflow.
constexpr Duration kShortQueue = 15ms;
// In about a thousand datagrams.
constexpr std::size_t kStrayLossesOfALossyPath = 3;

// The first applies while the path keeps up. The second lets an overload reach the path's own
// queue, where the round-trip time shows it.
constexpr double kGrowth = 1.25;
constexpr double kHeadroom = 1.05;
constexpr Duration kPauseAfterLoss = 1s;
// Datagrams leave, and are acknowledged, in clumps.
constexpr Duration kTimingNoise = 1ms;
// A burst that is out sooner is no reason to try a higher rate.
constexpr Duration kLongBurst = 4ms;

// The start of a burst leaves at once; within one, time lost to a late timer is made up.
constexpr std::size_t kUnpacedBytes = 16 << 10;
constexpr Duration kLongestCatchUp = 16ms;
// The time that a sender may take to refill an empty queue without ending its burst.
constexpr Duration kRefillTime = 1ms;

// Enough for a bitrate controller to see, and to answer with its sharpest cut.
constexpr Duration kLongestQueue = 200ms;

}  // namespace

std::uint64_t Pacer::window(Duration shortest_rtt) const {
  return static_cast<std::uint64_t>(rate_ * Seconds(shortest_rtt + kLongestQueue).count());
}

Duration Pacer::time_for(std::size_t bytes) const {
  return duration_cast<Duration>(Seconds(static_cast<double>(bytes) / rate_));
}

void Pacer::on_sent(std::size_t size, bool more_waiting, Instant now) {
  if (!more_waiting_ && now > std::max(last_sent_, ready_at_) + kRefillTime) {
    burst_start_ = now;
    ready_at_ = std::max(ready_at_, now - time_for(kUnpacedBytes));
  }
  ready_at_ = std::max(ready_at_, now - kLongestCatchUp) + time_for(size);
  last_sent_ = now;
  more_waiting_ = more_waiting;

  if ((next_id_++ - first_sampled_id_) % kSampleSize == 0) samples_.push_back({rate_, now});
  Sample& sample = samples_.back();
  sample.rate = std::min(sample.rate, rate_);
  sample.bytes += size;
  sample.backlogged = burst_start_ <= sample.first_sent && now - burst_start_ >= kLongBurst;
  if (samples_.size() > kMaxSamples) {
    samples_.pop_front();
    first_sampled_id_ += kSampleSize;
  }
}

void Pacer::on_acknowledged(std::uint64_t id, Instant now) {
  if (id < first_sampled_id_) return;
  highest_acknowledged_ = std::max(highest_acknowledged_, id);
  Sample& sample = samples_[(id - first_sampled_id_) / kSampleSize];
  if (sample.acknowledged++ == 0) sample.first_acknowledged = now;
  sample.last_acknowledged = now;
}

void Pacer::adjust(Instant now, Duration queuing_delay) {
  while (!samples_.empty() &&
         (samples_.front().acknowledged == kSampleSize ||
          highest_acknowledged_ >= first_sampled_id_ + kSampleSize + kReorderingAllowance)) {
    learn_from(samples_.front(), now);
    count_stray_loss(samples_.front(), queuing_delay);
    samples_.pop_front();
    first_sampled_id_ += kSampleSize;
  }
}

void Pacer::on_path_change() {
  rate_ = kInitialRate;
  may_rise_at_ = {};
  samples_.clear();
  first_sampled_id_ = next_id_;
  stray_losses_.reset();
  sends_twice_ = false;
}

// Each step starts from the rate at which the sample was sent, so the many samples of one round
// trip do not add up to an overreaction.
void Pacer::learn_from(const Sample& sample, Instant now) {
  // That was an outage, which says nothing about the rate.
  if (sample.acknowledged == 0) return;

  if (kSampleSize - sample.acknowledged >= kLossesThatMeanCongestion) {
    rate_ = std::min(rate_, sample.rate * sample.acknowledged / kSampleSize);
    may_rise_at_ = now + kPauseAfterLoss;
  } else if (sample.backlogged) {
    const double delivered = sample.delivery_rate();
    const double target = delivered * (delivered < sample.rate ? kHeadroom : kGrowth);
    // One slow sample may only be a receiver that was busy.
    if (target < rate_) rate_ += (target - rate_) / 4;
    if (target > rate_ && now >= may_rise_at_) rate_ = target;
  }
  rate_ = std::clamp(rate_, kLowestRate, kHighestRate);
}

void Pacer::count_stray_loss(const Sample& sample, Duration queuing_delay) {
  const unsigned lost = kSampleSize - sample.acknowledged;
  // Behind a queue, not even a sample without loss tells: counted alone, those would end the
  // sending twice whenever a key frame builds a queue, just while it needs it.
  if (lost >= kLossesThatMeanCongestion || queuing_delay > kShortQueue) return;
  stray_losses_ <<= 1;
  stray_losses_[0] = lost > 0;
  sends_twice_ = stray_losses_.count() >= (sends_twice_ ? 1 : kStrayLossesOfALossyPath);
}

// Acknowledgements that arrive bunched must not suggest more than was even sent.
double Pacer::Sample::delivery_rate() const {
  const Seconds spread = last_acknowledged - first_acknowledged - kTimingNoise;
  return spread <= 0s ? rate : std::min(rate, static_cast<double>(bytes) / spread.count());
}

}  // namespace velmorak::p2p
