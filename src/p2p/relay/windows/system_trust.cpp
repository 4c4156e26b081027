/*
 * Asks Windows whether it trusts a server's certificate chain, as a TLS client would.
 * `verify_with_system` runs the work through `off_thread`; there `build_chain` lets the system's
 * engine build a path from the certificates the server sent, and `verify_with_chain_engine` judges
 * it. A chain passes only if the TLS policy and the engine's own status both find nothing.
 */
#include <windows.h>
// After windows.h, on which it depends.
#include <wincrypt.h>

#include "p2p/relay/off_thread.h"
#include "p2p/relay/trust_list.h"

namespace velmorak::p2p::relay {
namespace {

using Store = std::unique_ptr<void, decltype([](HCERTSTORE store) { CertCloseStore(store, 0); })>;
using Certificate = std::unique_ptr<const CERT_CONTEXT, decltype(&CertFreeCertificateContext)>;
using BuiltChain = std::unique_ptr<const CERT_CHAIN_CONTEXT, decltype(&CertFreeCertificateChain)>;

// SECURITY_FLAG_IGNORE_CERT_CN_INVALID: the caller has checked the name.
constexpr DWORD kIgnoreName = 0x1000;

// The chain must not be empty, and its first certificate is the one under examination. The others
// only help the engine to find a path: being in this store gives them no trust.
Result<BuiltChain> build_chain(const CertificateChain& chain) {
  const Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!store) return fail("CertOpenStore: {:#x}", GetLastError());
  std::vector<Certificate> certificates;
  for (const Bytes& der : chain) {
    PCCERT_CONTEXT added = nullptr;
    if (!CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                          static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS,
                                          &added)) {
      return fail("it cannot be read");
    }
    certificates.emplace_back(added, CertFreeCertificateContext);
  }

  // The usage list takes pointers to writable characters, so the literal is copied into an array.
  char server_purpose[] = szOID_PKIX_KP_SERVER_AUTH;
  char* purposes[] = {server_purpose};
  CERT_CHAIN_PARA wanted{.cbSize = sizeof(wanted),
                         .RequestedUsage = {USAGE_MATCH_TYPE_AND, {1, purposes}}};
  PCCERT_CHAIN_CONTEXT built = nullptr;
  // Success means only that a chain was built. An untrusted or expired one gets here too, with the
  // reasons in its TrustStatus.
  if (!CertGetCertificateChain(nullptr, certificates.front().get(), nullptr, store.get(), &wanted,
                               0, nullptr, &built)) {
    return fail("CertGetCertificateChain: {:#x}", GetLastError());
  }
  return BuiltChain(built, CertFreeCertificateChain);
}

Result<> verify_with_chain_engine(const CertificateChain& chain) {
  ASSIGN_OR_RETURN(const BuiltChain built, build_chain(chain));
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA tls{};
  tls.cbSize = sizeof(tls);
  tls.dwAuthType = AUTHTYPE_SERVER;
  tls.fdwChecks = kIgnoreName;
  CERT_CHAIN_POLICY_PARA policy{.cbSize = sizeof(policy), .pvExtraPolicyPara = &tls};
  CERT_CHAIN_POLICY_STATUS verdict{.cbSize = sizeof(verdict)};
  // The return value tells whether the policy could be applied at all; its judgement is in
  // `verdict.dwError`. Both need a look.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, built.get(), &policy, &verdict)) {
    return fail("CertVerifyCertificateChainPolicy: {:#x}", GetLastError());
  }
  if (verdict.dwError != 0) return fail("Windows does not trust it ({:#x})", verdict.dwError);
  // The policy lets some of the engine's findings pass; we let none.
  if (const DWORD findings = built->TrustStatus.dwErrorStatus) {
    return fail("its chain is invalid (status {:#x})", findings);
  }
  return {};
}

}  // namespace

// The engine may go to the network, for a root that Windows has not needed before.
Task<Result<>> verify_with_system(CertificateChain chain) {
  return off_thread<void>([chain = std::move(chain)] { return verify_with_chain_engine(chain); });
}

}  // namespace velmorak::p2p::relay
