#include "os/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "os/linux/system_error.h"

namespace velmorak::os {
namespace {

// A session of its own, so that the terminal's Ctrl+C does not reach it, and none of our signal
// settings or open files.
struct DetachedSettings {
  DetachedSettings() {
    sigset_t signals;
    posix_spawnattr_init(&attributes);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_init(&files);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      posix_spawn_file_actions_addopen(&files, stream, "/dev/null", O_RDWR, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
  }
  DetachedSettings(const DetachedSettings&) = delete;
  ~DetachedSettings() {
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
  }

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t files;
};

}  // namespace

struct DetachedProcess::State {
  // A child that nobody waits for stays in the process table for as long as its parent lives.
  ~State() {
    if (waitpid(id, nullptr, WNOHANG) != 0) return;
    std::thread([child = id] { TEMP_FAILURE_RETRY(waitpid(child, nullptr, 0)); }).detach();
  }

  pid_t id;
};

std::uint32_t process_id() { return static_cast<std::uint32_t>(getpid()); }

Result<std::filesystem::path> own_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return failure(error.value());
  return path;
}

std::filesystem::path executable_name(std::string_view program) { return program; }

Result<DetachedProcess> DetachedProcess::start(const std::filesystem::path& executable,
                                               const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(executable.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const DetachedSettings settings;
  pid_t id = 0;
  const int error =
      posix_spawn(&id, argv[0], &settings.files, &settings.attributes, argv.data(), environ);
  if (error != 0) return failure(error);
  return DetachedProcess(std::shared_ptr<State>(new State{id}));
}

Result<std::optional<int>> DetachedProcess::exit_code() const {
  siginfo_t end{};
  if (waitid(P_PID, static_cast<id_t>(state_->id), &end, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return last_failure();
  }
  if (end.si_pid == 0) return std::nullopt;
  return end.si_code == CLD_EXITED ? end.si_status : 128 + end.si_status;
}

}  // namespace velmorak::os
