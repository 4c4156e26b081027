#include "app/web_view/linux/browser_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

#include "app/platform/linux/search_path.h"
#include "base/clock.h"
#include "os/file.h"
#include "os/linux/system_error.h"

namespace velmorak::app {
namespace {

constexpr std::string_view kBrowsers[] = {"chromium", "chromium-browser", "google-chrome",
                                          "google-chrome-stable", "microsoft-edge"};

// Where the browser reads its commands, and where it writes.
constexpr int kCommandDescriptor = 3;
constexpr int kAnswerDescriptor = 4;

constexpr auto kExitLimit = 5s;

std::vector<std::string> arguments_for(const WebViewOptions& options) {
  std::vector<std::string> arguments{
      "--remote-debugging-pipe",
      "--user-data-dir=" + options.profile_folder.native(),
      // The page's own address would show an error page until we are ready to answer for it.
      fmt::format("--app=data:text/html,<meta name=color-scheme content='dark light'><title>{}",
                  options.title + "</title>"),
      "--class=" + options.title,
      fmt::format("--window-size={},{}", options.size.width, options.size.height),
      // The window and its keys are reached through X11, on a Wayland desktop too.
      "--ozone-platform=x11",
      // Each message to the page is compiled, and would stay in the cache: megabytes a second.
      "--js-flags=--no-compilation-cache",
      "--host-resolver-rules=MAP * ~NOTFOUND",
      "--no-proxy-server",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // No bars, bubbles or prompts of a browser's.
      "--test-type",
      "--no-first-run",
      "--no-default-browser-check",
      "--hide-crash-restore-bubble",
      "--disable-features=Translate",
      "--password-store=basic",
  };
  // The browser refuses to run as root with its sandbox.
  if (geteuid() == 0) arguments.emplace_back("--no-sandbox");
  if (!os::file_exists("/dev/dri")) {
    // Emulating a graphics card is slower than doing without one.
    arguments.emplace_back("--disable-gpu");
    // The processor would blur what lies behind the toolbar anew for every picture.
    arguments.emplace_back("--blink-settings=prefersReducedTransparency=true");
  }
  return arguments;
}

Result<pid_t> spawn(const std::filesystem::path& program, std::vector<std::string> arguments,
                    int devtools_socket) {
  arguments.insert(arguments.begin(), program.native());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, devtools_socket, kCommandDescriptor);
  posix_spawn_file_actions_adddup2(&files, devtools_socket, kAnswerDescriptor);
  posix_spawn_file_actions_addclosefrom_np(&files, kAnswerDescriptor + 1);
  // Its chatter would drown our log.
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&files, stream, "/dev/null", O_RDWR, 0);
  }
  pid_t id = 0;
  const int error = posix_spawn(&id, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) return fail("starting {}: {}", program.native(), os::failure(error).error());
  return id;
}

}  // namespace

Result<std::filesystem::path> find_browser() {
  for (const std::string_view name : kBrowsers) {
    if (auto program = find_program(name)) return *std::move(program);
  }
  return fail(
      "Fenwiq needs Chromium for its window, and none of {} is on the PATH. "
      "Install it, for example with: sudo apt install chromium",
      fmt::join(kBrowsers, ", "));
}

Result<std::unique_ptr<BrowserProcess>> BrowserProcess::start(const WebViewOptions& options,
                                                              os::FileDescriptor devtools_socket) {
  ASSIGN_OR_RETURN(const auto program, find_browser());
  RETURN_IF_ERROR(os::create_folders(options.profile_folder));
  ASSIGN_OR_RETURN(const pid_t id, spawn(program, arguments_for(options), devtools_socket.get()));
  return std::unique_ptr<BrowserProcess>(new BrowserProcess(id));
}

BrowserProcess::~BrowserProcess() {
  for (const Instant deadline = Clock::now() + kExitLimit; Clock::now() < deadline;) {
    if (waitpid(id_, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(10ms);
  }
  kill(id_, SIGKILL);
  TEMP_FAILURE_RETRY(waitpid(id_, nullptr, 0));
}

}  // namespace velmorak::app
