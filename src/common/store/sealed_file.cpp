#include "common/store/sealed_file.h"

#include "base/build_settings.h"
#include "os/environment.h"
#include "os/file.h"
#include "os/folders.h"
#include "os/process.h"
#include "os/seal.h"

namespace velmorak::common::store {
namespace {

ByteView store_entropy() { return bytes_of(build_settings::kStoreEntropy); }

// Seals the bytes into a file beside the target. Its name holds the process id, so that the two
// programs never share one.
Result<std::filesystem::path> write_temp_file(std::filesystem::path target, ByteView plain) {
  ASSIGN_OR_RETURN(const Bytes sealed, os::seal(plain, store_entropy()));
  RETURN_IF_ERROR(os::create_folders(target.parent_path()));
  target.replace_extension(fmt::format("{}.tmp", os::process_id()));
  RETURN_IF_ERROR(os::write_file(target, sealed));
  return target;
}

// Leaves the file alone when somebody else has written it since it was read as `sealed`.
Result<> seal_again(const std::filesystem::path& file, const Bytes& sealed, ByteView plain) {
  ASSIGN_OR_RETURN(const auto temporary, write_temp_file(file, plain));
  const auto current = os::read_file(file);
  if (current && *current == sealed) return os::replace_file(temporary, file);

  std::ignore = os::remove_file_if_exists(temporary);
  if (!current) return std::unexpected(current.error());
  return {};
}

}  // namespace

Result<std::filesystem::path> data_dir() {
  ASSIGN_OR_RETURN(const auto app_data, os::app_data_folder());
  return app_data / "Velmorak";
}

Result<> write_sealed_file(const std::filesystem::path& file, ByteView plain) {
  ASSIGN_OR_RETURN(const auto temporary, write_temp_file(file, plain));
  return os::replace_file(temporary, file);
}

Result<std::optional<Bytes>> read_sealed_file(const std::filesystem::path& file) {
  ASSIGN_OR_RETURN(const auto sealed, os::read_file(file));
  if (!sealed) return std::nullopt;

  auto plain = os::unseal(*sealed, store_entropy());
  if (plain) return *std::move(plain);

  auto without_entropy = os::unseal(*sealed, {});
  if (!without_entropy) return fail("{}: {}", os::path_text(file), plain.error());
  if (const auto repaired = seal_again(file, *sealed, *without_entropy); !repaired) {
    kLog.error("{}: can't seal it again with the entropy: {}", os::path_text(file),
               repaired.error());
  }
  return *std::move(without_entropy);
}

}  // namespace velmorak::common::store
