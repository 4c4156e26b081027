#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/test_authority.h"

namespace velmorak::app {

// A small HTTPS server on loopback, which serves one request at a time on a thread of its own.
class HttpsServer {
 public:
  // Sends raw bytes of the answer. False once the client has gone.
  using Write = std::function<bool(std::string_view)>;
  using Handler = std::function<void(const std::string& path, const Write& write)>;

  HttpsServer(const test::TestCertificate& certificate, Handler handler);
  ~HttpsServer();

  std::string url(std::string_view path) const;

  // A whole answer. Each of the further headers ends with CR LF.
  static std::string answer(int status, std::string_view body, std::string_view headers = "");

 private:
  struct State;

  std::unique_ptr<State> state_;
};

}  // namespace velmorak::app
