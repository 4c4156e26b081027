#include "os/seal.h"

#include <nettle/chacha-poly1305.h>
#include <nettle/memops.h>

#include "os/file.h"
#include "os/file_lock.h"
#include "os/linux/xdg.h"
#include "os/random.h"

//  0       12
//  +-------+---------------+----------------+
//  | nonce | cipher text   | tag (16 bytes) |      the entropy is the associated data
//  +-------+---------------+----------------+

namespace velmorak::os {
namespace {

constexpr std::size_t kKeySize = CHACHA_POLY1305_KEY_SIZE;
constexpr std::size_t kNonceSize = CHACHA_POLY1305_NONCE_SIZE;
constexpr std::size_t kTagSize = CHACHA_POLY1305_DIGEST_SIZE;

// Away from the sealed files, so that a copy of their folder gives nothing away.
Result<std::filesystem::path> key_file() {
  const auto folder = xdg_folder("XDG_DATA_HOME", ".local/share");
  if (!folder) return fail("HOME is not set");
  return *folder / "Velmorak" / "sealing.key";
}

Result<> create_key_if_missing(std::filesystem::path file) {
  if (file_exists(file)) return {};
  RETURN_IF_ERROR(create_folders(file.parent_path()));
  // Both programs may be starting for the first time at once.
  ASSIGN_OR_RETURN(const auto lock, FileLock::acquire(file.parent_path() / "sealing.lock"));
  if (file_exists(file)) return {};
  const auto temporary = file.parent_path() / "sealing.tmp";
  RETURN_IF_ERROR(write_file(temporary, random_bytes<kKeySize>()));
  return replace_file(temporary, file);
}

Result<chacha_poly1305_ctx> start_cipher(ByteView nonce, ByteView entropy) {
  ASSIGN_OR_RETURN(const auto file, key_file());
  ASSIGN_OR_RETURN(const auto key, read_file(file));
  if (!key || key->size() != kKeySize) return fail("{} is missing or damaged", file.native());

  chacha_poly1305_ctx cipher;
  chacha_poly1305_set_key(&cipher, key->data());
  chacha_poly1305_set_nonce(&cipher, nonce.data());
  if (!entropy.empty()) chacha_poly1305_update(&cipher, entropy.size(), entropy.data());
  return cipher;
}

}  // namespace

Result<Bytes> seal(ByteView plain, ByteView entropy) {
  ASSIGN_OR_RETURN(const auto file, key_file());
  RETURN_IF_ERROR(create_key_if_missing(file));

  Bytes sealed(kNonceSize + plain.size() + kTagSize);
  const auto nonce = std::span(sealed).first(kNonceSize);
  fill_random(nonce);
  ASSIGN_OR_RETURN(auto cipher, start_cipher(nonce, entropy));
  chacha_poly1305_encrypt(&cipher, plain.size(), sealed.data() + kNonceSize, plain.data());
  chacha_poly1305_digest(&cipher, kTagSize, std::span(sealed).last(kTagSize).data());
  return sealed;
}

Result<Bytes> unseal(ByteView sealed, ByteView entropy) {
  if (sealed.size() < kNonceSize + kTagSize) return fail("too short to be sealed data");
  ASSIGN_OR_RETURN(auto cipher, start_cipher(sealed.first(kNonceSize), entropy));

  Bytes plain(sealed.size() - kNonceSize - kTagSize);
  std::array<std::uint8_t, kTagSize> tag;
  chacha_poly1305_decrypt(&cipher, plain.size(), plain.data(), sealed.data() + kNonceSize);
  chacha_poly1305_digest(&cipher, tag.size(), tag.data());
  if (!memeql_sec(tag.data(), sealed.last(kTagSize).data(), kTagSize)) {
    return fail("damaged, or sealed with another key");
  }
  return plain;
}

}  // namespace velmorak::os
