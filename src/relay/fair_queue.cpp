/*
 * Builds messages for one client from packets queued by network and sender, and sheds packets from
 * the heaviest of them. push adds a packet's cost to its sender, its network and the total; pop
 * and drop choose a packet in different ways, and both take it out through remove_oldest, which
 * undoes those sums. The sets ordered by cost repeat each weight in their keys, so a weight and
 * its entry must change together.
 */
#include "relay/fair_queue.h"

namespace velmorak::relay {

using namespace p2p::relay;

namespace {

std::size_t frame_size(const proto::EndpointId& sender, const Bytes& payload) {
  return encoded_size(Packet{sender, payload});
}

// Moves `key`'s node to its new weight, which allocates nothing.
template <class Key>
void reweigh(std::set<std::pair<std::size_t, Key>>& weights, const Key& key, std::size_t& weight,
             std::size_t new_weight) {
  // The entry is found by its old weight, so `weight` may change only after this.
  auto node = weights.extract({weight, key});
  weight = new_weight;
  node.value().first = new_weight;
  weights.insert(std::move(node));
}

// The entry after `last` in `map`, round the end, or the first.
template <class Map, class Key>
typename Map::iterator next_turn(Map& map, const std::optional<Key>& last) {
  // upper_bound does not need `last` to be in the map, so the turns go on from the same place
  // after its entry was removed.
  auto turn = last ? map.upper_bound(*last) : map.begin();
  return turn == map.end() ? map.begin() : turn;
}

}  // namespace

// Either it queues the packet or, out of memory, it throws and changes nothing.
void FairQueue::push(const IpAddress& network, const proto::EndpointId& sender, ByteView payload) {
  Bytes copy(payload.begin(), payload.end());
  const auto [found_network, network_added] = networks_.try_emplace(network);
  Network& group = found_network->second;
  Senders::iterator found_sender;
  bool sender_added = false;
  try {
    if (network_added) by_cost_.emplace(group.cost, network);
    std::tie(found_sender, sender_added) = group.senders.try_emplace(sender);
    if (sender_added) group.by_cost.emplace(0, sender);
    found_sender->second.payloads.push_back(std::move(copy));
  } catch (...) {
    // Only what this call added is undone. If the emplace into the set is what threw, erasing its
    // key finds nothing and does no harm.
    if (sender_added) {
      group.by_cost.erase({0, sender});
      group.senders.erase(found_sender);
    }
    if (network_added) {
      by_cost_.erase({group.cost, network});
      networks_.erase(found_network);
    }
    throw;
  }
  Sender& queue = found_sender->second;
  // The first packet of a new network, with 100 bytes, costs 1024 + 100 + 64 = 1188 here, and its
  // network's 512 brings cost_ up by 1700. A second one from the same sender adds 164.
  const std::size_t cost = (sender_added ? kSenderCost : 0) + payload.size() + kPacketCost;
  reweigh(group.by_cost, sender, queue.cost, queue.cost + cost);
  reweigh(by_cost_, network, group.cost, group.cost + cost);
  cost_ += (network_added ? kNetworkCost : 0) + cost;
  frame_bytes_ += frame_size(sender, queue.payloads.back());
}

// A flooding network's packets go first, whichever of its ids holds them.
void FairQueue::drop() {
  const auto network = networks_.find(std::prev(by_cost_.end())->second);
  Network& group = network->second;
  remove_oldest(network, group.senders.find(std::prev(group.by_cost.end())->second));
}

Bytes FairQueue::pop() {
  Bytes message;
  message.reserve(std::min(kLargestMessage, frame_bytes_ + encoded_size(Pong{})));
  if (std::exchange(pong_due_, false)) append_frame(message, Pong{});
  while (!networks_.empty()) {
    const auto network = next_turn(networks_, last_turn_);
    Network& group = network->second;
    const auto sender = next_turn(group.senders, group.last_turn);
    const Bytes& payload = sender->second.payloads.front();
    // A packet that does not fit stays queued, and the turns do not move, since they advance only
    // once a frame is appended.
    if (message.size() + frame_size(sender->first, payload) > kLargestMessage) break;
    append_frame(message, Packet{sender->first, payload});
    // Both turns are noted before remove_oldest, which may erase the sender and the network, and
    // `group` with it.
    last_turn_ = network->first;
    group.last_turn = sender->first;
    remove_oldest(network, sender);
  }
  return message;
}

// Allocates nothing, so it cannot fail.
void FairQueue::remove_oldest(Networks::iterator network, Senders::iterator sender) {
  Network& group = network->second;
  Sender& queue = sender->second;
  std::size_t freed = queue.payloads.front().size() + kPacketCost;
  frame_bytes_ -= frame_size(sender->first, queue.payloads.front());
  queue.payloads.pop_front();
  if (queue.payloads.empty()) {
    freed += kSenderCost;
    group.by_cost.erase({queue.cost, sender->first});
    group.senders.erase(sender);
  } else {
    reweigh(group.by_cost, sender->first, queue.cost, queue.cost - freed);
  }
  if (group.senders.empty()) {
    freed += kNetworkCost;
    // group.cost still holds the weight in the set, and `group` lives in the map's node, so the
    // set's entry goes first.
    by_cost_.erase({group.cost, network->first});
    networks_.erase(network);
  } else {
    reweigh(by_cost_, network->first, group.cost, group.cost - freed);
  }
  cost_ -= freed;
}

}  // namespace velmorak::relay
