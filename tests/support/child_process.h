#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/wait.h"

namespace velmorak::test {

struct Command {
  // The program, looked up on PATH, and then its arguments.
  std::vector<std::string> arguments;
  // Changes to this process's environment; an absent value unsets the variable.
  std::map<std::string, std::optional<std::string>> environment;
};

// A running program whose output is kept. It is killed, with its process group, on destruction.
// Linux only; like every fixture here it throws when it cannot be set up, which fails the test.
class ChildProcess {
 public:
  explicit ChildProcess(const Command& command);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  int pid() const { return pid_; }
  void send_signal(int signal) const;

  // Absent while it runs; 128 plus the signal's number when a signal ended it.
  std::optional<int> exit_code() const;
  std::optional<int> wait(std::chrono::milliseconds limit = kPatience) const;

  // What it has written so far to standard output and to standard error.
  std::string output() const;
  std::string errors() const;

  // Waits for a text on either stream. Gives up early when the program ends without it.
  [[nodiscard]] bool wait_for_text(std::string_view text,
                                   std::chrono::milliseconds limit = kPatience) const;

 private:
  int output_;
  int errors_;
  int pid_ = 0;
};

struct Finished {
  int exit_code;
  std::string output;
  std::string errors;
};

// Runs a program to its end.
Finished run(const Command& command, std::chrono::milliseconds limit = kPatience);

// Runs a program that must succeed, and returns its standard output.
std::string output_of(const Command& command, std::chrono::milliseconds limit = kPatience);

}  // namespace velmorak::test
