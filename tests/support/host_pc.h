#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/endpoint_addr.h"
#include "support/child_process.h"
#include "support/network_namespace.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"
#include "support/visible_windows.h"
#include "support/wine.h"

namespace velmorak::test {

enum class Build { Linux, Windows };

struct HostPcOptions {
  // Under Wine the PC has Wine's name for it instead.
  std::string name = "Test PC";
  // The Windows build runs under Wine: see SKIP_WITHOUT_WINDOWS_PROGRAM.
  Build build = Build::Linux;
  // Another program that is a host, in place of the build's velmorak-host.
  std::optional<std::filesystem::path> program;
  // Null for the test's own. It must outlive the PC.
  const NetworkNamespace* network = nullptr;
  int width = 1280;
  int height = 800;
  int dpi = 96;
  bool spanish = false;
  bool tray = true;
  // Under Wine, false makes it an N edition of Windows, which lacks Media Foundation.
  bool media_foundation = true;
};

// A PC with a screen, a tray and a fresh user, who works velmorak-host with mouse
// and keyboard. Linux only. What the user cannot do in time throws, with the host's log.
//
//   HostPc pc;
//   pc.start({"--open-pairing"});
//   viewer.pair_by_link(pc.read_link());
//   pc.allow();
class HostPc {
 public:
  // Both pages of the onboarding look the same from outside.
  enum class Page { CodePrompt, LinkPrompt, Invite, Onboarding };
  enum class Button { Allow, Deny, CopyLink, Close, GetStarted };
  enum class MenuItem { OpenViewer, Pair, ForgetAll, PairingSwitch, Quit };

  explicit HostPc(HostPcOptions options = {});
  // Prints the host's log when the test has failed.
  ~HostPc();

  const VirtualDisplay& display() const { return display_; }
  std::filesystem::path data_folder() const;
  std::filesystem::path log_file() const;

  // Runs the host on this PC; for a second start, or one that is to fail.
  Command command(const std::vector<std::string>& arguments = {}) const;
  // Returns when the icon is in the tray. Kills a host that was started before.
  void start(const std::vector<std::string>& arguments = {"--background"});
  const ChildProcess& process() const { return host_.value(); }

  // Of the host that was started last.
  std::string log() const { return process().errors(); }
  [[nodiscard]] bool logs(std::string_view text, int times = 1) const;
  // Where a viewer in the same network namespace finds it.
  proto::EndpointAddr loopback_address() const;

  // The window, once it shows that page.
  VisibleWindow window(Page page) const;
  [[nodiscard]] bool window_closes() const;
  // From the QR code in a screenshot.
  std::string read_link() const;

  void click(Button button) const;
  // With "Copy Link", from the invite or the onboarding; gives what the clipboard then holds.
  std::string copy_link() const;
  // What the clipboard holds. Nothing when no answer comes, as happens when the clipboard's owner
  // goes away meanwhile.
  std::optional<std::string> clipboard() const;
  // Waits for a prompt of either kind, and clicks Allow until that counts.
  void allow() const;
  // With the names that xdotool has for keys, once the host's window has the focus.
  void press(const std::string& key) const;
  // With the window manager's key, and waits until it has closed.
  void close_window() const;

  void choose(MenuItem item) const;
  // Answers the question that "Forget all paired devices" asks: with Yes, or with the default.
  void answer_question(bool yes) const;

 private:
  int px(int units) const { return units * options_.dpi / 96; }
  void require(bool condition, std::string_view what) const;
  int count_in_log(std::string_view text) const;
  std::optional<Page> page_of(const VisibleWindow& window) const;
  template <class Match>
  VisibleWindow wait_for_window(std::string_view what, Match match) const;
  void click_at(int x, int y) const;

  HostPcOptions options_;
  TempFolder home_;
  VirtualDisplay display_;
  std::optional<ChildProcess> tray_;
  std::optional<Wine> wine_;
  std::optional<ChildProcess> host_;
};

}  // namespace velmorak::test
