#include "p2p/dns_sd/name.h"

#include <algorithm>

namespace velmorak::p2p::dns_sd {
namespace {

// Lengths stay below 'A', so the wire form can be folded as a whole.
std::weak_ordering compare_folded(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return fold(x) <=> fold(y); });
}

std::string with_length(std::string_view label) {
  return static_cast<char>(label.size()) + std::string(label);
}

}  // namespace

std::optional<Name> Name::parse(std::string_view text) {
  Name name;
  do {
    const std::string_view label = text.substr(0, text.find('.'));
    if (!name.append(label)) return std::nullopt;
    text.remove_prefix(std::min(label.size() + 1, text.size()));
  } while (!text.empty());
  return name;
}

bool Name::append(std::string_view label) {
  if (!has_room_for(label)) return false;
  wire_.insert(wire_.size() - 1, with_length(label));
  return true;
}

std::optional<Name> Name::child(std::string_view label) const {
  if (!has_room_for(label)) return std::nullopt;
  Name name = *this;
  name.wire_.insert(0, with_length(label));
  return name;
}

std::string_view Name::first_label() const {
  return std::string_view(wire_).substr(1, wire().front());
}

bool Name::is_child_of(const Name& parent) const {
  return compare_folded(std::string_view(wire_).substr(1 + wire().front()), parent.wire_) == 0;
}

std::weak_ordering Name::operator<=>(const Name& other) const {
  return compare_folded(wire_, other.wire_);
}

bool Name::has_room_for(std::string_view label) const {
  return !label.empty() && label.size() <= kLongestLabel &&
         wire_.size() + 1 + label.size() <= kLongestName;
}

}  // namespace velmorak::p2p::dns_sd
