#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "base/url.h"

namespace velmorak::app {

struct HttpsResponse {
  int status = 0;
  // Empty without a Location header.
  std::string location;
  std::string body;
};

// The system's HTTPS client, which checks certificates against the system's roots. One thread
// uses it at a time.
class HttpsClient {
 public:
  virtual ~HttpsClient() = default;

  // One GET of an https address. It follows no redirect, fails at the deadline however the server
  // stalls, and stops reading as soon as the body is longer than `body_limit`.
  virtual Result<HttpsResponse> get(const Url& url, Instant deadline, std::size_t body_limit) = 0;
};

Result<std::unique_ptr<HttpsClient>> make_https_client();

}  // namespace velmorak::app
