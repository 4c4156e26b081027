#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "host/encode/size.h"
#include "host/encode/video_error.h"
#include "host/video/bitrate_controller.h"

namespace velmorak::host {

// A picture as the platform's encoder takes it: 4:2:0 in limited-range BT.709, of the encoder's
// size. Each platform defines it in its own picture.h; shared code only passes it on.
struct Picture;

// Since the start of the stream, in units of 100 ns.
using SampleTime = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

inline constexpr std::uint32_t kFrameRate = 60;
// No processor keeps that rate with larger pictures.
inline constexpr std::uint32_t kLongestSoftwareSide = 1920;

// One H.264 access unit in Annex B form, as the encoder wrote it.
struct EncodedOutput {
  Bytes data;
  SampleTime time;  // That of its picture.
  bool keyframe;
};

struct BitrateSetting {
  Bitrate bitrate;
  bool changeable = true;

  bool operator==(const BitrateSetting&) const = default;
};

// An H.264 encoder set up for the least delay. Belongs to the capture thread.
class Encoder {
 public:
  virtual ~Encoder() = default;

  [[nodiscard]] virtual std::string name() const = 0;
  [[nodiscard]] virtual Size size() const = 0;

  // Returns the rate at which it now runs. After one refusal, it keeps that rate for good.
  BitrateSetting set_bitrate(Bitrate bitrate);

  // Returns the oldest output that is ready, which need not be this picture's. The encoder may go
  // on reading the picture for as long as it `holds_frames`.
  virtual VideoResult<std::optional<EncodedOutput>> encode_frame(const Picture& picture,
                                                                 SampleTime time,
                                                                 bool force_keyframe) = 0;

  // Whether it still owes an output, and the way to get that without another picture.
  [[nodiscard]] virtual bool holds_frames() const = 0;
  virtual VideoResult<std::vector<EncodedOutput>> drain_pending() = 0;

  // SPS and PPS for a key frame that comes without them; empty when they are not to be had.
  virtual ByteView sequence_header() = 0;

 protected:
  explicit Encoder(Bitrate bitrate) : rate_{bitrate} {}

  [[nodiscard]] Bitrate bitrate() const { return rate_.bitrate; }

 private:
  virtual VideoResult<> change_bitrate(Bitrate bitrate) = 0;

  BitrateSetting rate_;
};

}  // namespace velmorak::host
