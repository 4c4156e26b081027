#pragma once

#include <gnutls/crypto.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>

namespace velmorak::p2p {

// GnuTLS seeds its generator when it is loaded, so a failure here leaves nothing safe to do.
inline void fill_random(std::span<std::uint8_t> bytes) {
  if (gnutls_rnd(GNUTLS_RND_RANDOM, bytes.data(), bytes.size()) != 0) std::abort();
}

template <class T>
requires std::has_unique_object_representations_v<T> T random_value() {
  T value;
  fill_random({reinterpret_cast<std::uint8_t*>(&value), sizeof value});
  return value;
}

}  // namespace velmorak::p2p
