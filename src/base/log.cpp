#include "base/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <array>
#include <mutex>

#include "base/text.h"

namespace velmorak {
namespace {

constexpr std::array<std::string_view, 4> kLevelNames = {"DEBUG", "INFO", "WARN", "ERROR"};

std::vector<LogRule>& installed_rules() {
  static std::vector<LogRule> rules = {{"", LogLevel::Info}};
  return rules;
}

std::unique_ptr<spdlog::formatter> line_format() {
  return std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %v",
                                                     spdlog::pattern_time_type::utc, "\n");
}

class WriterSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit WriterSink(LineWriter writer) : base_sink(line_format()), writer_(std::move(writer)) {}

 private:
  void sink_it_(const spdlog::details::log_msg& event) override {
    spdlog::memory_buf_t line;
    formatter_->format(event, line);
    writer_(std::string_view(line.data(), line.size()));
  }
  void flush_() override {}

  LineWriter writer_;
};

// Names and notices come from other computers: none of them may break a line or steer a terminal.
std::string escape_controls(std::string_view text) {
  std::string escaped;
  for (const char32_t c : to_utf32(text)) {
    if (c == U'\n') {
      escaped += "\\n";
    } else if (is_control(c) || c == U'\u2028' || c == U'\u2029') {
      escaped += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      append_utf8(escaped, c);
    }
  }
  return escaped;
}

}  // namespace

void start_log(std::vector<LogRule> rules) {
  installed_rules() = std::move(rules);
  auto logger =
      std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::stderr_sink_mt>());
  logger->set_formatter(line_format());
  spdlog::set_default_logger(std::move(logger));
}

void log_to(LineWriter writer) {
  spdlog::default_logger()->sinks().push_back(std::make_shared<WriterSink>(std::move(writer)));
}

void Logger::append_field(std::string& text, std::string_view name, std::string_view value) {
  text += fmt::format(" {}=", name);
  if (!value.empty() && value.find_first_of(" \"=") == std::string_view::npos) {
    text += value;
    return;
  }
  // Quoted, so that a value cannot pose as further fields.
  text += '"';
  for (const char c : value) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  text += '"';
}

bool Logger::enabled(LogLevel level) const {
  for (const LogRule& rule : installed_rules()) {
    if (target_.starts_with(rule.target_prefix)) return level >= rule.level;
  }
  return level >= LogLevel::Warn;
}

void Logger::write(LogLevel level, std::string_view text) const {
  // spdlog sets itself up on first use, behind a guard that the thread sanitizer cannot see.
  [[maybe_unused]] static const bool kSetUp = spdlog::default_logger_raw() != nullptr;
  // The rules have already decided, so spdlog's own levels play no part.
  spdlog::info("{:>5} {}: {}", kLevelNames[std::to_underlying(level)], target_,
               escape_controls(text));
}

}  // namespace velmorak
