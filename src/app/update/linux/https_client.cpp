#include "app/update/https_client.h"

#include <curl/curl.h>

#include "os/environment.h"

namespace velmorak::app {
namespace {

struct Download {
  HttpsResponse response;
  std::size_t body_limit;

  [[nodiscard]] bool over_limit() const { return response.body.size() > body_limit; }
};

std::size_t on_body(char* bytes, std::size_t, std::size_t count, void* context) {
  auto& download = *static_cast<Download*>(context);
  download.response.body.append(bytes, count);
  return download.over_limit() ? 0 : count;
}

class CurlClient final : public HttpsClient {
 public:
  Result<HttpsResponse> get(const Url& url, Instant deadline, std::size_t body_limit) override {
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> request(curl_easy_init(),
                                                                      curl_easy_cleanup);
    CURL* const curl = request.get();
    if (curl == nullptr) return fail("{}", curl_easy_strerror(CURLE_FAILED_INIT));

    Download download{.body_limit = body_limit};
    // To libcurl, a limit of zero is no limit.
    const long milliseconds_left = std::max(1L, (deadline - Clock::now()) / 1ms);
    curl_easy_setopt(curl, CURLOPT_URL, url.text.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds_left);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    // The usual way to name the system's roots, which libcurl leaves to its callers.
    if (const auto roots = os::environment_path("SSL_CERT_FILE")) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, roots->c_str());
    }

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK && !download.over_limit()) return fail("{}", curl_easy_strerror(result));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    download.response.status = static_cast<int>(status);
    if (curl_header* header = nullptr;
        curl_easy_header(curl, "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
      download.response.location = header->value;
    }
    return std::move(download.response);
  }
};

}  // namespace

Result<std::unique_ptr<HttpsClient>> make_https_client() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) return fail("{}", curl_easy_strerror(initialised));
  return std::make_unique<CurlClient>();
}

}  // namespace velmorak::app
