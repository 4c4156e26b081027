/*
 * Filters bit rate changes before they reach the platform's `change_bitrate`, and records those
 * that succeed.
 */
#include "host/encode/encoder.h"

#include "host/encode/log.h"

namespace velmorak::host {

BitrateSetting Encoder::set_bitrate(Bitrate bitrate) {
  // An equal rate returns early, so it can't use up `changeable`.
  if (bitrate == rate_.bitrate || !rate_.changeable) return rate_;
  if (const auto changed = change_bitrate(bitrate)) {
    rate_.bitrate = bitrate;
  } else {
    kEncodeLog.warn("encoder: can't change its bit rate mid-stream, keeps {}: {}", rate_.bitrate,
                    changed.error());
    rate_.changeable = false;
  }
  return rate_;
}

}  // namespace velmorak::host
