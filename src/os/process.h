#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmorak::os {

[[nodiscard]] std::uint32_t process_id();

// The full path of the running program.
[[nodiscard]] Result<std::filesystem::path> own_executable();

// The name of a program's file: with ".exe" on Windows.
[[nodiscard]] std::filesystem::path executable_name(std::string_view program);

// A program that runs on by itself: it has no console and no standard streams, and it outlives
// both this object and this process.
class DetachedProcess {
 public:
  static Result<DetachedProcess> start(const std::filesystem::path& executable,
                                       const std::vector<std::string>& arguments);

  // Nothing while it runs. Does not wait.
  [[nodiscard]] Result<std::optional<int>> exit_code() const;

 private:
  struct State;

  explicit DetachedProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace velmorak::os
