#include <gnutls/abstract.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <utility>

#include "p2p/session_pair.h"
#include "p2p/tampering.h"

namespace velmorak::p2p {
namespace {

using test::SessionPair;
using test::test_key;

TlsIdentity own_key(std::uint8_t number) { return TlsIdentity::create(test_key(number)).value(); }

// Shows the public half of that key, and signs with another.
TlsIdentity borrowed_key(std::uint8_t number) {
  SecretKey thief = test_key(66);
  const_cast<proto::EndpointId&>(thief.id()) = test_key(number).id();
  return TlsIdentity::create(thief).value();
}

TlsIdentity no_key() {
  const TlsIdentity identity = own_key(66);
  gnutls_certificate_free_keys(identity.credentials());
  return identity;
}

// The id of the identity point, whose every signature is the identity point and then 0. Under that
// key such a signature holds for any text: it proves nothing.
constexpr proto::EndpointId kIdentityPoint{{1}};

int sign_anything(gnutls_privkey_t, gnutls_sign_algorithm_t, void*, unsigned, const gnutls_datum_t*,
                  gnutls_datum_t* signature) {
  constexpr unsigned kSize = sizeof(Signature);
  signature->data = static_cast<unsigned char*>(gnutls_calloc(1, kSize));
  signature->size = kSize;
  signature->data[0] = 1;
  return 0;
}

int describe_key(gnutls_privkey_t, unsigned flags, void*) {
  if (flags & GNUTLS_PRIVKEY_INFO_HAVE_SIGN_ALGO) {
    return GNUTLS_FLAGS_TO_SIGN_ALGO(flags) == GNUTLS_SIGN_EDDSA_ED25519;
  }
  if (flags & GNUTLS_PRIVKEY_INFO_SIGN_ALGO) return GNUTLS_SIGN_EDDSA_ED25519;
  if (flags & GNUTLS_PRIVKEY_INFO_PK_ALGO) return GNUTLS_PK_EDDSA_ED25519;
  if (flags & GNUTLS_PRIVKEY_INFO_PK_ALGO_BITS) return 256;
  return GNUTLS_E_INVALID_REQUEST;
}

// Shows that id, and signs as its holder would.
TlsIdentity identity_point_key() {
  const TlsIdentity identity = no_key();
  Bytes public_key = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
  append(public_key, kIdentityPoint.bytes);
  const gnutls_datum_t der{public_key.data(), static_cast<unsigned>(public_key.size())};
  gnutls_pcert_st certificate;
  gnutls_privkey_t signer = nullptr;
  EXPECT_EQ(gnutls_pcert_import_rawpk_raw(&certificate, &der, GNUTLS_X509_FMT_DER, 0, 0), 0);
  EXPECT_EQ(gnutls_privkey_init(&signer), 0);
  EXPECT_EQ(gnutls_privkey_import_ext4(signer, nullptr, sign_anything, nullptr, nullptr, nullptr,
                                       describe_key, 0),
            0);
  // The credentials own both from here.
  EXPECT_EQ(gnutls_certificate_set_key(identity.credentials(), nullptr, 0, &certificate, 1, signer),
            0);
  return identity;
}

TEST(QuicSession, NeitherSideIsEstablishedUnlessBothHaveProvedTheirKeys) {
  const struct {
    const char* name;
    TlsIdentity server;
    TlsIdentity client;
    bool established;
    proto::EndpointId dialed = test_key(1).id();
  } cases[] = {{"their own keys", own_key(1), own_key(2), true},
               {"another server", own_key(3), own_key(2), false},
               {"a server with a borrowed key", borrowed_key(1), own_key(2), false},
               {"a server without a key", no_key(), own_key(2), false},
               {"a server with a key of small order", identity_point_key(), own_key(2), false,
                kIdentityPoint},
               {"a client with a borrowed key", own_key(1), borrowed_key(2), false},
               {"a client without a key", own_key(1), no_key(), false},
               {"a client with a key of small order", own_key(1), identity_point_key(), false}};
  for (const auto& [name, server, client, established, dialed] : cases) {
    SCOPED_TRACE(name);
    SessionPair pair(server, client, dialed);
    pair.run_for(1s);
    for (const QuicSession* side : {pair.server.get(), pair.client.get()}) {
      EXPECT_EQ(side->established(), established);
      EXPECT_EQ(side->ending().has_value(), !established);
    }
  }
}

// This and the next abort the process when they are left to the libraries.
TEST(QuicSession, AHelloWithoutTransportParametersIsRefused) {
  const test::Tampering tampering([](std::span<std::uint8_t> frames) {
    // The extension's number and the high byte of its length.
    const auto extension = std::ranges::find_end(frames, Bytes{0, 0x39, 0});
    if (!extension.empty()) extension[0] = 0x7a;
  });
  SessionPair pair(own_key(1), own_key(2), test_key(1).id());
  pair.run_for(1s);
  EXPECT_EQ(pair.server->ending().value().code, NGTCP2_CRYPTO_ERROR | GNUTLS_A_MISSING_EXTENSION);
}

TEST(QuicSession, ATlsMessageAfterTheHandshakeEndsTheConnection) {
  for (const bool by_client : {true, false}) {
    SessionPair pair(own_key(1), own_key(2), test_key(1).id());
    pair.run_for(1s);
    QuicSession& sender = by_client ? *pair.client : *pair.server;
    QuicSession& receiver = by_client ? *pair.server : *pair.client;
    {
      // Only the sender's packet: the receiver's answer may be shorter than the frame.
      bool tampered = false;
      const test::Tampering tampering([&](std::span<std::uint8_t> frames) {
        if (std::exchange(tampered, true)) return;
        constexpr std::uint8_t kCryptoFrameWithKeyUpdate[] = {6, 0, 5, 24, 0, 0, 1, 0};
        std::ranges::copy(kCryptoFrameWithKeyUpdate, frames.begin());
      });
      sender.outgoing_datagrams().push(Bytes(100));
      pair.pass(sender, receiver);
    }
    EXPECT_EQ(receiver.ending().value().code, NGTCP2_CRYPTO_ERROR | GNUTLS_A_UNEXPECTED_MESSAGE);
  }
}

// The server's first short packet goes out with its half of the handshake, before it could know
// that the handshake is done.
TEST(QuicSession, AServerThatCallsTheHandshakeDoneTooEarlyIsRefused) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    int packet = 0;
    const test::Tampering tampering([&](std::span<std::uint8_t> frames) {
      if (packet++ != 3) return;
      constexpr std::uint8_t kHandshakeDone = 0x1e;
      std::ranges::fill(frames, 0);
      frames.front() = kHandshakeDone;
    });
    SessionPair pair(own_key(1), own_key(2), test_key(1).id());
    pair.run_for(1s);
    EXPECT_FALSE(pair.client->established());
    EXPECT_EQ(pair.client->ending().value().kind, ConnectionError::Kind::Transport);
  }
}

