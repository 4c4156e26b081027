#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/session/host_shared.h"
#include "support/temp_folder.h"

namespace velmorak::host {

// The host without its shell, on loopback, with the test in the place of the tray. It has its real
// store; unless a test changes `config`, it has made-up displays and only notes its input.
class TestHost {
 public:
  TestHost();
  ~TestHost() { stop(); }

  // Starts the host, or starts it again with the same key, port and files.
  void start();
  void stop();

  HostShared& shared() { return *shared_; }
  const proto::EndpointAddr& addr() const { return addr_; }
  void approve(const proto::EndpointId& device);
  bool is_approved(const proto::EndpointId& device) {
    return shared_->is_approved(describe(device));
  }

  // Throws when no prompt comes.
  PairingPromptRequest next_prompt();
  bool has_prompt();
  [[nodiscard]] bool shows(std::string_view status);
  void close_tray() { tray_.reset(); }

  // The type of each message for the input thread, or "ReleaseAll", separated by spaces. A "!"
  // marks a message whose Command key stands for Ctrl. Heartbeats are only counted.
  std::string input();
  std::atomic<int> heartbeats = 0;

  // No time limit runs out unless a test shortens it.
  HostConfig config;
  p2p::RelayMode relay_mode;
  std::atomic<LanClass> lan_class = LanClass::Local;
  std::atomic<bool> disk_full = false;

  // The made-up capture. It sends a key frame at its start and whenever it is asked for one.
  static constexpr std::uint32_t kBrokenDisplay = 3;
  std::atomic<int> captures_started = 0;
  std::atomic<std::uint32_t> captured_display = 0;

 private:
  void capture(FrameSink& sink);
  void note_input(const InputRequest& request);
  void read_tray();

  test::TempFolder folder_;
  p2p::SecretKey secret_key_;
  proto::EndpointAddr addr_;
  SocketAddress socket_{IpAddress::v4({127, 0, 0, 1}), 0};

  std::optional<Receiver<TrayEvent>> tray_;
  std::deque<PairingPromptRequest> prompts_;
  HostStatus status_;
  std::mutex input_mutex_;
  std::string input_;

  std::optional<Runtime> runtime_;
  std::optional<HostShared> shared_;
  Job accepting_;
};

}  // namespace velmorak::host
