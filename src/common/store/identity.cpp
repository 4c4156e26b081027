#include "common/store/identity.h"

#include <algorithm>

#include "common/store/sealed_file.h"
#include "os/environment.h"
#include "os/random.h"

namespace velmorak::common::store {
namespace {

template <std::size_t Size>
Result<std::array<std::uint8_t, Size>> load_or_store(const std::filesystem::path& file,
                                                     std::array<std::uint8_t, Size> value) {
  ASSIGN_OR_RETURN(const auto stored, read_sealed_file(file));
  if (!stored) {
    RETURN_IF_ERROR(write_sealed_file(file, value));
  } else if (stored->size() == Size) {
    std::ranges::copy(*stored, value.begin());
  } else {
    return fail("{}: {} bytes, expected {}", os::path_text(file), stored->size(), Size);
  }
  return value;
}

proto::DeviceId random_uuid() {
  proto::DeviceId id = os::random_bytes<16>();
  id[6] = (id[6] & 0x0F) | 0x40;  // Version 4.
  id[8] = (id[8] & 0x3F) | 0x80;  // The variant of RFC 4122.
  return id;
}

}  // namespace

Result<p2p::SecretKey> load_or_create_secret_key(const std::filesystem::path& folder) {
  ASSIGN_OR_RETURN(const auto seed,
                   load_or_store(folder / "secret-key.bin", os::random_bytes_32()));
  return p2p::SecretKey(seed);
}

Result<proto::DeviceId> load_or_create_device_id(const std::filesystem::path& folder) {
  return load_or_store(folder / "device-id.bin", random_uuid());
}

}  // namespace velmorak::common::store
