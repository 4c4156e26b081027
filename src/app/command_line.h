#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace velmorak::app {

enum class FixtureKind { Hosts, Session, First };

struct CommandLine {
  std::optional<std::string> link;
  std::optional<FixtureKind> fixture;
  std::optional<std::string> play;
  std::optional<std::uint64_t> navigate;
  std::optional<std::uint64_t> seconds;
  std::optional<std::string> lang;
  bool verbose = false;
  std::optional<std::string> bench_decoders;

  bool operator==(const CommandLine&) const = default;
};

// Nothing for a usage error.
std::optional<CommandLine> parse_command_line(std::span<const std::string> arguments);

std::string usage_text();

// The page's address, whose query tells it the version and the development options.
std::string page_address(const CommandLine& options);

// How long a run with --seconds lasts. Nothing without it, or for more time than a clock can count.
std::optional<std::chrono::seconds> run_length(const CommandLine& options);

// When such a run quits at the latest. One that plays a file normally ends with its report.
Instant seconds_deadline(Instant start, std::chrono::seconds length, bool plays);

}  // namespace velmorak::app
