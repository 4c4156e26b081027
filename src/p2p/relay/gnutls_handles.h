/*
 * Gives GnuTLS handles owners that free them, and passes byte views to GnuTLS without copying.
 */
#pragma once

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <memory>
#include <type_traits>

#include "base/bytes.h"

namespace velmorak::p2p::relay {

// The free function is part of the type, so the owner stores no pointer to it and cannot be given
// the wrong one.
template <class Handle, auto kFree>
using GnutlsHandle =
    std::unique_ptr<std::remove_pointer_t<Handle>, std::integral_constant<decltype(kFree), kFree>>;

using X509Certificate = GnutlsHandle<gnutls_x509_crt_t, gnutls_x509_crt_deinit>;

// GnuTLS only reads through the pointer.
inline gnutls_datum_t datum_of(ByteView bytes) {
  return {const_cast<std::uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}

// Empty when `encoded` does not start with a certificate.
inline X509Certificate import_certificate(ByteView encoded, gnutls_x509_crt_fmt_t format) {
  gnutls_x509_crt_t raw = nullptr;
  if (gnutls_x509_crt_init(&raw) < 0) return nullptr;
  // Taking ownership before the import means that a failed import frees the handle too.
  X509Certificate certificate(raw);
  const gnutls_datum_t datum = datum_of(encoded);
  if (gnutls_x509_crt_import(raw, &datum, format) < 0) return nullptr;
  return certificate;
}

}  // namespace velmorak::p2p::relay
