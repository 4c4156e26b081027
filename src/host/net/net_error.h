/*
 * Reduces errors of different types to the failed step and a text, so that callers handle one
 * type.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace velmorak::host {

// What went wrong on a viewer's connection, and at which step.
struct NetError {
  enum class Kind { Codec, Read, Write, Datagram, Fragment };

  NetError(Kind step, const Described auto& error) : kind(step), cause(describe(error)) {}

  Kind kind;
  std::string cause;
};

inline std::string describe(const NetError& error) {
  // Indexed by the value of `Kind`, so both must keep the same order: `Write` is 2 and gives
  // "write".
  constexpr std::array<std::string_view, 5> kSteps = {"codec", "read", "write", "datagram",
                                                      "fragment"};
  return fmt::format("{}: {}", kSteps[std::to_underlying(error.kind)], error.cause);
}

}  // namespace velmorak::host
