#pragma once

#include <gtest/gtest.h>

#include "host/session/scripted_viewer.h"
#include "host/session/test_host.h"
#include "proto/pairing_code.h"
#include "support/log_capture.h"
#include "support/wait.h"

namespace velmorak::host {

class HostFixture : public testing::Test {
 protected:
  static constexpr proto::Nonce kNonce = {1, 2, 3};

  HostFixture() { host_.start(); }

  // Approves the viewer and takes it through its admission.
  void admit(ScriptedViewer& viewer, const std::string& name = "Laptop") {
    host_.approve(viewer.id());
    viewer.connect(host_.addr(), {hello(name)});
    viewer.expect<proto::Hello>();
    expect_admission(viewer);
  }

  static void expect_admission(ScriptedViewer& viewer) {
    viewer.expect<proto::DisplayList>();
    viewer.expect<proto::HostInfo>();
  }

  static proto::Message pair_request(const ScriptedViewer& viewer) {
    return proto::PairRequest{proto::pair_commitment(viewer.id(), kNonce)};
  }

  // Takes a pairing request as far as the prompt on the PC.
  PairingPromptRequest ask(ScriptedViewer& viewer, const std::string& name = "Laptop") {
    viewer.connect(host_.addr(), {hello(name), pair_request(viewer)});
    host_nonce_ = viewer.expect<proto::PairNonce>().nonce;
    viewer.send({proto::PairNonce{kNonce}});
    return host_.next_prompt();
  }

  proto::Message open_link() { return proto::Pair{host_.shared().new_pairing_invite().token}; }

  bool logged(std::string_view part, int times = 1) const {
    return test::wait_until([&] { return log_.count(part) >= times; });
  }

  test::LogCapture log_;
  TestHost host_;
  ScriptedViewer viewer_;
  proto::Nonce host_nonce_{};
};

}  // namespace velmorak::host
