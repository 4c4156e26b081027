#include "relay/fair_queue.h"

namespace velmorak::relay {

using namespace p2p::relay;

namespace {

std::size_t frame_size(const proto::EndpointId& sender, const Bytes& payload) {
  return encoded_size(Packet{sender, payload});
}

}  // namespace

// Either it queues the packet or, out of memory, it throws and changes nothing.
void FairQueue::push(const proto::EndpointId& sender, ByteView payload) {
  Bytes copy(payload.begin(), payload.end());
  const auto [found, added] = senders_.try_emplace(sender);
  Sender& queue = found->second;
  try {
    queue.payloads.push_back(std::move(copy));
    if (added) by_cost_.emplace(0, sender);
  } catch (...) {
    if (added) senders_.erase(found);
    throw;
  }
  const std::size_t cost = (added ? kSenderCost : 0) + queue.payloads.back().size() + kPacketCost;
  auto weight = by_cost_.extract({queue.cost, sender});
  queue.cost += cost;
  weight.value().first = queue.cost;
  by_cost_.insert(std::move(weight));
  cost_ += cost;
  frame_bytes_ += frame_size(sender, queue.payloads.back());
}

void FairQueue::drop() { remove_oldest(senders_.find(std::prev(by_cost_.end())->second)); }

Bytes FairQueue::pop() {
  Bytes message;
  message.reserve(std::min(kLargestMessage, frame_bytes_ + encoded_size(Pong{})));
  if (std::exchange(pong_due_, false)) append_frame(message, Pong{});
  while (!senders_.empty()) {
    auto turn = last_turn_ ? senders_.upper_bound(*last_turn_) : senders_.begin();
    if (turn == senders_.end()) turn = senders_.begin();
    const Bytes& payload = turn->second.payloads.front();
    if (message.size() + frame_size(turn->first, payload) > kLargestMessage) break;
    append_frame(message, Packet{turn->first, payload});
    last_turn_ = turn->first;
    remove_oldest(turn);
  }
  return message;
}

// Allocates nothing, so it cannot fail.
void FairQueue::remove_oldest(Senders::iterator sender) {
  Sender& queue = sender->second;
  const std::size_t cost = queue.payloads.front().size() + kPacketCost;
  auto weight = by_cost_.extract({queue.cost, sender->first});
  frame_bytes_ -= frame_size(sender->first, queue.payloads.front());
  queue.payloads.pop_front();
  queue.cost -= cost;
  cost_ -= cost;
  if (queue.payloads.empty()) {
    cost_ -= kSenderCost;
    senders_.erase(sender);
  } else {
    weight.value().first = queue.cost;
    by_cost_.insert(std::move(weight));
  }
}

}  // namespace velmorak::relay
