#pragma once

#include <cstddef>
#include <vector>

#include "proto/frame.h"

namespace velmorak::proto {

// Cuts a byte stream into messages. A frame above the limit is refused on its header alone, so a
// peer can never make it hold more than that. Belongs to the task that reads the stream.
class FrameParser {
 public:
  explicit FrameParser(std::size_t max_payload = kMaxPayload) : max_payload_(max_payload) {}

  void set_max_payload(std::size_t max_payload) { max_payload_ = max_payload; }

  // The messages that `bytes` complete. An error takes the place of all of them, and is final:
  // every later call reports it again.
  [[nodiscard]] Result<std::vector<Message>, CodecError> push(ByteView bytes);

 private:
  Result<std::vector<Message>, CodecError> take_messages(ByteView& unread) const;

  std::size_t max_payload_;
  Bytes buffer_;
};

}  // namespace velmorak::proto
