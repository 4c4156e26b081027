/*
 * Splits H.264 byte streams written as hex into units, and checks how an access unit is made ready
 * for streaming, with parameter sets from a header put in front where needed.
 */
#include "common/annexb.h"

#include <gtest/gtest.h>

namespace velmorak::common::annexb {
namespace {

Bytes hex(std::string text) {
  std::erase(text, ' ');
  return from_hex(text).value();
}

TEST(AnnexB, UnitsLoseTheirStartCodesAndTrailingZeros) {
  // The ff before the first start code belongs to no unit. The zeros inside 680002 stay because a
  // 02 follows them, while those after 6503 are dropped; units left empty do not appear.
  const Bytes stream = hex("ff 00000001 6701 00000001 680002 000001 0000 000001 6503 0000 000001");
  std::vector<std::string> units;
  for (const ByteView unit : split_annexb(stream)) units.push_back(to_hex(unit));
  EXPECT_EQ(units, (std::vector<std::string>{"6701", "680002", "6503"}));
  EXPECT_TRUE(has_sps_and_pps(stream));
  EXPECT_TRUE(split_annexb(hex("6500 0002 0000")).empty());
}

TEST(AnnexB, OnlyAKeyFrameThatLacksAParameterSetGetsBoth) {
  const Bytes header = hex("000001 09f0 000001 67aa 000001 68bb");
  const struct {
    const char* given;
    bool is_keyframe;
    const char* streamed;
  } cases[] = {
      {"000001 09f0 000001 6501", true, "00000001 67aa 00000001 68bb 00000001 6501"},
      {"000001 09f0 000001 4101", false, "00000001 4101"},
      {"000001 6702 000001 6803 000001 6501", true, "00000001 6702 00000001 6803 00000001 6501"},
      {"000001 6702 000001 6501 000001 6803", true,
       "00000001 67aa 00000001 68bb 00000001 6702 00000001 6501 00000001 6803"},
  };
  // The 09 unit is dropped from the output. In the last row the 68 unit comes after the picture,
  // too late to count, so both sets from the header go in front and the given ones stay.
  for (const auto& [given, is_keyframe, streamed] : cases) {
    EXPECT_EQ(prepare_access_unit(hex(given), is_keyframe, header), hex(streamed)) << given;
  }
}

}  // namespace
}  // namespace velmorak::common::annexb
