/*
 * Checks the ticket format against one fixed text and against tickets assembled byte by byte.
 * ticket_of() does the encoding by itself, so malformed contents can be wrapped in a valid
 * encoding and reach the parser's later stages. The failing cases go through those stages in turn:
 * prefix, encoding, structure. The last test covers the check that a key is a point of the curve,
 * on which parsing a ticket also relies.
 */
#include "proto/ticket.h"

#include <gtest/gtest.h>

#include <bitset>

#include "base/text.h"
#include "p2p/secret_key.h"

namespace velmorak::proto {
namespace {

// The public key of the first test vector of RFC 8032.
const std::string kKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// A ticket of any bytes, given in hex with spaces for the reader.
std::string ticket_of(std::string hex) {
  std::erase(hex, ' ');
  const Bytes bytes = from_hex(hex).value();
  std::string bits;
  for (const std::uint8_t byte : bytes) bits += std::bitset<8>(byte).to_string();
  // Zeros fill up the last group of five bits. A version byte, a key and a count are 34 bytes or
  // 272 bits, which become 275 bits and so 55 letters.
  bits.resize((bits.size() + 4) / 5 * 5, '0');
  std::string text = "endpoint";
  for (std::size_t at = 0; at < bits.size(); at += 5) {
    text += "abcdefghijklmnopqrstuvwxyz234567"[std::bitset<5>(bits, at, 5).to_ulong()];
  }
  return text;
}

SocketAddress address(std::string_view text) { return SocketAddress::parse(text).value(); }

TEST(Ticket, ListsTheRelayAndThenTheAddressesInOrder) {
  const EndpointAddr addr{
      EndpointId::parse(kKey).value(),
      {RelayUrl::parse("HTTPS://Relay.example:443").value()},
      {address("[::1]:65535"), address("192.168.1.20:443"), address("10.0.0.5:80")}};
  const std::string body =
      "adlvvgabqkyqvn6vjp7nhslea45a5yls6pnkmizfv4bbu2hxa5irubaaczuhi5dqom5c6l3smvwgc6jomv4gc3lqnrss"
      "6aiabiaaabkqaeambkabcs5qgaibaaaaaaaaaaaaaaaaaaaaaaaaah776ay";
  EXPECT_EQ(format_ticket(addr), "endpoint" + body);
  EXPECT_EQ(parse_ticket("endpoint" + body), addr);
  // Only the body may be in capitals. The prefix may not, as a case further down shows.
  EXPECT_EQ(parse_ticket("endpoint" + ascii_upper(body)), addr);
}

TEST(Ticket, PassesOverCustomAddressesRepeatsAndWhatFollows) {
  // An entry for an IPv4 address: its type, the address family, four address bytes and the port as
  // a varint, here 0x50 for 80.
  const std::string direct = "01 00 0a000005 50";
  // The type of a custom address is followed by a varint id, a length and that many bytes. Nine ff
  // bytes and 01 make the largest 64-bit id.
  const std::string custom = "02 ffffffffffffffffff01 02 abcd";
  const EndpointAddr expected{EndpointId::parse(kKey).value(), {}, {address("10.0.0.5:80")}};
  EXPECT_EQ(parse_ticket(ticket_of("00" + kKey + "03" + direct + custom + direct + "ffff")),
            expected);
}

TEST(Ticket, ABadOneNamesTheStageThatFailed) {
  using enum TicketError;
  const std::string bare = ticket_of("00" + kKey + "00");
  const auto with_entry = [](const std::string& entry) {
    return ticket_of("00" + kKey + "01" + entry);
  };
  // The cases below are changes to this ticket, so it must itself be good for their errors to mean
  // anything.
  ASSERT_TRUE(parse_ticket(bare));
  // Two more letters leave five bits over, which no whole number of bytes does, and a final b sets
  // a bit of the padding. Among the ports, 808004 is 4 << 14 or 65536, one too many, 80808000 is a
  // zero drawn out over four bytes, and 80 breaks off. Lengths and counts of 2^64 - 1 must fail
  // for want of data, and an id ending in 02 exceeds 64 bits.
  const std::pair<std::string, TicketError> cases[] = {
      {"", Prefix},
      {ascii_upper(bare), Prefix},
      {bare + "=", Encoding},
      {bare + "aa", Encoding},
      {bare.substr(0, bare.size() - 1) + "b", Encoding},
      {"endpoint", Structure},
      {ticket_of("01" + kKey + "00"), Structure},
      {ticket_of("00 02" + std::string(62, '0') + "00"), Structure},
      {ticket_of("00" + kKey + "ffffffffffffffffff01"), Structure},
      {with_entry("03 00 00"), Structure},
      {with_entry("01 02 0a000005 50"), Structure},
      {with_entry("01 00 0a000005 808004"), Structure},
      {with_entry("01 00 0a000005 80808000"), Structure},
      {with_entry("01 00 0a000005 80"), Structure},
      {with_entry("02 ffffffffffffffffff02 00"), Structure},
      {with_entry("00 ffffffffffffffffff01 61"), Structure},
      {with_entry("00 03 616263"), Structure},
      {with_entry("00 03 613aff"), Structure},
  };
  for (const auto& [text, error] : cases)
    EXPECT_EQ(parse_ticket(text), std::unexpected(error)) << text;
  EXPECT_EQ(describe(Prefix), "wrong prefix, expected endpoint");
}

TEST(EndpointId, IsAnyRealKeyButNothingOffTheCurve) {
  for (std::uint8_t seed = 0; seed < 32; ++seed) {
    const EndpointId id = p2p::SecretKey({seed}).id();
    EXPECT_EQ(EndpointId::parse(describe(id)), id);
  }
  std::vector<int> off_curve;
  for (std::uint8_t y = 0; y < 16; ++y) {
    // The braces set the first byte without any check, and from_bytes() then judges it. The byte
    // is the low one of the y coordinate, and for six of these sixteen values the curve has no x.
    if (!EndpointId::from_bytes(EndpointId{{y}}.bytes)) off_curve.push_back(y);
  }
  EXPECT_EQ(off_curve, (std::vector{2, 7, 8, 11, 12, 13}));
  EXPECT_FALSE(EndpointId::parse(kKey + "00"));
  EXPECT_FALSE(EndpointId::parse("office"));
}

}  // namespace
}  // namespace velmorak::proto
