/*
 * Makes X.509 certificates with GnuTLS: one that signs itself, for the authority, and those that
 * the authority issues. Both kinds start as a draft with a fresh key, then get their extensions,
 * and are signed last because the signature covers all that was set before. The authority keeps
 * its own certificate and key as PEM text and reads them back whenever it issues. A GnuTLS error
 * becomes an exception.
 */
#include "support/test_authority.h"

#include <gnutls/crypto.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <span>
#include <stdexcept>

#include "base/ip_address.h"
#include "os/random.h"
#include "p2p/relay/gnutls_handles.h"

namespace velmorak::test {
namespace {

using namespace p2p::relay;
using namespace std::chrono_literals;
using PrivateKey = GnutlsHandle<gnutls_x509_privkey_t, gnutls_x509_privkey_deinit>;

void check(int status) {
  if (status < 0) throw std::runtime_error(gnutls_strerror(status));
}

PrivateKey empty_key() {
  gnutls_x509_privkey_t raw = nullptr;
  check(gnutls_x509_privkey_init(&raw));
  return PrivateKey(raw);
}

template <class Handle>
std::string pem_of(Handle* handle, int (*write)(Handle*, gnutls_x509_crt_fmt_t, void*, size_t*)) {
  std::string pem(4096, '\0');
  // The size goes in as the capacity and comes back as the length of the text. A text that does
  // not fit in 4096 bytes makes the writer fail, so none is cut short.
  std::size_t size = pem.size();
  check(write(handle, GNUTLS_X509_FMT_PEM, pem.data(), &size));
  pem.resize(size);
  return pem;
}

// Wine's chain engine refuses an ECDSA signature whose r or s is shorter than the curve, as one
// signature in 128 is.
bool has_full_length_signature(gnutls_x509_crt_t certificate) {
  std::array<unsigned char, 128> signature;
  std::size_t size = signature.size();
  check(
      gnutls_x509_crt_get_signature(certificate, reinterpret_cast<char*>(signature.data()), &size));
  const gnutls_datum_t value{signature.data(), static_cast<unsigned>(size)};
  gnutls_datum_t r{}, s{};
  check(gnutls_decode_rs_value(&value, &r, &s));
  // DER puts a zero in front of a number whose top bit is set.
  const auto is_full = [](const gnutls_datum_t& number) {
    const std::span digits(number.data, number.size);
    const auto first = std::ranges::find_if(digits, [](unsigned char digit) { return digit != 0; });
    // Counts from the first byte that is not zero: a zero followed by 0x80 and 31 more bytes gives
    // 32 and passes, while a number of 31 bytes fails.
    return digits.end() - first == 32;
  };
  const bool full = is_full(r) && is_full(s);
  // The decoder allocated both numbers, and they are the caller's to free.
  gnutls_free(r.data);
  gnutls_free(s.data);
  return full;
}

// A new key, and a certificate for it that only needs its purpose and a signature.
struct Draft {
  explicit Draft(std::chrono::seconds lifetime) {
    // A curve that every chain engine knows.
    check(gnutls_x509_privkey_generate(key.get(), GNUTLS_PK_ECDSA,
                                       GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0));
    gnutls_x509_crt_t raw = nullptr;
    check(gnutls_x509_crt_init(&raw));
    certificate.reset(raw);

    auto serial = os::random_bytes<8>();
    // A fixed first byte keeps the serial positive and above zero, whatever the seven random bytes
    // are. The name contains the serial too, so two authorities do not share a subject.
    serial[0] = 1;
    const std::string name = "CN=Test " + to_hex(serial);
    const std::time_t now = std::time(nullptr);
    check(gnutls_x509_crt_set_version(raw, 3));
    check(gnutls_x509_crt_set_serial(raw, serial.data(), serial.size()));
    check(gnutls_x509_crt_set_dn(raw, name.c_str(), nullptr));
    // 48h / 1s is the plain number 172800. Starting two days back lets a lifetime of -1h still
    // give a period that begins before it ends.
    check(gnutls_x509_crt_set_activation_time(raw, now - 48h / 1s));
    check(gnutls_x509_crt_set_expiration_time(raw, now + lifetime.count()));
    check(gnutls_x509_crt_set_key(raw, key.get()));
  }

  TestCertificate signed_by(const X509Certificate& issuer, const PrivateKey& issuer_key) const {
    // ECDSA uses a new random number for each signature, so signing the same draft again gives
    // another r and s.
    do {
      check(gnutls_x509_crt_sign2(certificate.get(), issuer.get(), issuer_key.get(),
                                  GNUTLS_DIG_SHA256, 0));
    } while (!has_full_length_signature(certificate.get()));
    return {pem_of(certificate.get(), gnutls_x509_crt_export),
            pem_of(key.get(), gnutls_x509_privkey_export)};
  }

  PrivateKey key = empty_key();
  X509Certificate certificate;
};

}  // namespace

TestAuthority::TestAuthority() {
  const Draft draft(48h);
  // The 1 marks an authority, and the -1 sets no limit on the length of the chain below it.
  check(gnutls_x509_crt_set_basic_constraints(draft.certificate.get(), 1, -1));
  check(gnutls_x509_crt_set_key_usage(draft.certificate.get(), GNUTLS_KEY_KEY_CERT_SIGN));
  own_ = draft.signed_by(draft.certificate, draft.key);
}

TestCertificate TestAuthority::issue(const CertificateRequest& request) const {
  const Draft draft(request.lifetime);
  for (const std::string& name : request.names) {
    const auto address = IpAddress::parse(name);
    const ByteView value = address ? address->bytes() : bytes_of(name);
    check(gnutls_x509_crt_set_subject_alt_name(
        draft.certificate.get(), address ? GNUTLS_SAN_IPADDRESS : GNUTLS_SAN_DNSNAME, value.data(),
        static_cast<unsigned>(value.size()), GNUTLS_FSAN_APPEND));
  }
  check(gnutls_x509_crt_set_key_purpose_oid(
      draft.certificate.get(),
      request.for_server ? GNUTLS_KP_TLS_WWW_SERVER : GNUTLS_KP_TLS_WWW_CLIENT, 0));

  const PrivateKey own_key = empty_key();
  const gnutls_datum_t own_key_pem = datum_of(bytes_of(own_.key_pem));
  check(gnutls_x509_privkey_import(own_key.get(), &own_key_pem, GNUTLS_X509_FMT_PEM));
  return draft.signed_by(import_certificate(bytes_of(pem()), GNUTLS_X509_FMT_PEM), own_key);
}

}  // namespace velmorak::test
