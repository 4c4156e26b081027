#include "relay/switchboard.h"

namespace velmorak::relay {

using namespace p2p::relay;

Switchboard::Line::Line(Switchboard& board, const proto::EndpointId& id) : board_(board), id_(id) {
  board_.lines_[id_].push_back(this);
}

Switchboard::Line::~Line() {
  std::vector<Line*>& lines = board_.lines_[id_];
  std::erase(lines, this);
  if (lines.empty()) board_.lines_.erase(id_);
}

Result<> Switchboard::Line::handle(const Frame& frame) {
  if (const auto* packet = std::get_if<Packet>(&frame)) {
    const auto found = board_.lines_.find(packet->peer);
    if (found != board_.lines_.end()) found->second.back()->enqueue(Packet{id_, packet->payload});
  } else if (std::holds_alternative<Ping>(frame)) {
    enqueue(Pong{});
  } else {
    return fail("unexpected frame");
  }
  return {};
}

Task<Bytes> Switchboard::Line::next_message() {
  co_await queued_.until([this] { return !queue_.empty(); });
  co_return queue_.pop();
}

// For a live picture, the newest packets are the ones worth having.
void Switchboard::Line::enqueue(const Frame& frame) {
  if (queue_.empty()) queued_.notify();
  queue_.push(frame);
  while (queue_.bytes() > kMostQueued) queue_.pop();
}

}  // namespace velmorak::relay
