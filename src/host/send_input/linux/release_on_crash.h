#pragma once

#include <memory>

#include "base/result.h"
#include "os/linux/file_descriptor.h"
#include "os/linux/x11_display.h"

namespace velmorak::host {

// The X server goes on holding, and repeating, a key that was injected by a client that has since
// died. So a small process waits beside the host, and lets go of every injected key and button if
// the host ends without destroying this. Make it early: that process keeps a copy of the host's
// memory as it is then.
class ReleaseOnCrash {
 public:
  static Result<std::unique_ptr<ReleaseOnCrash>> start();
  ~ReleaseOnCrash();

 private:
  ReleaseOnCrash(os::X11Display display, os::FileDescriptor lifeline, pid_t process)
      : display_(std::move(display)), lifeline_(std::move(lifeline)), process_(process) {}

  // The process's own connection. Closing it here would end it there too.
  os::X11Display display_;
  // The end of a pipe, which the kernel closes however the host ends.
  os::FileDescriptor lifeline_;
  pid_t process_;
};

}  // namespace velmorak::host
