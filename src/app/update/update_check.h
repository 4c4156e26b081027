#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/update/manifest.h"
#include "base/result.h"

// The program only learns that there is a newer version. The user fetches it in the browser.

namespace velmorak::app {

class HttpsClient;

// The built-in address, unless it is overridden. An empty override means no update check.
std::optional<std::string> default_manifest_url(std::optional<std::string> override_url);

// Fetches the manifest's text: over https only, from one site, and within limits of size and time.
Result<std::string> check_for_update(HttpsClient& client, std::string_view address);

// Checks ten seconds from now and then once a day, on a thread that ends with the process.
void spawn_update_thread(std::string address, std::function<void(Manifest)> on_offer);

}  // namespace velmorak::app
