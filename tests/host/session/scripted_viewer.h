#pragma once

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "p2p/endpoint.h"
#include "proto/parser.h"

namespace velmorak::host {

// A peer on real QUIC that says whatever a test tells it to, in any order, and reads only when it
// is asked to. Every call blocks the test's thread, for a limited time.
class ScriptedViewer {
 public:
  using Script = std::vector<proto::Message>;

  // It comes from 127.0.0.`machine`.
  explicit ScriptedViewer(std::uint8_t machine = 1, p2p::TransportConfig transport = {});
  explicit ScriptedViewer(p2p::EndpointOptions options);
  ~ScriptedViewer();

  const proto::EndpointId& id() const { return secret_key_.id(); }
  const p2p::SecretKey& secret_key() const { return secret_key_; }

  // Makes a new connection in place of the last. The host sees no stream until something is sent.
  [[nodiscard]] bool dial(const proto::EndpointAddr& host);
  // Throws when the handshake fails.
  void connect(const proto::EndpointAddr& host, const Script& script);
  void send(const Script& script);
  void send_bytes(ByteView bytes);
  void leave(std::uint64_t code = 0);

  // Throws when the next message is of another type, or none comes.
  template <class Type>
  Type expect() {
    const std::optional<proto::Message> message = receive();
    if (message && std::holds_alternative<Type>(*message)) return std::get<Type>(*message);
    throw std::runtime_error("unexpected: " + (message ? describe(*message) : ending()));
  }
  // Returns once the host has served everything that was sent so far.
  void ping();
  proto::VideoFrame next_frame();

  // Waits for the connection to end, and tells the unread messages and the code with which the
  // host closed it: "Hello DisplayList closed 0".
  std::string ending();

 private:
  std::optional<proto::Message> receive();

  template <class MakeTask>
  auto run(MakeTask make_task);

  p2p::SecretKey secret_key_;
  Runtime runtime_{"scripted viewer"};
  std::optional<p2p::Endpoint> endpoint_;
  std::optional<p2p::Connection> connection_;
  std::optional<p2p::BiStream> stream_;
  proto::FrameParser parser_;
  std::deque<proto::Message> unread_;
};

inline proto::Message hello(std::string name = "Laptop", std::uint16_t version = 14) {
  return proto::Hello{{}, std::move(name), version, proto::Role::Client};
}

}  // namespace velmorak::host
