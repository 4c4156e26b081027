/*
 * Lets a test's thread drive a relay client that is built, used and destroyed on a runtime's
 * thread. The client's callbacks put what they are told into channels, and the waits on the test's
 * side take one item at a time from them. Sending is an attempt on the client's thread, repeated
 * after each report of room until it succeeds.
 */
#include "support/relay_user.h"

#include <stdexcept>

#include "os/random.h"
#include "support/wait.h"

namespace velmorak::test {
namespace {

template <class T>
T next(Receiver<T>& receiver, const char* what) {
  auto item = receiver.receive_blocking_until(Clock::now() + kPatience);
  if (!item) throw std::runtime_error(fmt::format("the relay client reported no {}", what));
  return *std::move(item);
}

}  // namespace

p2p::SecretKey new_secret_key() { return p2p::SecretKey(os::random_bytes<32>()); }

RelayUser::RelayUser(p2p::RelayClient::Options options) : id_(options.secret_key.id()) {
  const p2p::RelayClient::Callbacks callbacks{
      .on_packet =
          [this](const proto::EndpointId& sender, ByteView packet) {
            packets_.first.try_send({sender, std::string(text_of(packet))});
          },
      .on_status = [this](bool connected) { statuses_.first.try_send(connected); },
      .on_room = [this] { room_.first.try_send(true); }};
  runtime_.call([&] { client_.emplace(std::move(options), callbacks); });
}

RelayUser::~RelayUser() {
  // The client is destroyed on its own thread, while the channels that its callbacks write to
  // still exist.
  runtime_.call([this] { client_.reset(); });
}

bool RelayUser::next_status() { return next(statuses_.second, "status"); }

RelayUser::Received RelayUser::next_packet() { return next(packets_.second, "packet"); }

void RelayUser::send(const proto::EndpointId& receiver, std::string_view packet) {
  // Room is checked and used within one call on the client's thread. An outdated report of room
  // costs no more than another attempt.
  const auto try_send = [&](p2p::RelayClient& client) {
    if (!client.has_room()) return false;
    client.send(receiver, bytes_of(packet));
    return true;
  };
  while (!with_client(try_send)) next(room_.second, "room");
}

}  // namespace velmorak::test
