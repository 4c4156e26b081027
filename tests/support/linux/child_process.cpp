/*
 * Runs a program as a child and collects what it writes, for tests that must inspect it while it
 * runs or after it ends. The constructor spawns the child with its two output streams going to
 * files in memory, which can be read at any moment. Waiting is polling: `wait` and `wait_for_text`
 * repeat checks that leave the child unreaped. The destructor kills and reaps, so an object that
 * goes out of scope ends its child. `run` and `output_of` build on this for programs that are
 * expected to finish.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace velmorak::test {
namespace {

// Unlike a pipe, a file in memory never fills up and needs no thread to drain it.
int capture_file() {
  const int file = memfd_create("captured", MFD_CLOEXEC);
  fcntl(file, F_SETFL, O_APPEND);
  return file;
}

std::string captured(int file) {
  std::string text;
  char chunk[16384];
  // Reads from an explicit offset, so each call starts at the first byte and leaves the file
  // position shared with the child alone.
  for (ssize_t count; (count = pread(file, chunk, sizeof chunk, std::ssize(text))) > 0;) {
    text.append(chunk, count);
  }
  return text;
}

std::vector<std::string> environment_of(const Command& command) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Variables that the command names are left out here, whatever their new value. One set to
    // nullopt is thereby removed, and one with a value is added below without a duplicate.
    if (!command.environment.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : command.environment) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// The pointers hold only while `texts` lives unchanged. The null at the end is how the spawn call
// finds the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string line_of(const Command& command) {
  std::string line;
  for (const auto& argument : command.arguments) line += argument + " ";
  return line;
}

}  // namespace

ChildProcess::ChildProcess(const Command& command)
    : output_(capture_file()), errors_(capture_file()) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, output_, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files, errors_, STDERR_FILENO);

  // A test that runs in the background ignores SIGINT, which the child must not inherit.
  sigset_t every_signal;
  sigfillset(&every_signal);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigdefault(&attributes, &every_signal);
  // The child leads a new process group whose id is its own pid, which lets the destructor reach
  // its descendants too.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  auto arguments = command.arguments;
  auto environment = environment_of(command);
  const int error = posix_spawnp(&pid_, arguments.at(0).c_str(), &files, &attributes,
                                 pointers_to(arguments).data(), pointers_to(environment).data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) {
    // The destructor does not run for a constructor that throws, so the files are closed here.
    close(output_);
    close(errors_);
    throw std::system_error(error, std::generic_category(), line_of(command));
  }
}

ChildProcess::~ChildProcess() {
  // The negative id signals the whole group, including helpers that outlived the child itself.
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  close(output_);
  close(errors_);
}

void ChildProcess::send_signal(int signal) const { kill(pid_, signal); }

std::optional<int> ChildProcess::exit_code() const {
  // The child is left unreaped, so its id cannot pass to a stranger before the destructor uses it.
  siginfo_t info{};
  waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT);
  // With WNOHANG, a child that still runs leaves the zeroed si_pid untouched.
  if (info.si_pid == 0) return std::nullopt;
  // Death by a signal is reported as a shell does: SIGKILL, which is 9, gives 137.
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) const {
  return wait_until([&] { return exit_code().has_value(); }, limit) ? exit_code() : std::nullopt;
}

std::string ChildProcess::output() const { return captured(output_); }

std::string ChildProcess::errors() const { return captured(errors_); }

bool ChildProcess::wait_for_text(std::string_view text, std::chrono::milliseconds limit) const {
  const auto written = [&] { return output().contains(text) || errors().contains(text); };
  // An exit ends the wait early. The text is then looked for once more, since the child may have
  // written it just before it ended.
  return wait_until([&] { return exit_code() || written(); }, limit) && written();
}

Finished run(const Command& command, std::chrono::milliseconds limit) {
  const ChildProcess child(command);
  const auto exit_code = child.wait(limit);
  // Throwing destroys `child`, which kills the program that overran its limit.
  if (!exit_code) throw std::runtime_error(line_of(command) + "did not end:\n" + child.errors());
  return {*exit_code, child.output(), child.errors()};
}

std::string output_of(const Command& command, std::chrono::milliseconds limit) {
  auto finished = run(command, limit);
  if (finished.exit_code != 0) {
    throw std::runtime_error(line_of(command) + "failed:\n" + finished.errors);
  }
  return std::move(finished.output);
}

}  // namespace velmorak::test
