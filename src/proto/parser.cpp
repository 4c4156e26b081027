/*
 * Collects stream bytes in a buffer and takes complete frames off its front, leaving an unfinished
 * one for the next `push`.
 */
#include "proto/parser.h"

namespace velmorak::proto {

Result<std::vector<Message>, CodecError> FrameParser::push(ByteView bytes) {
  append(buffer_, bytes);
  ByteView unread = buffer_;
  auto messages = take_messages(unread);
  // Runs after an error too: `unread` then still starts at the bad frame, which stays in front for
  // the next call to meet again.
  buffer_.erase(buffer_.begin(), buffer_.end() - std::ssize(unread));
  return messages;
}

Result<std::vector<Message>, CodecError> FrameParser::take_messages(ByteView& unread) const {
  std::vector<Message> messages;
  while (unread.size() >= kFrameHeaderSize) {
    ASSIGN_OR_RETURN(const FrameHeader header, decode_header(unread, max_payload_));
    const ByteView rest = unread.subspan(kFrameHeaderSize);
    if (rest.size() < header.payload_size) break;
    ASSIGN_OR_RETURN(Message message, decode_message(header.type, rest.first(header.payload_size)));
    messages.push_back(std::move(message));
    unread = rest.subspan(header.payload_size);
  }
  return messages;
}

}  // namespace velmorak::proto
