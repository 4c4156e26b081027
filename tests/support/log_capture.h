#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace velmorak::test {

int occurrences(std::string_view text, std::string_view part);

// Keeps what is logged, from any thread, while it lives. Make it before the threads that log, and
// end them first. A line reads " INFO target: message field=value".
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  std::string text() const;
  bool contains(std::string_view part) const { return text().contains(part); }
  int count(std::string_view part) const { return occurrences(text(), part); }

 private:
  class Sink;

  std::shared_ptr<Sink> sink_;
};

}  // namespace velmorak::test
