#pragma once

#include "base/channel.h"
#include "p2p/relay/relay_client.h"
#include "support/test_relay.h"

namespace velmorak::test {

p2p::SecretKey new_secret_key();

// A RelayClient on a thread of its own, for a test's thread to drive. The waits throw when the
// test's patience is at its end.
class RelayUser {
 public:
  struct Received {
    proto::EndpointId sender;
    std::string packet;

    bool operator==(const Received&) const = default;
  };

  explicit RelayUser(p2p::RelayClient::Options options);
  explicit RelayUser(const TestRelay& relay, const p2p::SecretKey& key = new_secret_key())
      : RelayUser({relay.url(), key, relay.authority_pem()}) {}
  ~RelayUser();

  const proto::EndpointId& id() const { return id_; }

  // What the client reports next: whether it is connected.
  bool next_status();
  Received next_packet();

  // Waits for room first.
  void send(const proto::EndpointId& receiver, std::string_view packet);

  // Runs `function` with the client, on the client's thread.
  auto with_client(auto function) {
    return runtime_.call([&] { return function(*client_); });
  }

 private:
  proto::EndpointId id_;
  std::pair<Sender<bool>, Receiver<bool>> statuses_ = channel<bool>();
  std::pair<Sender<Received>, Receiver<Received>> packets_ = channel<Received>();
  std::pair<Sender<bool>, Receiver<bool>> room_ = channel<bool>(1);
  Runtime runtime_;
  std::optional<p2p::RelayClient> client_;
};

}  // namespace velmorak::test
