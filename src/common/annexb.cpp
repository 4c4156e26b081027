#include "common/annexb.h"

#include <algorithm>
#include <array>

namespace velmorak::common::annexb {
namespace {

constexpr std::array<std::uint8_t, 4> kLongStartCode = {0, 0, 0, 1};
constexpr std::string_view kStartCode("\0\0\1", 3);

bool has_parameter_sets(std::span<const ByteView> units) {
  const std::vector<NalType> types = nal_types(units);
  return std::ranges::count(types, NalType::Sps) > 0 && std::ranges::count(types, NalType::Pps) > 0;
}

}  // namespace

std::vector<ByteView> split_annexb(ByteView stream) {
  const std::string_view bytes = text_of(stream);
  std::vector<ByteView> units;
  for (std::size_t code = bytes.find(kStartCode); code != bytes.npos;) {
    const std::size_t start = code + kStartCode.size();
    code = bytes.find(kStartCode, start);
    const std::string_view unit = bytes.substr(start, code - start);
    const std::size_t last = unit.find_last_not_of('\0');
    if (last != unit.npos) units.push_back(stream.subspan(start, last + 1));
  }
  return units;
}

std::vector<NalType> nal_types(std::span<const ByteView> units) {
  std::vector<NalType> types;
  for (const ByteView unit : units) {
    if (is_coded_slice(nal_type(unit))) break;
    types.push_back(nal_type(unit));
  }
  return types;
}

bool has_sps_and_pps(ByteView access_unit) { return has_parameter_sets(split_annexb(access_unit)); }

void append_unit(Bytes& stream, ByteView unit) {
  append(stream, kLongStartCode);
  append(stream, unit);
}

Bytes prepare_access_unit(ByteView access_unit, bool is_keyframe, ByteView sequence_header) {
  constexpr std::size_t kRoomForLongerCodes = 32;
  const std::vector<ByteView> units = split_annexb(access_unit);
  Bytes stream;
  stream.reserve(access_unit.size() + sequence_header.size() + kRoomForLongerCodes);

  if (is_keyframe && !has_parameter_sets(units)) {
    for (const ByteView unit : split_annexb(sequence_header)) {
      const NalType type = nal_type(unit);
      if (type == NalType::Sps || type == NalType::Pps) append_unit(stream, unit);
    }
  }
  for (const ByteView unit : units) {
    if (nal_type(unit) != NalType::Delimiter) append_unit(stream, unit);
  }
  return stream;
}

}  // namespace velmorak::common::annexb
