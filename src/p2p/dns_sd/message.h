#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "base/ip_address.h"
#include "p2p/dns_sd/name.h"
#include "p2p/dns_sd/service.h"

// DNS messages (RFC 1035), as far as DNS-SD over multicast DNS (RFCs 6763 and 6762) uses them.

namespace velmorak::p2p::dns_sd {

inline constexpr std::uint16_t kMdnsPort = 5353;
inline constexpr std::size_t kLargestMessage = 9000;

enum class RecordType : std::uint16_t { A = 1, Ptr = 12, Txt = 16, Aaaa = 28, Srv = 33, Any = 255 };

struct Question {
  Name name;
  RecordType type;

  auto operator<=>(const Question&) const = default;
};

struct Srv {
  std::uint16_t priority = 0;
  std::uint16_t weight = 0;
  std::uint16_t port = 0;
  Name target;

  bool operator==(const Srv&) const = default;
};

// Kept as it travels, which is its most compact form.
struct Txt {
  Bytes strings;

  // Nothing when a key is empty or holds '=', or when the properties would not fit a packet.
  static std::optional<Txt> from(const std::vector<TxtProperty>& properties);
  [[nodiscard]] std::vector<TxtProperty> properties() const;

  bool operator==(const Txt&) const = default;
};

struct Record {
  Name name;
  // A Name is the data of a PTR record.
  std::variant<Name, Srv, Txt, IpAddress> data;
  // Zero says goodbye.
  std::chrono::seconds ttl{};
  // The sender owns the name: what else is cached under this name and type is out of date.
  bool cache_flush = false;

  [[nodiscard]] RecordType type() const;
  [[nodiscard]] bool answers(const Question& question) const;
  [[nodiscard]] Bytes encoded_data() const;

  bool operator==(const Record&) const = default;
};

struct Message {
  std::uint16_t id = 0;
  bool is_response = false;
  std::vector<Question> questions;
  // Includes the additional section, which multicast DNS treats alike. In a query, these are the
  // answers that the asker already knows.
  std::vector<Record> answers;
  // In a query, the records that the asker is about to claim.
  std::vector<Record> authorities;

  // Nothing for a malformed message, or one that is no standard query or successful response.
  // Records of other types and classes are left out.
  static std::optional<Message> parse(ByteView packet);
  [[nodiscard]] Bytes encode() const;

  bool operator==(const Message&) const = default;
};

}  // namespace velmorak::p2p::dns_sd
