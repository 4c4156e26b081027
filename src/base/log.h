#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmorak {

enum class LogLevel { Debug, Info, Warn, Error };

// Lets the events of every target that starts with `target_prefix` through from `level` up.
struct LogRule {
  std::string target_prefix;
  LogLevel level;
};

// Sends the log to standard error. The first rule that matches a target decides; other targets are
// logged from Warn up. A program calls this and `log_to` before it starts a thread.
void start_log(std::vector<LogRule> rules);

// Takes one whole line, with its line feed, at a time; never two at once.
using LineWriter = std::function<void(std::string_view line)>;

// Also hands every line to `writer`, such as a file that another instance appends to as well.
void log_to(LineWriter writer);

template <class T>
struct LogField {
  std::string_view name;
  const T& value;
};

// A named value of a log event; it follows the message's own arguments.
template <class T>
LogField<T> field(std::string_view name, const T& value) {
  return {name, value};
}

// One module's way into the log, usable from any thread. Each event becomes exactly one line,
// whatever its values hold:
//
//   constexpr Logger kLog{"velmorak_host::session"};
//   kLog.warn("send failed: {}", error, field("name", name));
class Logger {
 public:
  explicit constexpr Logger(std::string_view target) : target_(target) {}

  template <class... Args>
  void debug(fmt::format_string<const Args&...> message, const Args&... args) const {
    log(LogLevel::Debug, message, args...);
  }
  template <class... Args>
  void info(fmt::format_string<const Args&...> message, const Args&... args) const {
    log(LogLevel::Info, message, args...);
  }
  template <class... Args>
  void warn(fmt::format_string<const Args&...> message, const Args&... args) const {
    log(LogLevel::Warn, message, args...);
  }
  template <class... Args>
  void error(fmt::format_string<const Args&...> message, const Args&... args) const {
    log(LogLevel::Error, message, args...);
  }

 private:
  template <class... Args>
  void log(LogLevel level, fmt::string_view message, const Args&... args) const {
    if (!enabled(level)) return;
    std::string text = fmt::vformat(message, fmt::make_format_args(args...));
    (append_if_field(text, args), ...);
    write(level, text);
  }

  template <class T>
  static void append_if_field(std::string& text, const LogField<T>& named) {
    append_field(text, named.name, fmt::format("{}", named.value));
  }
  static void append_if_field(std::string&, const auto&) {}

  static void append_field(std::string& text, std::string_view name, std::string_view value);
  [[nodiscard]] bool enabled(LogLevel level) const;
  void write(LogLevel level, std::string_view text) const;

  std::string_view target_;
};

}  // namespace velmorak

// A field can also fill a placeholder of the message.
template <class T>
struct fmt::formatter<velmorak::LogField<T>> : fmt::formatter<fmt::string_view> {
  auto format(const velmorak::LogField<T>& named, fmt::format_context& context) const {
    return fmt::format_to(context.out(), "{}", named.value);
  }
};
