#include "p2p/secret_key.h"

#include <nettle/eddsa.h>

namespace velmorak::p2p {

SecretKey::SecretKey(const Seed& seed) : seed_(seed) {
  ed25519_sha512_public_key(id_.bytes.data(), seed_.data());
}

Signature SecretKey::sign(ByteView message) const {
  Signature signature;
  ed25519_sha512_sign(id_.bytes.data(), seed_.data(), message.size(), message.data(),
                      signature.data());
  return signature;
}

bool verify(const proto::EndpointId& signer, ByteView message, const Signature& signature) {
  // Nettle takes these keys too, under which some signatures hold for any message.
  if (!signer.is_provable()) return false;
  return ed25519_sha512_verify(signer.bytes.data(), message.size(), message.data(),
                               signature.data()) != 0;
}

}  // namespace velmorak::p2p
