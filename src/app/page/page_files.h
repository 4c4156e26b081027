#pragma once

#include <span>
#include <string_view>

// The built web client, which cmake/embed_page.cmake turns into the definitions of these.

namespace velmorak::app::page_files {

struct Asset {
  // The path below the page's root, such as "ui/ui.css".
  std::string_view name;
  std::string_view bytes;
};

extern const std::span<const Asset> kAssets;

// The module through which the page talks to this program.
extern const std::string_view kTransport;

// Injected in development runs, and never served.
extern const std::string_view kHostsFixture;
extern const std::string_view kLatencyProbe;

}  // namespace velmorak::app::page_files
