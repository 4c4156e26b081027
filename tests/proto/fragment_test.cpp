/*
 * Checks how a message is cut into datagrams and joined again. fragment_message is compared with
 * headers built by hand, and Reassembler is then fed fragments that are shuffled, repeated, late
 * or malformed. Its push yields a frame only when the last missing piece arrives, so most checks
 * read that result together with buffered_bytes, which shows what was kept or dropped.
 */
#include "proto/fragment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace velmorak::proto {
namespace {

Bytes numbered(std::size_t size) {
  Bytes bytes(size);
  // As 251 is prime, chunks of 1091 bytes start with different values, so a misplaced one would
  // change the frame.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

// Index and count are not checked here, so that tests can build impossible headers too.
Bytes fragment(std::uint32_t id, unsigned index, unsigned count, std::size_t chunk_size = 1) {
  Bytes datagram = from_hex(fmt::format("00{:08x}{:04x}{:04x}", id, index, count)).value();
  datagram.resize(datagram.size() + chunk_size);
  return datagram;
}

TEST(Fragments, CarryABigEndianHeaderAndFillTheLimit) {
  // The header takes 9 bytes, so a limit of 12 leaves 3 for data, and 4 bytes split into 3 and 1.
  // Likewise 1100 leaves 1091, and 2182 is exactly twice that.
  const std::vector expected = {*from_hex("000102030400000002000102"),
                                *from_hex("00010203040001000203")};
  EXPECT_EQ(fragment_message(numbered(4), 0x01020304, 12), expected);
  EXPECT_EQ(fragment_message(numbered(2182), 0, 1100)->size(), 2U);
  EXPECT_EQ(fragment_message(numbered(2183), 0, 1100)->size(), 3U);
  // An empty message still sends one fragment, a bare header.
  EXPECT_EQ(fragment_message({}, 7, 1100), std::vector<Bytes>{fragment(7, 0, 1, 0)});
}

TEST(Fragments, AreRefusedWhenThereWouldBeTooMany) {
  // One data byte fits in each datagram, so this meets the limit of 4096 fragments exactly.
  EXPECT_EQ(fragment_message(numbered(4096), 0, 10)->size(), 4096U);
  EXPECT_EQ(describe(fragment_message(numbered(4097), 0, 10).error()),
            "a 4097-byte frame needs too many 10-byte datagrams");
  EXPECT_FALSE(fragment_message({}, 0, 9));
}

TEST(Reassembler, JoinsShuffledAndRepeatedFragmentsOnce) {
  const Bytes frame = numbered(30'000);
  auto datagrams = fragment_message(frame, 0, 1100).value();
  const auto copies = datagrams;
  datagrams.insert(datagrams.end(), copies.begin(), copies.end());
  std::ranges::shuffle(datagrams, std::mt19937(1));

  Reassembler reassembler;
  std::vector<ReassembledFrame> frames;
  for (const Bytes& datagram : datagrams) {
    if (auto complete = reassembler.push(datagram)) frames.push_back(*complete);
  }
  // Repeats that come after completion neither yield the frame again nor stay in the buffer.
  EXPECT_EQ(frames, (std::vector<ReassembledFrame>{{frame, 0}}));
  EXPECT_EQ(reassembler.buffered_bytes(), 0U);
}

TEST(Reassembler, CountsSkippedIdsAndGivesOlderFramesUp) {
  Reassembler reassembler;
  EXPECT_EQ(reassembler.push(fragment(5, 0, 1)).value().skipped, 5U);
  EXPECT_EQ(reassembler.push(fragment(6, 0, 1, 0)).value().skipped, 0U);
  EXPECT_FALSE(reassembler.push(fragment(8, 0, 2, 100)));
  EXPECT_FALSE(reassembler.push(fragment(10, 0, 2, 30)));
  // Ids 7 and 8 were skipped. Frame 8 is given up with its 100 bytes, while the newer frame 10
  // keeps its 30.
  EXPECT_EQ(reassembler.push(fragment(9, 0, 1)).value().skipped, 2U);
  EXPECT_EQ(reassembler.buffered_bytes(), 30U);
  // A late piece of an abandoned frame is ignored, but not counted as bad.
  EXPECT_FALSE(reassembler.push(fragment(8, 1, 2)));
  EXPECT_TRUE(reassembler.push(fragment(10, 1, 2)));
  EXPECT_EQ(reassembler.bad_datagrams(), 0U);
}

TEST(Reassembler, CountsBadDatagramsAndIsNotDisturbedByThem) {
  Reassembler reassembler;
  EXPECT_FALSE(reassembler.push(fragment(1, 0, 2)));
  Bytes other_kind = fragment(1, 1, 2);
  other_kind[0] = 2;
  // In turn: shorter than a header, another first byte, no fragments, too many, an index equal to
  // the count, and a count that contradicts frame 1.
  const Bytes bad[] = {Bytes(8),          other_kind,       fragment(2, 0, 0), fragment(2, 0, 4097),
                       fragment(1, 2, 2), fragment(1, 2, 3)};
  for (const Bytes& datagram : bad) EXPECT_FALSE(reassembler.push(datagram));
  EXPECT_EQ(reassembler.bad_datagrams(), std::size(bad));
  EXPECT_TRUE(reassembler.push(fragment(1, 1, 2)));
}

TEST(Reassembler, KeepsOnlyTheEightNewestPartialFrames) {
  Reassembler reassembler;
  // The ninth frame pushes out the first, whose second half then completes nothing.
  for (std::uint32_t id = 1; id <= 9; ++id) EXPECT_FALSE(reassembler.push(fragment(id, 0, 2)));
  EXPECT_FALSE(reassembler.push(fragment(1, 1, 2)));
  EXPECT_EQ(reassembler.buffered_bytes(), 8U);
  EXPECT_TRUE(reassembler.push(fragment(2, 1, 2)));
}

TEST(Reassembler, HoldsAtMostEightMebibytes) {
  constexpr std::size_t kHalf = Reassembler::kMaxBufferedBytes / 2;
  Reassembler reassembler;
  EXPECT_FALSE(reassembler.push(fragment(1, 0, 3, kHalf)));
  EXPECT_FALSE(reassembler.push(fragment(2, 0, 3, kHalf)));
  EXPECT_EQ(reassembler.buffered_bytes(), 2 * kHalf);
  // Two halves may fill the limit exactly; one byte more drops the older frame, not the growing
  // one.
  EXPECT_FALSE(reassembler.push(fragment(2, 1, 3)));
  EXPECT_EQ(reassembler.buffered_bytes(), kHalf + 1);
}

}  // namespace
}  // namespace velmorak::proto
