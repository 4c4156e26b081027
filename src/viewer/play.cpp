#include "viewer/play.h"

#include "common/annexb.h"

namespace velmorak::viewer::play {
namespace {

namespace annexb = common::annexb;

// A slice header opens with the number of its first macroblock, and a zero is a single set bit.
bool is_first_slice_of_picture(ByteView slice) {
  return slice.size() > 1 && (slice[1] & 0x80) != 0;
}

}  // namespace

std::vector<Bytes> access_units(ByteView stream) {
  std::vector<Bytes> pictures;
  bool after_slice = false;
  for (const ByteView unit : annexb::split_annexb(stream)) {
    const bool is_slice = annexb::is_coded_slice(annexb::nal_type(unit));
    const bool continues_picture = is_slice && !is_first_slice_of_picture(unit);
    if (pictures.empty() || (after_slice && !continues_picture)) pictures.emplace_back();
    annexb::append_unit(pictures.back(), unit);
    after_slice = is_slice;
  }
  return pictures;
}

}  // namespace velmorak::viewer::play
