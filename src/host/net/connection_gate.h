#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "base/ip_address.h"
#include "proto/endpoint_addr.h"
#include "proto/limit_table.h"

namespace velmorak::host {

// Where a connection comes from, as far as can be told before its handshake: straight from an
// address, or through a relay that names the far side.
using IncomingSource = std::variant<IpAddress, proto::EndpointId>;

// One count in one of the gate's tables, given back on destruction.
class LimitPermit {
 public:
  static std::optional<LimitPermit> acquire(proto::LimitTable& table, proto::LimitKey key,
                                            std::uint64_t limit);

  [[nodiscard]] bool counts_in(const proto::LimitTable& table) const {
    return table_.get() == &table;
  }

 private:
  struct Release {
    void operator()(proto::LimitTable* table) const;
    proto::LimitKey key;
  };

  LimitPermit(proto::LimitTable& table, proto::LimitKey key) : table_(&table, {std::move(key)}) {}

  std::unique_ptr<proto::LimitTable, Release> table_;
};

// Bounds the connections that are not admitted yet. Approved devices, direct strangers and relayed
// strangers are counted apart, so that no flood of strangers can keep an approved device out.
//
// It belongs to the runtime's thread, except for `publish_approved`, and outlives its permits.
class ConnectionGate {
 public:
  struct ArrivalPermits {
    LimitPermit per_source;  // Held during the handshake.
    LimitPermit class_wide;
  };

  explicit ConnectionGate(std::size_t relay_count);

  // Safe on any thread.
  void publish_approved(std::set<proto::EndpointId> approved);
  [[nodiscard]] bool is_approved(const proto::EndpointId& peer) const;

  // The check before the handshake. Nothing means that the connection is refused.
  [[nodiscard]] std::optional<ArrivalPermits> admit_incoming(const IncomingSource& source);

  // The check after the handshake has shown a peer that is not approved. From then on it counts as
  // a stranger, even where its address passed for an approved device's, and it holds the permits,
  // `class_wide` among them, until it pairs or leaves.
  [[nodiscard]] std::optional<std::vector<LimitPermit>> admit_stranger(
      const IncomingSource& source, const proto::EndpointId& peer, LimitPermit class_wide);

  // Notes where an approved device came from, so that its next handshake counts as known.
  void remember_peer(const IpAddress& address, const proto::EndpointId& peer);

 private:
  struct RecentPeer {
    IpAddress address;
    proto::EndpointId id;

    bool operator==(const RecentPeer&) const = default;
  };

  bool is_known(const IpAddress& address) const;
  std::optional<ArrivalPermits> admit(proto::LimitTable& table, proto::LimitKey source,
                                      std::uint64_t class_limit) const;

  const std::size_t relay_count_;
  proto::LimitTable known_;
  proto::LimitTable unknown_address_;
  proto::LimitTable unknown_relay_;
  std::deque<RecentPeer> recent_;  // Oldest first.

  mutable std::mutex approved_mutex_;
  std::set<proto::EndpointId> approved_;
};

}  // namespace velmorak::host
