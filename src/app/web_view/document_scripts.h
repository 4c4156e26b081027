#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmorak::app {

// What an engine is to run in every new document, in this order. `bridge` is the engine's way to
// provide `window.ipc` and `window.chrome.webview`. None of it does anything in a frame.
[[nodiscard]] std::vector<std::string> document_scripts(std::string_view bridge,
                                                        std::span<const std::string_view> scripts);

}  // namespace velmorak::app
