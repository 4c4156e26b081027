#include "relay/switchboard.h"

#include <new>

namespace velmorak::relay {

using namespace p2p::relay;

Switchboard::Line::Line(Switchboard& board, const proto::EndpointId& id, const IpAddress& network)
    : board_(board), id_(id), network_(network) {
  board_.lines_[id_].push_back(this);
}

Switchboard::Line::~Line() {
  std::vector<Line*>& lines = board_.lines_[id_];
  std::erase(lines, this);
  if (lines.empty()) board_.lines_.erase(id_);
  queue_ = {};
  board_.recount(*this);
}

// Out of memory, the client that asked for more loses its connection, and the relay goes on.
Result<> Switchboard::Line::handle(const Frame& frame) try {
  if (const auto* packet = std::get_if<Packet>(&frame)) {
    const auto found = board_.lines_.find(packet->peer);
    if (found != board_.lines_.end()) found->second.back()->enqueue(network_, id_, packet->payload);
  } else if (std::holds_alternative<Ping>(frame)) {
    enqueue_pong();
  } else {
    return fail("unexpected frame");
  }
  return {};
} catch (const std::bad_alloc&) {
  return fail("out of memory");
}

Task<Result<Bytes>> Switchboard::Line::next_message() {
  co_await queued_.until([this] { return !queue_.empty(); });
  try {
    Bytes message = queue_.pop();
    board_.recount(*this);
    co_return message;
  } catch (const std::bad_alloc&) {
    co_return fail("out of memory");
  }
}

// For a live picture, the newest packets are the ones worth having.
void Switchboard::Line::enqueue(const IpAddress& network, const proto::EndpointId& sender,
                                ByteView payload) {
  if (queue_.empty()) queued_.notify();
  queue_.push(network, sender, payload);
  while (queue_.cost() > kMostQueued) queue_.drop();
  board_.recount(*this);
  board_.shrink_to_bound();
}

void Switchboard::Line::enqueue_pong() {
  if (queue_.empty()) queued_.notify();
  queue_.push_pong();
}

// Out of memory, it throws and leaves the count as it was, to be mended by the next call.
void Switchboard::recount(Line& line) {
  const std::size_t cost = line.queue_.cost();
  auto place = by_cost_.extract({line.counted_, &line});
  if (cost > 0 && place) {
    place.value().first = cost;
    by_cost_.insert(std::move(place));
  } else if (cost > 0) {
    by_cost_.emplace(cost, &line);
  }
  queued_bytes_ = queued_bytes_ - line.counted_ + cost;
  line.counted_ = cost;
}

void Switchboard::shrink_to_bound() {
  while (queued_bytes_ > most_queued_in_all_) {
    Line& largest = *std::prev(by_cost_.end())->second;
    largest.queue_.drop();
    recount(largest);
  }
}

}  // namespace velmorak::relay
