/*
 * Checks that verify_server, given no authority of its own, relies on the root certificates of
 * Windows. The test puts the root of a fresh TestAuthority into the machine's store, then has
 * certificates judged for the name "localhost". One must pass, and the others each differ from it
 * in a single respect and must fail.
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, on which it depends.
#include <wincrypt.h>

#include "base/runtime.h"
#include "p2p/relay/certificate_trust.h"
#include "support/test_authority.h"

namespace velmorak::p2p::relay {
namespace {

Bytes der_of(const std::string& pem) {
  Bytes der(pem.size());
  // Goes in as the room available and comes out as the bytes written. The PEM's own length is
  // always enough, since base64 shrinks when decoded.
  auto size = static_cast<DWORD>(der.size());
  EXPECT_TRUE(CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size,
                                   nullptr, nullptr));
  der.resize(size);
  return der;
}

TEST(RelayCertificate, ChainEngineJudgesWhatTheSystemsAuthoritiesIssued) {
  // Only Wine's ntdll exports this function. The root is never removed from the store again, so on
  // real Windows the test must not run.
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
    GTEST_SKIP() << "it adds a root certificate, which only a throw-away Wine prefix may get";
  }
  const test::TestAuthority authority;
  const Bytes root = der_of(authority.pem());
  HCERTSTORE roots =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  ASSERT_TRUE(CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, root.data(),
                                               static_cast<DWORD>(root.size()),
                                               CERT_STORE_ADD_ALWAYS, nullptr));
  CertCloseStore(roots, 0);

  Runtime runtime;
  const auto verify = [&](const test::TestCertificate& certificate) {
    return runtime.block_on(verify_server({der_of(certificate.chain_pem)}, "localhost", ""));
  };
  // Has to pass for the refusals below to mean anything: it shows that the root was found in the
  // store.
  const Result<> good = verify(authority.issue());
  EXPECT_TRUE(good) << good.error().text;
  EXPECT_FALSE(verify(authority.issue({.names = {"relay.example"}})));
  EXPECT_FALSE(verify(authority.issue({.lifetime = -1h})));
  EXPECT_FALSE(verify(authority.issue({.for_server = false})));
  // Sound in itself, but its authority was never added to the store.
  EXPECT_FALSE(verify(test::TestAuthority().issue()));
}

}  // namespace
}  // namespace velmorak::p2p::relay
