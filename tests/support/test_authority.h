#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace velmorak::test {

struct CertificateRequest {
  // Host names and IP addresses.
  std::vector<std::string> names = {"localhost", "127.0.0.1", "::1"};
  // From now; negative for a certificate that has expired.
  std::chrono::hours lifetime{24};
  bool for_server = true;
};

struct TestCertificate {
  std::string chain_pem;
  std::string key_pem;
};

// A certificate authority made up on the spot, so that no key lies in the repository.
class TestAuthority {
 public:
  TestAuthority();

  // What a client needs to trust it.
  const std::string& pem() const { return own_.chain_pem; }
  TestCertificate issue(const CertificateRequest& request = {}) const;

 private:
  TestCertificate own_;
};

}  // namespace velmorak::test
