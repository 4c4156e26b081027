#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmorak::common::store {

struct ApprovedDevice {
  std::string node_id;
  std::string name;
  // In seconds since 2001-01-01T00:00:00Z.
  std::optional<double> last_connected;

  bool operator==(const ApprovedDevice&) const = default;
};

// The viewers that the host admits without pairing. Every change is written at once.
// Not thread-safe: HostShared owns it.
class DeviceStore {
 public:
  using WallClock = std::chrono::system_clock;

  DeviceStore(std::filesystem::path file, std::vector<ApprovedDevice> devices)
      : file_(std::move(file)), devices_(std::move(devices)) {}

  [[nodiscard]] const std::vector<ApprovedDevice>& devices() const { return devices_; }

  // When the write of one of these two fails, nothing has changed.
  Result<> add(std::string_view node_id, std::string_view name,
               WallClock::time_point now = WallClock::now());
  Result<> touch(std::string_view node_id, WallClock::time_point now = WallClock::now());

  // The device is gone from this list even when the write fails.
  Result<> remove(std::string_view node_id);

 private:
  Result<> save_list(std::vector<ApprovedDevice> devices);

  std::filesystem::path file_;
  std::vector<ApprovedDevice> devices_;
};

// An unreadable file is logged and counts as empty; it stays until the next change replaces it.
[[nodiscard]] DeviceStore load_approved_devices(const std::filesystem::path& folder);

[[nodiscard]] std::string write_devices_json(const std::vector<ApprovedDevice>& devices);
[[nodiscard]] Result<std::vector<ApprovedDevice>> parse_devices_json(std::string_view text);

}  // namespace velmorak::common::store
