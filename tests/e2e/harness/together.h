#pragma once

#include <optional>

#include "e2e/harness/viewer_pc.h"
#include "support/host_pc.h"
#include "support/internet.h"

// The two real programs, each on a PC of its own. Needs the rights of tests/support/sandbox.
//
//   Home home;
//   const Picture picture = home.start_session();
//   home.viewer.user().click(picture.showing({100, 200}));

namespace velmorak::test {

// Copies the link in the host's window, pastes it into the viewer, agrees on both PCs and closes
// the host's window. The viewer has to be on its first-run screen, and goes on to connect.
void pair_by_link(HostPc& host, ViewerPc& viewer);

// Covers the host's screen with a test card for as long as it takes the card to appear on the
// viewer's. Nothing when it never does.
std::optional<Picture> live_picture(const HostPc& host, ViewerPc& viewer,
                                    std::chrono::milliseconds limit = kPatience);

// A host and a viewer behind one home router. Each machine's cable is its `eth0`.
struct Home {
  explicit Home(HostPcOptions host_options = {}, ViewerPcOptions viewer_options = {});

  // Starts both programs for the first time, pairs them and waits for the picture.
  Picture start_session();

  Internet internet;
  const NetworkNamespace& router = internet.add_router(Internet::Router::HomeNat);
  const NetworkNamespace& host_network = internet.add_machine(router);
  const NetworkNamespace& viewer_network = internet.add_machine(router);
  HostPc host;
  ViewerPc viewer;
};

}  // namespace velmorak::test
