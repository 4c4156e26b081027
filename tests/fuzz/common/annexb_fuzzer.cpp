/*
 * Checks on arbitrary streams what `prepare_access_unit` promises for delta and key frames.
 */
#include <algorithm>

#include "common/annexb.h"
#include "fuzz/require.h"

using namespace velmorak;
using namespace velmorak::common::annexb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView stream(data, size);
  const Bytes header = {0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2};

  // Preparing a delta frame changes nothing but the start codes and the delimiters.
  auto units = split_annexb(stream);
  std::erase_if(units, [](ByteView unit) { return nal_type(unit) == NalType::Delimiter; });
  const Bytes delta = prepare_access_unit(stream, false, header);
  REQUIRE(std::ranges::equal(split_annexb(delta), units, std::ranges::equal));

  const Bytes key = prepare_access_unit(stream, true, header);
  // This holds for an empty stream too, where both sets can only come from `header`. The second
  // pass shows that they are not put in twice.
  REQUIRE(has_sps_and_pps(key));
  REQUIRE(prepare_access_unit(key, true, header) == key);
  return 0;
}
