#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace velmorak::p2p::dns_sd {

// A domain name: a list of labels, each of any bytes. Names compare without regard to ASCII case.
class Name {
 public:
  static constexpr std::size_t kLongestLabel = 63;
  static constexpr std::size_t kLongestName = 255;

  // The root.
  Name() = default;
  // Labels separated by dots, with or without a final one. There are no escapes.
  static std::optional<Name> parse(std::string_view text);

  // Both refuse an empty label, and one that makes the label or the name too long.
  [[nodiscard]] bool append(std::string_view label);
  [[nodiscard]] std::optional<Name> child(std::string_view label) const;

  [[nodiscard]] std::string_view first_label() const;
  [[nodiscard]] bool is_child_of(const Name& parent) const;

  // Each label after its length, and a zero at the end.
  [[nodiscard]] ByteView wire() const { return bytes_of(wire_); }

  std::weak_ordering operator<=>(const Name& other) const;
  bool operator==(const Name& other) const { return (*this <=> other) == 0; }

 private:
  [[nodiscard]] bool has_room_for(std::string_view label) const;

  std::string wire_{'\0'};
};

}  // namespace velmorak::p2p::dns_sd
