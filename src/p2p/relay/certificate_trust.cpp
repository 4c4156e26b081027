/*
 * Decides whether a server's certificate chain is good for a host. verify_server() checks the name
 * first, then looks for an authority in the given PEM text and, failing that, among the system's.
 * verify_with_list() does the chain check itself, and its callback supplies the authorities.
 * Failures are worded to follow a mention of the certificate, as in "it has expired".
 */
#include "p2p/relay/certificate_trust.h"

#include "base/text.h"
#include "p2p/relay/trust_list.h"

namespace velmorak::p2p::relay {
namespace {

// The 1 also frees the authorities that were added to the list, not just the list.
void free_trust_list(gnutls_x509_trust_list_t list) { gnutls_x509_trust_list_deinit(list, 1); }

// Several bits can be set at once and the first match wins: a chain that is both expired and from
// an unknown authority is reported as untrusted.
std::string describe_verdict(unsigned verdict) {
  if (verdict & GNUTLS_CERT_SIGNER_NOT_FOUND) return "its authority is not trusted";
  if (verdict & GNUTLS_CERT_EXPIRED) return "it has expired";
  if (verdict & GNUTLS_CERT_NOT_ACTIVATED) return "it is not valid yet";
  if (verdict & GNUTLS_CERT_PURPOSE_MISMATCH) return "it is not meant for a server";
  return fmt::format("its chain is invalid (status {:#x})", verdict);
}

// Only the first certificate is the server's own, so only it must carry the name.
// verify_with_list() does not look at names at all.
Result<> verify_name(const CertificateChain& chain, const std::string& host) {
  if (chain.empty()) return fail("there is none");
  const X509Certificate own = import_certificate(chain.front(), GNUTLS_X509_FMT_DER);
  if (!own) return fail("it cannot be read");
  if (!gnutls_x509_crt_check_hostname(own.get(), host.c_str()))
    return fail("it is not for {}", host);
  return {};
}

Result<> verify_with_authority(const CertificateChain& chain, std::string_view authority_pem) {
  const gnutls_datum_t pem = datum_of(bytes_of(authority_pem));
  return verify_with_list(chain, [&pem](gnutls_x509_trust_list_t list) {
    return gnutls_x509_trust_list_add_trust_mem(list, &pem, nullptr, GNUTLS_X509_FMT_PEM, 0, 0);
  });
}

}  // namespace

CertificateChain peer_chain(gnutls_session_t session) {
  unsigned count = 0;
  const gnutls_datum_t* certificates = gnutls_certificate_get_peers(session, &count);
  CertificateChain chain;
  // Without certificates the span is empty and so is the chain, which verify_name() then refuses.
  // The bytes are copied because the session owns the originals.
  for (const gnutls_datum_t& der : std::span(certificates, certificates ? count : 0)) {
    chain.emplace_back(der.data, der.data + der.size);
  }
  return chain;
}

Result<> verify_with_list(const CertificateChain& chain,
                          const std::function<int(gnutls_x509_trust_list_t)>& add_authorities) {
  gnutls_x509_trust_list_t list = nullptr;
  if (gnutls_x509_trust_list_init(&list, 0) < 0) return fail("out of memory");
  const GnutlsHandle<gnutls_x509_trust_list_t, free_trust_list> list_owner(list);
  // The callback returns how many authorities it added, or a negative error. Zero fails as well,
  // since nothing could then be trusted.
  if (add_authorities(list) <= 0) return fail("the list of authorities cannot be read");

  // GnuTLS wants a plain array of handles, while `owners` frees them on every way out. Its growth
  // moves the owners but leaves the handles valid.
  std::vector<X509Certificate> owners;
  std::vector<gnutls_x509_crt_t> certificates;
  for (const Bytes& der : chain) {
    certificates.push_back(owners.emplace_back(import_certificate(der, GNUTLS_X509_FMT_DER)).get());
    if (!certificates.back()) return fail("it cannot be read");
  }

  std::string server_purpose = GNUTLS_KP_TLS_WWW_SERVER;
  // A size of 0 tells GnuTLS that the purpose is a null-terminated string.
  gnutls_typed_vdata_st purpose{GNUTLS_DT_KEY_PURPOSE_OID,
                                reinterpret_cast<unsigned char*>(server_purpose.data()), 0};
  unsigned verdict = 0;
  const int status = gnutls_x509_trust_list_verify_crt2(
      list, certificates.data(), static_cast<unsigned>(certificates.size()), &purpose, 1,
      GNUTLS_PROFILE_TO_VFLAGS(GNUTLS_PROFILE_MEDIUM), &verdict, nullptr);
  // A negative status means that the check could not be carried out. The chain's faults are in
  // `verdict`, so both must be zero-checked before success.
  if (status < 0) return fail("{}", gnutls_strerror(status));
  if (verdict != 0) return fail("{}", describe_verdict(verdict));
  return {};
}

Task<Result<>> verify_server(CertificateChain chain, std::string host, std::string authority_pem) {
  if (const Result<> named = verify_name(chain, host); !named) co_return named;
  // Blank text means that no authority was given, and the system's decide alone.
  if (trim(authority_pem).empty()) co_return co_await verify_with_system(std::move(chain));

  const Result<> by_authority = verify_with_authority(chain, authority_pem);
  if (by_authority) co_return by_authority;
  // When neither agrees, the authority that was given on purpose has the more telling complaint.
  const Result<> by_system = co_await verify_with_system(std::move(chain));
  co_return by_system ? by_system : by_authority;
}

}  // namespace velmorak::p2p::relay
