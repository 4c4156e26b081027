#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorak::app {

// What the update site says about the newest version.
struct Manifest {
  std::string version;
  std::string url;

  bool operator==(const Manifest&) const = default;
};

// Major, minor and patch, which compare in that order.
using Version = std::array<std::uint64_t, 3>;

std::optional<Version> parse_version(std::string_view text);

// The manifest, but only when it offers a newer version from the update site itself.
std::optional<Manifest> parse_manifest(std::string_view text, std::string_view running_version);

}  // namespace velmorak::app
