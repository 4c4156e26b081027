/*
 * Declares the start options, their parser and the usage text that `host_main` prints when parsing
 * fails.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmorak::host {

// `parse_options` does not know `--version`; `host_main` answers it beforehand, when it is the
// only argument.
inline constexpr std::string_view kUsage =
    R"(usage: velmorak-host [--background] [--open-pairing] [--dump-h264 PATH]
  --background       what Fenwiq starts it with: no window at start, even on a first run
  --open-pairing     show the pairing QR, in the host that already runs if there is one
  --dump-h264 PATH   debugging: also append the streamed H.264 (Annex B) to PATH
  --version          print the version and exit
environment:
  VELMORAK_ENCODER   software: use Microsoft's software H.264 encoder instead of the GPU's
)";

// The defaults describe a start without arguments.
struct HostOptions {
  bool background = false;
  bool open_pairing = false;
  // Empty unless a path was given.
  std::optional<std::filesystem::path> dump_h264;
};

// Nothing for a usage error.
[[nodiscard]] std::optional<HostOptions> parse_options(std::span<const std::string> arguments);

}  // namespace velmorak::host
