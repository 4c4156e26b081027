/*
 * Turns a request URL into bytes held in the program, with no file access. serve_asset cuts the
 * URL to its path, answers one fixed path with the transport module and looks the rest up by exact
 * name; a miss becomes a 404 with no body.
 */
#include "app/page/asset_server.h"

#include <algorithm>
#include <optional>

#include "app/page/page_files.h"

namespace velmorak::app {
namespace {

constexpr std::pair<std::string_view, std::string_view> kContentTypes[] = {
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".txt", "text/plain; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".json", "application/json"},
};

std::string_view content_type_of(std::string_view name) {
  for (const auto& [extension, type] : kContentTypes) {
    if (name.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

// As it is written: escapes are not decoded.
std::string_view path_of(std::string_view url) {
  // Goes first, so that a "://" or a slash inside a query or fragment is never taken for the
  // scheme or the path.
  url = url.substr(0, url.find_first_of("?#"));
  if (const auto scheme_end = url.find("://"); scheme_end != url.npos) {
    url.remove_prefix(scheme_end + 3);
  }
  return url.substr(std::min(url.find('/'), url.size()));
}

std::optional<AssetResponse> find_asset(std::string_view path) {
  std::string_view name = path.substr(std::min(path.find_first_not_of('/'), path.size()));
  if (name.empty()) name = "index.html";
  const auto asset = std::ranges::find(page_files::kAssets, name, &page_files::Asset::name);
  if (asset == page_files::kAssets.end()) return std::nullopt;
  return AssetResponse{200, content_type_of(name), asset->bytes};
}

}  // namespace

AssetResponse serve_asset(std::string_view url) {
  const std::string_view path = path_of(url);
  // Comes before the table, so an asset named session.js would never be reached.
  if (path == "/session.js") return {200, "text/javascript", page_files::kTransport};
  return find_asset(path).value_or(AssetResponse{.status = 404});
}

}  // namespace velmorak::app