TEST(QuicSession, ItOutlastsALongPromptInSilenceAndNoticesADeadPeer) {
  SessionPair pair(own_key(1), own_key(2), test_key(1).id());
  pair.run_for(70s);
  EXPECT_FALSE(pair.server->ending() || pair.client->ending());

  pair.joined = false;
  pair.run_for(36s);
  EXPECT_EQ(pair.server->ending().value().kind, ConnectionError::Kind::TimedOut);
  EXPECT_EQ(pair.client->ending().value().kind, ConnectionError::Kind::TimedOut);
}

// This fails when a version of ngtcp2 lets its own congestion window back in.
TEST(QuicSession, AKeyFrameWaitsForNoAcknowledgementButASilentPathStopsTheNext) {
  SessionPair pair(own_key(1), own_key(2), test_key(1).id());
  pair.run_for(20s);
  pair.joined = false;
  DatagramQueue& queue = pair.server->outgoing_datagrams();
  for (int frame = 0; frame < 10; ++frame) {
    for (int i = 0; i < 182; ++i) queue.push(Bytes(1100));
    pair.run_for(40ms);
    if (frame == 0) {
      EXPECT_TRUE(queue.empty());
    }
  }
  EXPECT_FALSE(queue.empty());
}

// Carries the server's packets through a router that sends `bytes_per_second` and queues the rest,
// as a slow link behind a fast one does. The other way is free.
void run_through_slow_link(SessionPair& pair, Duration duration, double bytes_per_second) {
  std::deque<std::pair<Instant, Bytes>> queued;
  Instant link_free_at = pair.now;
  for (const Instant end = pair.now + duration; pair.now < end;) {
    bool busy = pair.pass(*pair.client, *pair.server);
    pair.server->on_expiry(pair.now);
    PacketBuffer buffer;
    if (const ByteView packet = pair.server->write(buffer, pair.now); !packet.empty()) {
      link_free_at = std::max(link_free_at, pair.now) +
                     duration_cast<Duration>(std::chrono::duration<double>(
                         static_cast<double>(packet.size()) / bytes_per_second));
      queued.emplace_back(link_free_at, Bytes(packet.begin(), packet.end()));
      busy = true;
    }
    for (; !queued.empty() && queued.front().first <= pair.now; queued.pop_front()) {
      pair.client->receive(queued.front().second, pair.now);
      busy = true;
    }
    if (busy) {
      pair.now += 10us;
      continue;
    }
    Instant next = std::min({pair.server->expiry(), pair.client->expiry(), end});
    if (!queued.empty()) next = std::min(next, queued.front().first);
    pair.now = std::max(pair.now + 10us, next);
  }
}

