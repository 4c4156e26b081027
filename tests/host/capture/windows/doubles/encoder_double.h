#pragma once

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "host/capture/windows/doubles/pictures.h"

namespace velmorak::test {

// How an H.264 transform behaves, and what it has seen. It belongs to the thread that uses the
// transform: a test sets it up before, and reads it after.
struct EncoderDouble {
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

  enum class Kind { Hardware, Software };

  struct Input {
    ImageNumber image;
    LONGLONG time;
    bool forced;
    bool discontinuity;

    bool operator==(const Input&) const = default;
  };

  explicit EncoderDouble(Kind of) : kind(of) {}

  // What a class factory's CreateInstance gives.
  HRESULT create_transform(const IID& id, void** out);

  // An SPS and a PPS; the SPS counts the renegotiations.
  static Bytes made_up_header(std::uint8_t renegotiations);
  // One slice that holds its image's number.
  static Bytes made_up_slice(ImageNumber image, bool keyframe);

  const Kind kind;
  // How many pictures it keeps back until it is drained.
  std::size_t lag = 0;
  // After so many pictures a hardware transform sends no further event.
  std::size_t silent_after = kNever;
  // Before the output with this index, it asks for a new output type.
  std::size_t renegotiates_at = kNever;
  // Whether its outputs carry their time and the mark of a key frame.
  bool marks_outputs = true;
  // It refuses each call whose text in `calls` starts with one of these.
  std::set<std::string> refuses;
  // Access units of a real stream to give out in turn, from the first again for a key frame. The
  // header goes into the output type alone. With none, the stream is made up.
  std::vector<Bytes> recording;
  Bytes recorded_header;

  std::vector<std::string> calls;
  // As they came, with the image that each picture held then. What it encodes, it reads only when
  // it gives the picture out.
  std::vector<Input> inputs;
};

}  // namespace velmorak::test
