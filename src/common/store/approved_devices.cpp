#include "common/store/approved_devices.h"

#include <algorithm>

#include "base/json.h"
#include "base/lower_case.h"
#include "common/store/sealed_file.h"

namespace velmorak::common::store {
namespace {

double seconds_since_2001(DeviceStore::WallClock::time_point time) {
  using namespace std::chrono;
  constexpr double kFrom1970To2001 = 978'307'200;
  const auto since_1970 = std::max(nanoseconds(time.time_since_epoch()), 0ns);
  const double fraction = duration<double>(since_1970 % 1s).count();
  return static_cast<double>(since_1970 / 1s) + fraction - kFrom1970To2001;
}

void erase_device(std::vector<ApprovedDevice>& devices, std::string_view node_id) {
  std::erase_if(devices, [&](const ApprovedDevice& device) { return device.node_id == node_id; });
}

Result<ApprovedDevice> parse_device(const json::Value& value) {
  ASSIGN_OR_RETURN(const auto record, value.record("struct ApprovedDevice"));
  ApprovedDevice device;
  ASSIGN_OR_RETURN(device.node_id, record.get<std::string>("nodeID"));
  ASSIGN_OR_RETURN(device.name, record.get<std::string>("name"));
  ASSIGN_OR_RETURN(device.last_connected, record.get_optional<double>("lastConnected"));
  return device;
}

Result<std::vector<ApprovedDevice>> read_devices(const std::filesystem::path& file) {
  ASSIGN_OR_RETURN(const auto plain, read_sealed_file(file));
  return parse_devices_json(plain ? text_of(*plain) : "[]");
}

}  // namespace

Result<> DeviceStore::add(std::string_view node_id, std::string_view name,
                          WallClock::time_point now) {
  auto devices = devices_;
  erase_device(devices, node_id);
  devices.push_back({std::string(node_id), std::string(name), seconds_since_2001(now)});
  std::ranges::stable_sort(devices, {},
                           [](const ApprovedDevice& device) { return lower_case(device.name); });
  return save_list(std::move(devices));
}

Result<> DeviceStore::touch(std::string_view node_id, WallClock::time_point now) {
  auto devices = devices_;
  const auto device = std::ranges::find(devices, node_id, &ApprovedDevice::node_id);
  if (device == devices.end()) return {};
  device->last_connected = seconds_since_2001(now);
  return save_list(std::move(devices));
}

Result<> DeviceStore::remove(std::string_view node_id) {
  erase_device(devices_, node_id);
  return save_list(devices_);
}

Result<> DeviceStore::save_list(std::vector<ApprovedDevice> devices) {
  RETURN_IF_ERROR(write_sealed_file(file_, bytes_of(write_devices_json(devices))));
  devices_ = std::move(devices);
  return {};
}

DeviceStore load_approved_devices(const std::filesystem::path& folder) {
  const auto file = folder / "approved-devices.json";
  auto devices = read_devices(file);
  if (devices) return {file, *std::move(devices)};
  kLog.error("approved devices unreadable, starting with none: {}", devices.error());
  return {file, {}};
}

std::string write_devices_json(const std::vector<ApprovedDevice>& devices) {
  json::Array records;
  for (const ApprovedDevice& device : devices) {
    json::Object record{{"nodeID", device.node_id}, {"name", device.name}};
    if (device.last_connected) record.push_back({"lastConnected", *device.last_connected});
    records.emplace_back(std::move(record));
  }
  return json::write(std::move(records));
}

Result<std::vector<ApprovedDevice>> parse_devices_json(std::string_view text) {
  ASSIGN_OR_RETURN(const auto value, json::parse(text));
  ASSIGN_OR_RETURN(const auto records, value.items());
  std::vector<ApprovedDevice> devices;
  for (const json::Value& record : records) {
    ASSIGN_OR_RETURN(auto device, parse_device(record));
    devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace velmorak::common::store
