/*
 * Derives the two SHA-256 values that pairing compares: a commitment to the viewer's id and nonce,
 * and a short code over both ids and both nonces. Both sides must pass the arguments in the same
 * viewer and host order to get the same code.
 */
#include "proto/pairing_code.h"

#include <nettle/sha2.h>

#include <initializer_list>

namespace velmorak::proto {
namespace {

using Digest = std::array<std::uint8_t, SHA256_DIGEST_SIZE>;

// The label keeps a hash made for one purpose from being taken for any other.
Digest labelled_hash(std::string_view label, std::initializer_list<ByteView> values) {
  Bytes input = to_bytes(bytes_of(label));
  // The values after this zero are joined without lengths, so one of variable size could blur into
  // its neighbour.
  input.push_back(0);
  for (const ByteView value : values) append(input, value);

  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, input.size(), input.data());
  Digest digest;
  sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

}  // namespace

Commitment pair_commitment(const EndpointId& viewer, const Nonce& viewer_nonce) {
  return labelled_hash("velmorak-pair-commit1", {viewer.bytes, viewer_nonce});
}

std::string pair_code(const EndpointId& viewer, const EndpointId& host, const Nonce& viewer_nonce,
                      const Nonce& host_nonce) {
  const Digest digest =
      labelled_hash("velmorak-pair-code1", {viewer.bytes, host.bytes, viewer_nonce, host_nonce});
  std::uint64_t number = 0;
  // Big-endian, so the code doesn't depend on the machine. A remainder of 42 is shown as "000042".
  for (const std::uint8_t byte : ByteView(digest).first(8)) number = number << 8 | byte;
  return fmt::format("{:06}", number % 1'000'000);
}

}  // namespace velmorak::proto
