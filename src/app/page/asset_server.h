#pragma once

#include <string_view>

#include "app/web_view/web_view.h"

namespace velmorak::app {

// Answers one request of the page from the files that are built into the program.
AssetResponse serve_asset(std::string_view url);

}  // namespace velmorak::app
