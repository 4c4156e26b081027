/*
 * Feeds DNS messages written as hex to the parser and compares the records it returns, then does
 * the same for the strings of a TXT record. Damaged or misleading messages have to be refused as a
 * whole, while a record of an unknown type is merely left out.
 */
#include "p2p/dns_sd/message.h"

#include <gtest/gtest.h>

#include "base/clock.h"

namespace velmorak::p2p::dns_sd {
namespace {

// Spaces only group the digits for the reader. Hex that is itself malformed makes value() throw,
// so a typo cannot pass for a refused message.
std::optional<Message> parse_hex(std::string hex) {
  std::erase(hex, ' ');
  return Message::parse(from_hex(hex).value());
}

TEST(DnsMessage, ReadsCompressedNamesAndSkipsRecordsItDoesNotKnow) {
  // A name starting with the bits 11 points to an offset in the message: c00c is 12, right after
  // the header, where "_a._udp.local" stands, and c025 is 37, the instance name inside the first
  // record. The top bit of class 8001 is the cache-flush flag, which becomes the true at the end
  // of a record.
  const auto message = parse_hex(
      "0000 8400 0000 0001 0000 0003"
      "025f61 045f756470 056c6f63616c 00 000c 0001 00001194 0006 03782e79 c00c"  // PTR
      "c025 002f 8001 00000078 0004 01020304"                                    // NSEC
      "c025 0021 8001 00000078 000a 0000 0000 c350 0168 c014"                    // SRV
      "c04d 0001 8001 00000078 0004 0a000005");                                  // A
  // Written with a capital A although the message has a small one, so names must compare without
  // regard to case.
  const Name type = *Name::parse("_A._udp.local.");
  // The dot belongs to the label: "x.y" is one label of three bytes and not two labels.
  const Name instance = *type.child("x.y");
  const Name host = *Name::parse("h.local");

  ASSERT_TRUE(message);
  EXPECT_EQ(message->answers, (std::vector<Record>{
                                  {type, instance, 4500s},
                                  {instance, Srv{.port = 50000, .target = host}, 120s, true},
                                  {host, IpAddress::v4({10, 0, 0, 5}), 120s, true},
                              }));
  EXPECT_EQ(Message::parse(message->encode()), message);
}

TEST(DnsMessage, HostileMessagesAreRefused) {
  // Promises one question, whose name then starts at offset 12. That is why c00c points to itself
  // there, and why 0161 c00c reads the label "a" over and over.
  const std::string question = "0000 0000 0001 0000 0000 0000";
  const std::string answer = "0000 8400 0000 0001 0000 0000";
  // 63 bytes, the most a label may have. Four of them with their length bytes and the final zero
  // make 4 * 64 + 1 = 257, above the limit of 255 for a name.
  const std::string longest_label = "3f" + std::string(126, '6');
  const std::pair<const char*, std::string> cases[] = {
      {"a short header", "0000 0000 0000 0000 0000 00"},
      {"huge counts", "0000 0000 ffff ffff ffff ffff"},
      {"an update", "0000 2800 0000 0000 0000 0000"},
      {"a pointer to itself", question + "c00c 0001 0001"},
      {"a loop through a label", question + "0161 c00c 0001 0001"},
      {"a pointer past the end", question + "ffff 0001 0001"},
      {"a label of 64 bytes", question + "40" + std::string(128, '6') + "00 0001 0001"},
      {"a name of 257 bytes",
       question + longest_label + longest_label + longest_label + longest_label + "00 0001 0001"},
      {"data past the end", answer + "00 0010 0001 00000078 ffff 00"},
      {"a name that leaves its record", answer + "00 000c 0001 00000078 0001 0161 00"},
  };
  for (const auto& [what, hex] : cases) EXPECT_FALSE(parse_hex(hex)) << what;
}

TEST(DnsMessage, TxtStringsSplitAtTheFirstEqualsSignAndEndAtDamage) {
  // The escapes are octal lengths. "=x" has no key and is passed over, and \11 promises nine bytes
  // where seven are left, so reading ends there and keeps what came before.
  const Txt txt{to_bytes(bytes_of("\5k=v=w\4flag\2=x\11cut=off"))};
  EXPECT_EQ(txt.properties(), (std::vector<TxtProperty>{{"k", "v=w"}, {"flag", ""}}));
}

}  // namespace
}  // namespace velmorak::p2p::dns_sd
