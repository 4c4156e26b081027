#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <span>

#include "base/bytes.h"
#include "base/ip_address.h"
#include "proto/endpoint_addr.h"

namespace velmorak::proto {

// Something that connections are counted by.
class LimitKey {
 public:
  static LimitKey all() { return {Kind::All, {}}; }
  static LimitKey unadmitted() { return {Kind::Unadmitted, {}}; }
  static LimitKey address(const IpAddress& ip) { return {Kind::Address, ip.bytes()}; }
  static LimitKey relay_source(const EndpointId& id) { return {Kind::RelaySource, id.bytes}; }
  static LimitKey peer(const EndpointId& id) { return {Kind::Peer, id.bytes}; }

  auto operator<=>(const LimitKey&) const = default;

 private:
  enum class Kind { All, Unadmitted, Address, RelaySource, Peer };

  LimitKey(Kind kind, ByteView data) : kind_(kind), data_(to_bytes(data)) {}

  Kind kind_;
  Bytes data_;
};

struct Limit {
  LimitKey key;
  std::uint64_t most;
};

// A count for each key, taken all at once or not at all. Not thread-safe.
class LimitTable {
 public:
  [[nodiscard]] std::uint64_t count(const LimitKey& key) const;

  // Counts every key once, unless one of them is at its limit already.
  [[nodiscard]] bool try_acquire(std::span<const Limit> limits);
  void release_address_counts(std::span<const LimitKey> keys);

 private:
  std::map<LimitKey, std::uint64_t> counts_;
};

}  // namespace velmorak::proto
