/*
 * Puts the certificate of a test authority among the current user's roots on the first call of
 * trusted_authority(), and hands out that same authority from then on. The static object takes the
 * certificate out again when the process ends normally; a killed process leaves it in the
 * registry.
 */
#include "app/update/trusted_authority.h"

#include <windows.h>

#include <wincrypt.h>

#include <array>
#include <stdexcept>

namespace velmorak::app {
namespace {

// Among the user's roots while it lives.
struct InstalledAuthority {
  InstalledAuthority() {
    std::array<BYTE, 4096> der;
    DWORD size = der.size();
    if (!CryptStringToBinaryA(authority.pem().c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(),
                              &size, nullptr, nullptr) ||
        !CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, der.data(), size,
                                          CERT_STORE_ADD_ALWAYS, &certificate)) {
      // The destructor doesn't run after this, and the next call of trusted_authority() tries the
      // whole installation again.
      throw std::runtime_error("the test's authority could not be installed");
    }
    CertControlStore(roots, 0, CERT_STORE_CTRL_COMMIT, nullptr);
  }

  ~InstalledAuthority() {
    // This also frees the certificate's context, even when it fails, so no separate release
    // follows.
    CertDeleteCertificateFromStore(certificate);
    CertCloseStore(roots, 0);
  }

  test::TestAuthority authority;
  HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                   CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  PCCERT_CONTEXT certificate = nullptr;
};

}  // namespace

const test::TestAuthority& trusted_authority() {
  static const InstalledAuthority installed;
  return installed.authority;
}

}  // namespace velmorak::app
