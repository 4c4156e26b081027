/*
 * Turns an endpoint's address into a ticket, a prefix followed by base32 text, and back. The bytes
 * inside hold a version, the endpoint id, a count and that many entries. The `take_` helpers cut
 * their part off the front of one shared view, so they must run in the order in which
 * `format_ticket` writes. A failure in any of them ends the parse with `TicketError::Structure`.
 */
#include "proto/ticket.h"

#include <limits>
#include <optional>
#include <utility>

#include "base/text.h"

namespace velmorak::proto {
namespace {

constexpr std::string_view kPrefix = "endpoint";
constexpr std::string_view kBase32 = "abcdefghijklmnopqrstuvwxyz234567";
constexpr std::uint32_t kVersion = 0;

// The values are written into tickets, so the order of the names must not change.
enum EntryKind : std::uint32_t { kRelayEntry, kDirectEntry, kCustomEntry };
enum Family : std::uint32_t { kIpv4, kIpv6 };

std::string to_base32(ByteView bytes) {
  std::string text;
  std::uint32_t bits = 0;
  unsigned held = 0;
  for (const std::uint8_t byte : bytes) {
    // Old bits may fall off the top: at most 4 are still waiting when 8 more come in.
    bits = bits << 8 | byte;
    for (held += 8; held >= 5; held -= 5) text += kBase32[bits >> (held - 5) & 31];
  }
  // Fills the last symbol with zeros on the right. The single byte FF gives 31 and then 28, which
  // is "74".
  if (held > 0) text += kBase32[bits << (5 - held) & 31];
  return text;
}

std::optional<Bytes> from_base32(std::string_view text) {
  Bytes bytes;
  std::uint32_t bits = 0;
  unsigned held = 0;
  // Capitals are accepted here, though the prefix has to be in lower case.
  for (const char symbol : ascii_lower(text)) {
    const std::size_t value = kBase32.find(symbol);
    if (value == std::string_view::npos) return std::nullopt;
    bits = bits << 5 | static_cast<std::uint32_t>(value);
    held += 5;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> held));
    }
  }
  // The last symbol may only fill up the last byte, and with zeros.
  if (held >= 5 || bits % (1U << held) != 0) return std::nullopt;
  return bytes;
}

void append_varint(Bytes& out, std::uint64_t number) {
  // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
  for (; number >= 0x80; number >>= 7) out.push_back(static_cast<std::uint8_t>(number | 0x80));
  out.push_back(static_cast<std::uint8_t>(number));
}

template <class T = void>
using Parsed = Result<T, TicketError>;
constexpr std::unexpected kMalformed(TicketError::Structure);

Parsed<ByteView> take_bytes(ByteView& unread, std::uint64_t size) {
  // Compared as 64 bits before anything is cut, so a huge size from the ticket fails here.
  if (size > unread.size()) return kMalformed;
  return std::exchange(unread, unread.subspan(size)).first(size);
}

template <std::unsigned_integral T>
Parsed<T> take_varint(ByteView& unread) {
  std::uint64_t number = 0;
  for (int shift = 0; shift < std::numeric_limits<T>::digits; shift += 7) {
    ASSIGN_OR_RETURN(const ByteView byte, take_bytes(unread, 1));
    const std::uint64_t group = byte[0] & 0x7F;
    // Refuses bits that `T` can't hold. For 16 bits the third byte has shift 14 and may be at most
    // 3.
    if (group > std::uint64_t{std::numeric_limits<T>::max()} >> shift) break;
    number |= group << shift;
    if (byte[0] < 0x80) return static_cast<T>(number);
  }
  return kMalformed;
}

Parsed<ByteView> take_counted_bytes(ByteView& unread) {
  ASSIGN_OR_RETURN(const auto size, take_varint<std::uint64_t>(unread));
  return take_bytes(unread, size);
}

