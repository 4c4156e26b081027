#pragma once

#include <fmt/format.h>

#include <concepts>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace velmorak {

// A failure that callers only pass on, log or show. Modules whose callers must tell failures apart
// have an error type of their own.
struct Error {
  std::string text;

  bool operator==(const Error&) const = default;
};

inline const std::string& describe(const Error& error) { return error.text; }

template <class T = void, class E = Error>
using Result = std::expected<T, E>;

template <class... Args>
[[nodiscard]] std::unexpected<Error> fail(fmt::format_string<Args...> text, Args&&... args) {
  return std::unexpected(Error{fmt::format(text, std::forward<Args>(args)...)});
}

// Any value with a `describe` beside it prints as that text.
template <class T>
concept Described = requires(const T& value) {
  { describe(value) } -> std::convertible_to<std::string_view>;
};

}  // namespace velmorak

template <velmorak::Described T>
struct fmt::formatter<T> : fmt::formatter<fmt::string_view> {
  auto format(const T& value, fmt::format_context& context) const {
    return fmt::formatter<fmt::string_view>::format(std::string_view(describe(value)), context);
  }
};

// Returns the result's error, if it has one, from the calling function. Not for coroutines.
#define RETURN_IF_ERROR(...)                                     \
  do {                                                           \
    if (auto checked_result = (__VA_ARGS__); !checked_result)    \
      return std::unexpected(std::move(checked_result).error()); \
  } while (false)

// ASSIGN_OR_RETURN(const auto key, load_key()) declares `key`, or returns the error.
#define ASSIGN_OR_RETURN(target, ...) \
  VELMORAK_ASSIGN_OR_RETURN(VELMORAK_JOIN(result_, __COUNTER__), target, __VA_ARGS__)

#define VELMORAK_ASSIGN_OR_RETURN(result, target, ...)            \
  auto result = (__VA_ARGS__);                                    \
  if (!result) return std::unexpected(std::move(result).error()); \
  target = *std::move(result)
#define VELMORAK_JOIN(a, b) VELMORAK_JOIN_EXPANDED(a, b)
#define VELMORAK_JOIN_EXPANDED(a, b) a##b
