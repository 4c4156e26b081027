/*
 * Seals path messages with ChaCha20-Poly1305 and opens them again. Both directions share one setup
 * step, which takes the nonce from the counter in the header and authenticates the whole header.
 * Opening checks the digest, then the counter against a window of recent ones, and decodes last.
 */
#include "p2p/path/cipher.h"

#include <nettle/chacha-poly1305.h>
#include <nettle/memops.h>

#include <algorithm>

namespace velmorak::p2p {

namespace {

constexpr std::size_t kCounterSize = 8;
constexpr std::size_t kHeaderSize = 1 + sizeof(ConnectionTag) + kCounterSize;
constexpr std::size_t kDigestSize = CHACHA_POLY1305_DIGEST_SIZE;

chacha_poly1305_ctx start(const PathCipher::Key& key, ByteView header) {
  // Four zero bytes, then the counter. A nonce must not repeat under one key, so every packet
  // needs a new counter.
  std::array<std::uint8_t, CHACHA_POLY1305_NONCE_SIZE> nonce{};
  std::ranges::copy(header.last(kCounterSize), nonce.end() - kCounterSize);
  chacha_poly1305_ctx context;
  chacha_poly1305_set_key(&context, key.data());
  chacha_poly1305_set_nonce(&context, nonce.data());
  chacha_poly1305_update(&context, header.size(), header.data());
  return context;
}

}  // namespace

Bytes PathCipher::seal(const ConnectionTag& receiver, const PathMessage& message) {
  Bytes packet{0};
  append(packet, receiver);
  ++sent_;
  for (int shift = 56; shift >= 0; shift -= 8) {
    packet.push_back(static_cast<std::uint8_t>(sent_ >> shift));
  }

  // The packet must still be the bare header here, as the nonce comes from its last eight bytes.
  chacha_poly1305_ctx context = start(send_key_, packet);
  const Bytes plain = encode_path_message(message);
  packet.resize(kHeaderSize + plain.size() + kDigestSize);
  chacha_poly1305_encrypt(&context, plain.size(), &packet[kHeaderSize], plain.data());
  chacha_poly1305_digest(&context, kDigestSize, &packet[kHeaderSize + plain.size()]);
  return packet;
}

std::optional<PathMessage> PathCipher::open(ByteView packet) {
  // A message has at least its type byte, so the shortest packet that passes has 34 bytes: 17 + 1
  // + 16.
  if (packet.size() <= kHeaderSize + kDigestSize) return std::nullopt;
  const ByteView header = packet.first(kHeaderSize);

  chacha_poly1305_ctx context = start(receive_key_, header);
  Bytes plain(packet.size() - kHeaderSize - kDigestSize);
  chacha_poly1305_decrypt(&context, plain.size(), plain.data(), &packet[kHeaderSize]);
  std::array<std::uint8_t, kDigestSize> digest;
  chacha_poly1305_digest(&context, digest.size(), digest.data());
  // This comes before the counter is looked at, or a forged packet with a huge counter could push
  // the window past the genuine ones.
  if (!memeql_sec(digest.data(), packet.last(kDigestSize).data(), kDigestSize)) return std::nullopt;

  std::uint64_t counter = 0;
  for (const std::uint8_t byte : header.last(kCounterSize)) counter = counter << 8 | byte;
  if (!is_first_sight(counter)) return std::nullopt;
  return decode_path_message(plain);
}

bool PathCipher::is_first_sight(std::uint64_t counter) {
  if (counter > highest_received_) {
    // After 10, counter 13 shifts by 3: bit 3 now stands for 10 and bit 0 for 13. A late 11 has
    // age 2 and still passes once. A jump of 256 or more clears the window.
    received_ <<= counter - highest_received_;
    highest_received_ = counter;
  }
  const std::uint64_t age = highest_received_ - counter;
  if (age >= received_.size() || received_[age]) return false;
  received_[age] = true;
  return true;
}

}  // namespace velmorak::p2p
