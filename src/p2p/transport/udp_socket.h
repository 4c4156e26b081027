#pragma once

#include <functional>
#include <memory>

#include "base/bytes.h"
#include "base/ip_address.h"
#include "base/result.h"

namespace velmorak::p2p {

// A bound UDP socket that sends in batches and keeps what the system cannot take yet. It belongs to
// the thread of the Runtime on which it was bound.
class UdpSocket {
 public:
  // Called from the event loop, and never once the socket is gone.
  struct Callbacks {
    std::function<void(const SocketAddress& source, ByteView packet)> on_packet;
    // `has_room` was false and is true again.
    std::function<void()> on_room;
  };

  static Result<UdpSocket> bind(const SocketAddress& address, Callbacks callbacks);

  [[nodiscard]] const SocketAddress& local_address() const;

  // The packet may wait for others until `flush`. One that the network refuses is lost silently.
  void send(const SocketAddress& destination, ByteView packet);
  void flush();
  [[nodiscard]] bool has_room() const;

 private:
  class State;

  explicit UdpSocket(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace velmorak::p2p