Parsed<> take_entry(ByteView& unread, EndpointAddr& addr) {
  ASSIGN_OR_RETURN(const auto kind, take_varint<std::uint32_t>(unread));
  switch (kind) {
    case kRelayEntry: {
      ASSIGN_OR_RETURN(const ByteView text, take_counted_bytes(unread));
      const auto url = RelayUrl::parse(text_of(text));
      if (!url) return kMalformed;
      addr.relays.insert(*url);
      return {};
    }
    case kDirectEntry: {
      ASSIGN_OR_RETURN(const auto family, take_varint<std::uint32_t>(unread));
      if (family != kIpv4 && family != kIpv6) return kMalformed;
      ASSIGN_OR_RETURN(const ByteView ip, take_bytes(unread, family == kIpv4 ? 4 : 16));
      ASSIGN_OR_RETURN(const auto port, take_varint<std::uint16_t>(unread));
      // The family check leaves only 4 or 16 bytes for `from_bytes`, and the dereference relies on
      // it taking both.
      addr.direct.insert({*IpAddress::from_bytes(ip), port});
      return {};
    }
    case kCustomEntry:  // An address on a transport that we don't have.
      // Both parts are read and dropped, so that the next entry starts in the right place.
      RETURN_IF_ERROR(take_varint<std::uint64_t>(unread));
      RETURN_IF_ERROR(take_counted_bytes(unread));
      return {};
    default:
      return kMalformed;
  }
}

// Whatever follows the last entry is left for later versions.
Parsed<EndpointAddr> take_addr(ByteView unread) {
  // A failed read compares unequal to the version, so an empty ticket ends here as well.
  if (take_varint<std::uint32_t>(unread) != kVersion) return kMalformed;
  ASSIGN_OR_RETURN(const ByteView key, take_bytes(unread, sizeof(EndpointId::bytes)));
  const auto id = EndpointId::from_bytes(key);
  if (!id) return kMalformed;

  EndpointAddr addr{.id = *id};
  ASSIGN_OR_RETURN(auto entries, take_varint<std::uint64_t>(unread));
  // The count is only the sender's word, but an entry uses up at least one byte, so a count that
  // is too high fails when the bytes run out.
  for (; entries > 0; --entries) RETURN_IF_ERROR(take_entry(unread, addr));
  return addr;
}

}  // namespace

std::string describe(TicketError error) {
  switch (error) {
    case TicketError::Prefix:
      return fmt::format("wrong prefix, expected {}", kPrefix);
    case TicketError::Encoding:
      return "invalid base32 encoding";
    case TicketError::Structure:
      return "invalid ticket structure";
  }
  std::unreachable();
}

std::string format_ticket(const EndpointAddr& addr) {
  Bytes bytes;
  append_varint(bytes, kVersion);
  append(bytes, addr.id.bytes);
  // Must equal the number of entries that the two loops below write, since the reader takes
  // exactly that many.
  append_varint(bytes, addr.relays.size() + addr.direct.size());
  for (const RelayUrl& relay : addr.relays) {
    append_varint(bytes, kRelayEntry);
    append_varint(bytes, relay.text.size());
    append(bytes, bytes_of(relay.text));
  }
  for (const SocketAddress& address : addr.direct) {
    append_varint(bytes, kDirectEntry);
    append_varint(bytes, address.ip.is_v4() ? kIpv4 : kIpv6);
    // No length is written, as the family before it already tells 4 bytes from 16.
    append(bytes, address.ip.bytes());
    append_varint(bytes, address.port);
  }
  return std::string(kPrefix) + to_base32(bytes);
}

Result<EndpointAddr, TicketError> parse_ticket(std::string_view text) {
  if (!text.starts_with(kPrefix)) return std::unexpected(TicketError::Prefix);
  const auto bytes = from_base32(text.substr(kPrefix.size()));
  if (!bytes) return std::unexpected(TicketError::Encoding);
  return take_addr(*bytes);
}

}  // namespace velmorak::proto
