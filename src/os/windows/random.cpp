#include "os/random.h"

#include <windows.h>

// Needs the types of windows.h.
#include <bcrypt.h>

#include <cstdlib>

#include "os/windows/system_function.h"

namespace velmorak::os {

void fill_random(std::span<std::uint8_t> bytes) {
  // No import library has ProcessPrng, and Wine lacks it.
  static const auto process_prng =
      system_function<BOOL WINAPI(PBYTE, SIZE_T)>(L"bcryptprimitives.dll", "ProcessPrng");
  if (process_prng && process_prng(bytes.data(), bytes.size())) return;

  const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) std::abort();
}

}  // namespace velmorak::os
