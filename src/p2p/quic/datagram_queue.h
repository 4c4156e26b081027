#pragma once

#include <algorithm>
#include <deque>

#include "base/bytes.h"

namespace velmorak::p2p {

// Datagrams in the order of their arrival, up to a number of bytes.
class DatagramQueue {
 public:
  explicit DatagramQueue(std::size_t capacity) : capacity_(capacity) {}

  [[nodiscard]] bool empty() const { return datagrams_.empty(); }
  [[nodiscard]] std::size_t bytes() const { return used_; }
  [[nodiscard]] std::size_t space() const { return capacity_ - std::min(used_, capacity_); }
  [[nodiscard]] bool has_room_for(std::size_t size) const {
    return empty() || cost(size) <= space();
  }
  [[nodiscard]] const Bytes& front() const { return datagrams_.front(); }

  // The oldest give way when there is no room.
  void push(Bytes datagram) {
    while (!has_room_for(datagram.size())) pop();
    used_ += cost(datagram.size());
    datagrams_.push_back(std::move(datagram));
  }

  Bytes pop() {
    Bytes datagram = std::move(datagrams_.front());
    datagrams_.pop_front();
    used_ -= cost(datagram.size());
    return datagram;
  }

 private:
  // Even an empty datagram takes memory.
  static std::size_t cost(std::size_t size) { return std::max(size, sizeof(Bytes)); }

  std::size_t capacity_;
  std::size_t used_ = 0;
  std::deque<Bytes> datagrams_;
};

}  // namespace velmorak::p2p
