#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/ip_address.h"

namespace velmorak::p2p::dns_sd {

struct TxtProperty {
  std::string key;
  std::string value;

  bool operator==(const TxtProperty&) const = default;
};

// A service to advertise. Its addresses are those of the interface on which it is asked for.
struct Service {
  // "_example._udp.local."
  std::string type;
  // Any text, dots included. It travels as one DNS label, so it is cut to 63 bytes.
  std::string instance;
  // "example.local."
  std::string host;
  std::uint16_t port = 0;
  std::vector<TxtProperty> properties;

  // Nothing in a full name is escaped: the instance is whatever precedes the type.
  [[nodiscard]] std::string full_name() const { return instance + '.' + type; }
};

// An instance's port, properties and at least one address are known, or one of them has changed.
struct ServiceResolved {
  std::string full_name;
  std::string type;
  std::uint16_t port = 0;
  // Ascending, without repeats.
  std::vector<IpAddress> addresses;
  std::vector<TxtProperty> properties;

  // Keys compare without regard to case, and the first of equal keys counts.
  [[nodiscard]] std::optional<std::string_view> property(std::string_view key) const;

  bool operator==(const ServiceResolved&) const = default;
};

// A resolved instance has said goodbye or stopped answering.
struct ServiceRemoved {
  std::string full_name;

  bool operator==(const ServiceRemoved&) const = default;
};

using ServiceEvent = std::variant<ServiceResolved, ServiceRemoved>;

}  // namespace velmorak::p2p::dns_sd
