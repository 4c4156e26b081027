#include "host/send_input/linux/release_on_crash.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <csignal>
#include <span>
#include <vector>

#include "os/linux/system_error.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/xtestproto.h>

namespace velmorak::host {
namespace {

// The server skips the release of what is not held.
Result<std::vector<xXTestFakeInputReq>> release_requests(Display* display) {
  int opcode = 0;
  int unused = 0;
  if (!XQueryExtension(display, XTestExtensionName, &opcode, &unused, &unused)) {
    return fail("the X server has no XTest extension");
  }
  std::vector<xXTestFakeInputReq> requests;
  const auto release = [&](BYTE type, int first, int last) {
    for (int code = first; code <= last; ++code) {
      requests.push_back({.reqType = static_cast<CARD8>(opcode),
                          .xtReqType = X_XTestFakeInput,
                          .length = sz_xXTestFakeInputReq / 4,
                          .type = type,
                          .detail = static_cast<BYTE>(code)});
    }
  };
  int first_key = 0;
  int last_key = 0;
  XDisplayKeycodes(display, &first_key, &last_key);
  release(KeyRelease, first_key, last_key);
  release(ButtonRelease, Button1, Button3);
  return requests;
}

// A copy of a program with threads may only make system calls, hence the ready-made requests.
[[noreturn]] void wait_and_send(int lifeline, int server, std::span<const std::byte> requests) {
  prctl(PR_SET_NAME, "release-keys");
  setsid();
  // It must not keep the host's sockets and locks.
  server = fcntl(server, F_DUPFD, 2);
  dup2(lifeline, STDIN_FILENO);
  dup2(server, STDOUT_FILENO);
  closefrom(2);

  char unused[256];
  while (TEMP_FAILURE_RETRY(read(STDIN_FILENO, unused, sizeof unused)) > 0) continue;
  fcntl(STDOUT_FILENO, F_SETFL, 0);
  send(STDOUT_FILENO, requests.data(), requests.size(), MSG_NOSIGNAL);
  // The server drops what it has not yet read from a client that is gone, so it hangs up first.
  shutdown(STDOUT_FILENO, SHUT_WR);
  while (TEMP_FAILURE_RETRY(read(STDOUT_FILENO, unused, sizeof unused)) > 0) continue;
  _exit(0);
}

}  // namespace

Result<std::unique_ptr<ReleaseOnCrash>> ReleaseOnCrash::start() {
  ASSIGN_OR_RETURN(auto display, os::X11Display::open());
  ASSIGN_OR_RETURN(const auto requests, release_requests(display.get()));
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return os::last_failure();
  const os::FileDescriptor far_end(ends[0]);
  os::FileDescriptor lifeline(ends[1]);

  const pid_t process = fork();
  if (process < 0) return os::last_failure();
  if (process == 0) {
    wait_and_send(far_end.get(), ConnectionNumber(display.get()),
                  std::as_bytes(std::span(requests)));
  }
  return std::unique_ptr<ReleaseOnCrash>(
      new ReleaseOnCrash(std::move(display), std::move(lifeline), process));
}

ReleaseOnCrash::~ReleaseOnCrash() {
  kill(process_, SIGKILL);
  TEMP_FAILURE_RETRY(waitpid(process_, nullptr, 0));
}

}  // namespace velmorak::host
