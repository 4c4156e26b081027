#pragma once

#include "base/bytes.h"
#include "base/result.h"

// Encryption that only the present user can undo: the data-protection API on Windows, and on Linux
// ChaCha20-Poly1305 under a key in a file that only the user can read. Unsealing takes the
// `entropy` that sealed the bytes; it may be empty.

namespace velmorak::os {

[[nodiscard]] Result<Bytes> seal(ByteView plain, ByteView entropy);
[[nodiscard]] Result<Bytes> unseal(ByteView sealed, ByteView entropy);

}  // namespace velmorak::os
