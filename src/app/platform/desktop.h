#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the viewer asks of the user's desktop. All of it is for the UI thread.

namespace velmorak::app {

// Nothing when the clipboard cannot be read or holds no text.
std::optional<std::string> clipboard_text();

// Shows an https address in the user's browser, without waiting for it.
void open_in_browser(std::string_view url);

// Whether a store installed the program, and so also keeps it up to date.
bool is_packaged_app();

}  // namespace velmorak::app
