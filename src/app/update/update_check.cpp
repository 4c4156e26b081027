/*
 * Asks the update site once a day for a manifest and hands on an offer when its version is newer
 * than the running build. `spawn_update_thread` starts a detached thread whose loop passes the
 * text from `check_for_update` to `parse_manifest`. Redirects are followed here, one `get` for
 * each address, because the client hands them back as ordinary responses. Failures go to the debug
 * log and the user sees nothing of them.
 */
#include "app/update/update_check.h"

#include "app/update/https_client.h"
#include "base/build_settings.h"
#include "base/log.h"
#include "base/text.h"
#include "base/thread.h"

namespace velmorak::app {
namespace {

constexpr Logger kLog{"velmorak_app::update::check"};

constexpr auto kFirstCheckDelay = 10s;
constexpr auto kCheckInterval = 24h;
constexpr auto kRequestLimit = 10s;
constexpr std::size_t kManifestLimit = 65'536;
constexpr int kMostAddresses = 5;

bool is_redirect(const HttpsResponse& response) {
  const int status = response.status;
  return !response.location.empty() &&
         (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
}

// `visited` counts the addresses fetched so far. With a limit of 5, a redirect from the fourth
// address is followed (4 < 5) and one from the fifth is refused.
bool same_site_redirect_policy(const Url& target, const Url& first, int visited) {
  return visited < kMostAddresses && target.origin() == first.origin();
}

Result<std::string> manifest_text(HttpsResponse response, const Url& url) {
  if (response.status >= 400 && response.status <= 599) {
    return fail("HTTP status {} for {}", response.status, url);
  }
  // The client stops reading once it is past the limit and reports no error, so a body that was
  // cut off shows up here by its size.
  if (response.body.size() > kManifestLimit) return fail("the manifest is over 64 KiB");
  if (!is_valid_utf8(response.body)) return fail("the manifest is not valid UTF-8");
  return std::move(response.body);
}

void update_thread_main(const std::string& address, const std::function<void(Manifest)>& on_offer) {
  const auto client = make_https_client();
  if (!client) return kLog.debug("update check: {}", client.error());

  for (std::this_thread::sleep_for(kFirstCheckDelay);;
       std::this_thread::sleep_for(kCheckInterval)) {
    const auto text = check_for_update(**client, address);
    if (!text) {
      kLog.debug("update check: {}", text.error());
    } else if (auto offer = parse_manifest(*text, build_settings::kVersion)) {
      kLog.info("Fenwiq {} is available", offer->version);
      // Runs on the update thread, and again each day for as long as the site offers a newer
      // version.
      on_offer(*std::move(offer));
    }
  }
}

}  // namespace

std::optional<std::string> default_manifest_url(std::optional<std::string> override_url) {
  if (!override_url)
    return fmt::format("https://{}/desktop/latest.json", build_settings::kUpdateHost);
  if (override_url->empty()) return std::nullopt;
  return override_url;
}

Result<std::string> check_for_update(HttpsClient& client, std::string_view address) {
  ASSIGN_OR_RETURN(const Url first, Url::parse(address));
  if (first.scheme != "https") return fail("{} is not an https URL", first);

  // One deadline covers the whole chain of redirects, not ten seconds for each address.
  const Instant deadline = Clock::now() + kRequestLimit;
  Url url = first;
  for (int visited = 1;; ++visited) {
    ASSIGN_OR_RETURN(auto response, client.get(url, deadline, kManifestLimit));
    if (!is_redirect(response)) return manifest_text(std::move(response), url);

    // A relative Location is resolved against the address that sent it, but the origin is compared
    // with the first address.
    ASSIGN_OR_RETURN(url, url.resolve(response.location));
    if (!same_site_redirect_policy(url, first, visited)) return fail("a redirect to another site");
  }
}

void spawn_update_thread(std::string address, std::function<void(Manifest)> on_offer) {
  const auto started = start_detached_thread(
      "update", [address = std::move(address), on_offer = std::move(on_offer)] {
        update_thread_main(address, on_offer);
      });
  if (!started) kLog.debug("update check thread: {}", started.error());
}

}  // namespace velmorak::app
