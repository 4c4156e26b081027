/*
 * Declares the result of reading the command line, one action with its settings or an error, and
 * the usage text.
 */
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "base/ip_address.h"
#include "base/result.h"
#include "relay/limits.h"

namespace velmorak::relay {

// The command line of velmorak-relay.
struct Options {
  enum class Action { Run, PrintHelp, PrintVersion };

  // A default-constructed value already asks to run, though both paths below are still empty.
  Action action = Action::Run;
  SocketAddress listen;
  std::filesystem::path certificate;
  std::filesystem::path key;
  Limits limits;
  bool verbose = false;

  // Without the program's name.
  static Result<Options> parse(std::span<const std::string_view> arguments);
};

[[nodiscard]] std::string usage();

}  // namespace velmorak::relay
