#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness/user.h"
#include "support/network_namespace.h"
#include "support/paths.h"
#include "support/visible_windows.h"

namespace velmorak::test {

struct ViewerPcOptions {
  std::string name = "Laptop";
  std::filesystem::path program = program_path("velmorak-app");
  int width = 1280;
  int height = 900;
  // Left to itself, the viewer starts a host on its own PC too.
  bool own_host = false;
};

// A PC with a screen and a fresh user, who works velmorak-app. What the user cannot do in time
// throws.
class ViewerPc {
 public:
  ViewerPc(const NetworkNamespace& network, ViewerPcOptions options = {});
  // When the test has failed, prints the viewer's log and keeps a screenshot.
  ~ViewerPc();

  const VirtualDisplay& display() const { return display_; }
  User& user() { return user_; }

  // Returns when the window is there. Kills a viewer that was started before.
  void start(const std::vector<std::string>& arguments = {});
  // Closes the window, and returns the program's exit code.
  std::optional<int> quit();
  const ChildProcess& process() const { return viewer_.value(); }
  std::string log() const { return process().errors(); }
  VisibleWindow window() const;

  // Starts the program once more with the link, as a click on the link would.
  void open_link(const std::string& link) const { output_of(command({link})); }
  // From a home screen up to the question whether the fingerprint is the right one.
  void paste_link(std::string_view link);
  // In a session. F11 would go to the other computer, so the keys are kept here for a moment.
  void enter_full_screen();

 private:
  Command command(const std::vector<std::string>& arguments) const;

  const NetworkNamespace& network_;
  ViewerPcOptions options_;
  TempFolder home_;
  VirtualDisplay display_;
  User user_{display_};
  std::optional<ChildProcess> viewer_;
};

}  // namespace velmorak::test
