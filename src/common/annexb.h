#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/bytes.h"

// H.264 byte streams: NAL units, each behind the start code 00 00 01.

namespace velmorak::common::annexb {

// A unit may have any of the 32 values; these are the ones that matter here.
enum class NalType : std::uint8_t { Slice = 1, IdrSlice = 5, Sps = 7, Pps = 8, Delimiter = 9 };

// Of a unit that `split_annexb` gave, which is never empty.
[[nodiscard]] inline NalType nal_type(ByteView unit) { return NalType(unit.front() & 0x1F); }

[[nodiscard]] inline bool is_coded_slice(NalType type) {
  return type >= NalType::Slice && type <= NalType::IdrSlice;
}

// Views into the stream, without start codes and trailing zeros. Empty units are left out.
[[nodiscard]] std::vector<ByteView> split_annexb(ByteView stream);

// The types of the units in front of the first coded slice.
[[nodiscard]] std::vector<NalType> nal_types(std::span<const ByteView> units);

[[nodiscard]] bool has_sps_and_pps(ByteView access_unit);

// Behind a start code of four bytes.
void append_unit(Bytes& stream, ByteView unit);

// The form that is streamed: 4-byte start codes and no delimiters. A key frame that lacks its SPS
// or PPS gets both from the encoder's sequence header, so that a decoder can start there.
[[nodiscard]] Bytes prepare_access_unit(ByteView access_unit, bool is_keyframe,
                                        ByteView sequence_header);

}  // namespace velmorak::common::annexb
