#include "app/update/manifest.h"

#include "app/decimal.h"
#include "base/build_settings.h"
#include "base/json.h"
#include "base/url.h"

namespace velmorak::app {
namespace {

Result<Manifest> read_manifest(std::string_view text) {
  ASSIGN_OR_RETURN(const auto value, json::parse(text));
  ASSIGN_OR_RETURN(const auto record, value.record("struct Manifest", {"version", "url"}));
  Manifest manifest;
  ASSIGN_OR_RETURN(manifest.version, record.get<std::string>("version"));
  ASSIGN_OR_RETURN(manifest.url, record.get<std::string>("url"));
  return manifest;
}

bool is_on_update_site(std::string_view address) {
  const auto url = Url::parse(address);
  return url && url->scheme == "https" && url->host == build_settings::kUpdateHost &&
         !url->has_credentials && !url->port;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  for (std::uint64_t& part : version) {
    const bool is_last = &part == &version.back();
    const std::size_t end = is_last ? text.size() : text.find('.');
    const auto number = parse_digits(text.substr(0, end));
    if (end == text.npos || !number) return std::nullopt;
    part = *number;
    if (!is_last) text.remove_prefix(end + 1);
  }
  return version;
}

std::optional<Manifest> parse_manifest(std::string_view text, std::string_view running_version) {
  auto manifest = read_manifest(text);
  if (!manifest || !is_on_update_site(manifest->url)) return std::nullopt;
  const auto offered = parse_version(manifest->version);
  const auto running = parse_version(running_version);
  if (!offered || !running || *offered <= *running) return std::nullopt;
  return *std::move(manifest);
}

}  // namespace velmorak::app