// A bitrate controller that was told of the queue after a key frame long after it had gone would
// keep the rate at its floor while the screen waited for the next frame.
TEST(QuicSession, TheRoundTripOfADrainedPathHasNoQueueInIt) {
  SessionPair pair(own_key(1), own_key(2), test_key(1).id());
  constexpr double kFiveMegabits = 5e6 / 8;
  run_through_slow_link(pair, 2s, kFiveMegabits);
  const Duration idle = pair.server->rtt();
  EXPECT_LT(idle, 10ms);

  // A key frame of 200 kB spends a third of a second in the router's queue.
  DatagramQueue& queue = pair.server->outgoing_datagrams();
  for (int i = 0; i < 182; ++i) queue.push(Bytes(1100));
  run_through_slow_link(pair, 150ms, kFiveMegabits);
  EXPECT_GT(pair.server->rtt(), idle + 50ms);

  run_through_slow_link(pair, 1s, kFiveMegabits);
  EXPECT_TRUE(queue.empty());
  EXPECT_LT(pair.server->rtt(), idle + 5ms);
}

// Carries the server's packets to the client in sends of up to two, the way a connection batches
// them, through a network that loses one send in a hundred, whole. The other way is free.
void run_through_lossy_network(SessionPair& pair, Duration duration, std::mt19937& random) {
  std::vector<Bytes> send;
  const auto deliver = [&] {
    if (!std::bernoulli_distribution(0.01)(random)) {
      for (const Bytes& packet : send) pair.client->receive(packet, pair.now);
    }
    send.clear();
  };
  for (const Instant end = pair.now + duration; pair.now < end;) {
    const bool answered = pair.pass(*pair.client, *pair.server);
    pair.server->on_expiry(pair.now);
    PacketBuffer buffer;
    const ByteView packet = pair.server->write(buffer, pair.now);
    if (!packet.empty()) {
      send.emplace_back(packet.begin(), packet.end());
      if (pair.server->copy_follows() || send.size() == 2) deliver();
    } else if (!send.empty()) {
      deliver();
    }
    if (answered || !packet.empty()) {
      pair.now += 10us;
    } else {
      pair.now =
          std::max(pair.now + 10us, std::min({pair.server->expiry(), pair.client->expiry(), end}));
    }
  }
  if (!send.empty()) deliver();
}

// Sends a frame of numbered datagrams a sixtieth of a second and returns the numbers that arrived.
std::set<std::uint32_t> stream_frames(SessionPair& pair, int frames, std::mt19937& random) {
  std::uint32_t number = 0;
  std::set<std::uint32_t> arrived;
  for (int frame = 0; frame < frames; ++frame) {
    for (int i = 0; i < 10; ++i) {
      Bytes datagram(1100);
      std::memcpy(datagram.data(), &number, sizeof number);
      pair.server->outgoing_datagrams().push(std::move(datagram));
      ++number;
    }
    run_through_lossy_network(pair, 16ms, random);
    for (DatagramQueue& queue = pair.client->incoming_datagrams(); !queue.empty();) {
      std::uint32_t received = 0;
      std::memcpy(&received, queue.pop().data(), sizeof received);
      arrived.insert(received);
    }
  }
  return arrived;
}

TEST(QuicSession, OnALossyPathEachDatagramGoesTwiceAndInTwoSends) {
  SessionPair pair(own_key(1), own_key(2), test_key(1).id());
  std::mt19937 random;
  pair.run_for(1s);
  stream_frames(pair, 120, random);

  constexpr int kFrames = 600;
  EXPECT_EQ(stream_frames(pair, kFrames, random).size(), kFrames * 10);
}

TEST(Doorkeeper, ARetryTokenHoldsOnlyBrieflyAndForTheAddressThatItWasSentTo) {
  const Instant now{1h};
  const SocketAddress home = *SocketAddress::parse("192.0.2.1:4000");
  const Doorkeeper doorkeeper;
  const auto client = QuicSession::dial(own_key(2), {}, {}, test::kTestAlpn, now).value();
  PacketBuffer buffer;
  const auto first = doorkeeper.read(home, client->write(buffer, now), now);
  client->receive(doorkeeper.retry(first.value(), now).value(), now);
  const ByteView second = client->write(buffer, now);

  using enum FirstPacket::Token;
  EXPECT_EQ(doorkeeper.read(home, second, now + 1s)->token, Valid);
  EXPECT_EQ(doorkeeper.read(home, second, now + 11s)->token, Invalid);
  EXPECT_EQ(doorkeeper.read(*SocketAddress::parse("192.0.2.2:4000"), second, now)->token, Invalid);
  EXPECT_EQ(doorkeeper.read(RelayedAddress{}, second, now)->token, Invalid);
  EXPECT_EQ(Doorkeeper().read(home, second, now)->token, Invalid);
  // An answer to less than a full packet could be used to amplify an attack.
  EXPECT_FALSE(doorkeeper.read(home, second.first(1199), now));
}

}  // namespace
}  // namespace velmorak::p2p
