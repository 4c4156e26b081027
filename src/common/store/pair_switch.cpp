#include "common/store/pair_switch.h"

#include "os/file.h"

namespace velmorak::common::store {
namespace {

constexpr std::string_view kMarkerName = "pair-requests.off";

}  // namespace

bool pair_requests_allowed(const std::filesystem::path& folder) {
  return !os::file_exists(folder / kMarkerName);
}

Result<> set_pair_requests_allowed(const std::filesystem::path& folder, bool allowed) {
  if (allowed) return os::remove_file_if_exists(folder / kMarkerName);
  RETURN_IF_ERROR(os::create_folders(folder));
  return os::write_file(folder / kMarkerName, {});
}

}  // namespace velmorak::common::store
