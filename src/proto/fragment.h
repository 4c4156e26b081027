#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"

//  0      1            5       7       9
//  +------+------------+-------+-------+---------
//  | kind | message id | index | count | chunk...      big-endian, unlike the frame inside
//  +------+------------+-------+-------+---------

namespace velmorak::proto {

inline constexpr std::size_t kFragmentHeaderSize = 9;
inline constexpr std::size_t kMaxFragments = 4096;

struct FragmentError {
  std::size_t frame_size;
  std::size_t datagram_limit;

  bool operator==(const FragmentError&) const = default;
};

[[nodiscard]] std::string describe(const FragmentError& error);

// The datagrams that carry `frame`, in order, none longer than `datagram_limit`.
[[nodiscard]] Result<std::vector<Bytes>, FragmentError> fragment_message(
    ByteView frame, std::uint32_t id, std::size_t datagram_limit);

struct ReassembledFrame {
  Bytes frame;
  std::uint64_t skipped = 0;  // How many ids since the last complete frame never completed.

  bool operator==(const ReassembledFrame&) const = default;
};

// Puts fragments back together, in bounded memory whatever a peer sends. Nothing is repaired: once
// a frame completes, all older ones are given up. Belongs to the task that reads the datagrams.
class Reassembler {
 public:
  static constexpr std::size_t kMaxPartialMessages = 8;
  static constexpr std::size_t kMaxBufferedBytes = 8 * 1024 * 1024;

  [[nodiscard]] std::optional<ReassembledFrame> push(ByteView datagram);

  [[nodiscard]] std::uint64_t bad_datagrams() const { return bad_datagrams_; }
  [[nodiscard]] std::size_t buffered_bytes() const { return buffered_bytes_; }

 private:
  struct PartialMessage {
    explicit PartialMessage(std::size_t count) : slots(count) {}

    std::vector<std::optional<Bytes>> slots;
    std::size_t received = 0;
    std::size_t total = 0;
  };

  ReassembledFrame complete(std::uint32_t id, const PartialMessage& message);
  void drop_oldest();

  std::optional<std::uint32_t> last_completed_;
  std::uint64_t bad_datagrams_ = 0;
  std::size_t buffered_bytes_ = 0;
  std::map<std::uint32_t, PartialMessage> partial_;
};

}  // namespace velmorak::proto
