#include "p2p/tampering.h"

#include <ngtcp2/ngtcp2_crypto.h>

#include <vector>

namespace velmorak::test {
namespace {

thread_local const Tampering::Change* current_change = nullptr;

}  // namespace

Tampering::Tampering(Change change) : change_(std::move(change)) { current_change = &change_; }

Tampering::~Tampering() { current_change = nullptr; }

// The linker's --wrap puts the second in the place of ngtcp2's own, which it names as the first.
extern "C" decltype(ngtcp2_crypto_encrypt_cb) __real_ngtcp2_crypto_encrypt_cb;

extern "C" int __wrap_ngtcp2_crypto_encrypt_cb(std::uint8_t* sealed, const ngtcp2_crypto_aead* aead,
                                               const ngtcp2_crypto_aead_ctx* key,
                                               const std::uint8_t* plain, std::size_t size,
                                               const std::uint8_t* nonce, std::size_t nonce_size,
                                               const std::uint8_t* header,
                                               std::size_t header_size) {
  std::vector<std::uint8_t> frames(plain, plain + size);
  // A retry is signed by encrypting nothing.
  if (current_change && size > 0) (*current_change)(frames);
  return __real_ngtcp2_crypto_encrypt_cb(sealed, aead, key, size > 0 ? frames.data() : plain, size,
                                         nonce, nonce_size, header, header_size);
}

}  // namespace velmorak::test
