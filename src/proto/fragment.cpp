#include "proto/fragment.h"

#include <algorithm>

namespace velmorak::proto {
namespace {

constexpr std::uint8_t kFragmentKind = 0;

struct Fragment {
  std::uint32_t id;
  std::size_t index;
  std::size_t count;
  ByteView chunk;
};

void append_big_endian(Bytes& out, std::size_t number, int size) {
  while (size-- > 0) out.push_back(static_cast<std::uint8_t>(number >> 8 * size));
}

std::uint32_t read_big_endian(ByteView bytes) {
  std::uint32_t number = 0;
  for (const std::uint8_t byte : bytes) number = number << 8 | byte;
  return number;
}

Bytes encode_fragment(const Fragment& fragment) {
  Bytes datagram;
  datagram.reserve(kFragmentHeaderSize + fragment.chunk.size());
  datagram.push_back(kFragmentKind);
  append_big_endian(datagram, fragment.id, 4);
  append_big_endian(datagram, fragment.index, 2);
  append_big_endian(datagram, fragment.count, 2);
  append(datagram, fragment.chunk);
  return datagram;
}

std::optional<Fragment> decode_fragment(ByteView datagram) {
  if (datagram.size() < kFragmentHeaderSize || datagram[0] != kFragmentKind) return std::nullopt;
  const Fragment fragment{.id = read_big_endian(datagram.subspan(1, 4)),
                          .index = read_big_endian(datagram.subspan(5, 2)),
                          .count = read_big_endian(datagram.subspan(7, 2)),
                          .chunk = datagram.subspan(kFragmentHeaderSize)};
  if (fragment.count > kMaxFragments || fragment.index >= fragment.count) return std::nullopt;
  return fragment;
}

}  // namespace

std::string describe(const FragmentError& error) {
  return fmt::format("a {}-byte frame needs too many {}-byte datagrams", error.frame_size,
                     error.datagram_limit);
}

Result<std::vector<Bytes>, FragmentError> fragment_message(ByteView frame, std::uint32_t id,
                                                           std::size_t datagram_limit) {
  const std::unexpected too_many(FragmentError{frame.size(), datagram_limit});
  if (datagram_limit <= kFragmentHeaderSize) return too_many;
  const std::size_t chunk_size = datagram_limit - kFragmentHeaderSize;
  const std::size_t count = frame.empty() ? 1 : (frame.size() - 1) / chunk_size + 1;
  if (count > kMaxFragments) return too_many;

  std::vector<Bytes> datagrams;
  datagrams.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    const ByteView chunk = frame.first(std::min(chunk_size, frame.size()));
    datagrams.push_back(encode_fragment({id, index, count, chunk}));
    frame = frame.subspan(chunk.size());
  }
  return datagrams;
}

std::optional<ReassembledFrame> Reassembler::push(ByteView datagram) {
  const auto fragment = decode_fragment(datagram);
  if (!fragment) {
    ++bad_datagrams_;
    return std::nullopt;
  }
  if (last_completed_ && fragment->id <= *last_completed_) return std::nullopt;

  PartialMessage& message = partial_.try_emplace(fragment->id, fragment->count).first->second;
  if (message.slots.size() != fragment->count) {
    ++bad_datagrams_;
    return std::nullopt;
  }
  if (auto& slot = message.slots[fragment->index]; !slot) {
    slot = to_bytes(fragment->chunk);
    ++message.received;
    message.total += slot->size();
    buffered_bytes_ += slot->size();
  }
  if (message.received == fragment->count) return complete(fragment->id, message);

  while (partial_.size() > kMaxPartialMessages || buffered_bytes_ > kMaxBufferedBytes) {
    drop_oldest();
  }
  return std::nullopt;
}

ReassembledFrame Reassembler::complete(std::uint32_t id, const PartialMessage& message) {
  ReassembledFrame result{.skipped = last_completed_ ? id - *last_completed_ - 1 : id};
  result.frame.reserve(message.total);
  for (const auto& slot : message.slots) append(result.frame, *slot);

  last_completed_ = id;
  while (!partial_.empty() && partial_.begin()->first <= id) drop_oldest();
  return result;
}

void Reassembler::drop_oldest() {
  buffered_bytes_ -= partial_.begin()->second.total;
  partial_.erase(partial_.begin());
}

}  // namespace velmorak::proto
