#include "os/seal.h"

#include <windows.h>

// Needs the types of windows.h.
#include <wincrypt.h>

#include "os/windows/handle.h"
#include "os/windows/win_error.h"

namespace velmorak::os {
namespace {

DATA_BLOB blob_of(ByteView bytes) {
  // The API refuses a null pointer even when there are no bytes.
  static constexpr BYTE kNothing = 0;
  return {static_cast<DWORD>(bytes.size()),
          const_cast<BYTE*>(bytes.empty() ? &kNothing : bytes.data())};
}

Result<Bytes> transform(auto protect_or_unprotect, ByteView bytes, ByteView entropy) {
  DATA_BLOB input = blob_of(bytes);
  DATA_BLOB salt = blob_of(entropy);
  DATA_BLOB output{};
  if (!protect_or_unprotect(&input, nullptr, entropy.empty() ? nullptr : &salt, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &output)) {
    return last_failure();
  }
  const Owned<BYTE*, LocalFree> buffer(output.pbData);
  return to_bytes({buffer.get(), output.cbData});
}

}  // namespace

Result<Bytes> seal(ByteView plain, ByteView entropy) {
  return transform(CryptProtectData, plain, entropy);
}

Result<Bytes> unseal(ByteView sealed, ByteView entropy) {
  return transform(CryptUnprotectData, sealed, entropy);
}

}  // namespace velmorak::os
