/*
 * Creates one authority per process and names its PEM file in SSL_CERT_FILE, which OpenSSL reads
 * for its default roots.
 */
#include "app/update/trusted_authority.h"

#include <cstdlib>

#include "support/temp_folder.h"

namespace velmorak::app {

const test::TestAuthority& trusted_authority() {
  // Static, so later calls return the same authority and the file stays in place for new clients.
  static const test::TestAuthority authority;
  static const test::TempFolder folder;
  test::set_file_contents(folder / "roots.pem", authority.pem());
  setenv("SSL_CERT_FILE", (folder / "roots.pem").c_str(), 1);
  return authority;
}

}  // namespace velmorak::app
