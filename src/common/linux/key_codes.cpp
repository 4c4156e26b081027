#include "common/linux/key_codes.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <span>

namespace velmorak::common {
namespace {

struct KernelKey {
  std::uint8_t scan;
  unsigned code;
};

constexpr KernelKey kLaterKeys[] = {
    {0x59, KEY_KPEQUAL}, {0x70, KEY_KATAKANAHIRAGANA}, {0x73, KEY_RO},  {0x76, KEY_F24},
    {0x79, KEY_HENKAN},  {0x7B, KEY_MUHENKAN},         {0x7D, KEY_YEN}, {0x7E, KEY_KPCOMMA},
    {0xF1, KEY_HANJA},   {0xF2, KEY_HANGEUL}};

constexpr KernelKey kExtendedKeys[] = {
    {0x1C, KEY_KPENTER},  {0x1D, KEY_RIGHTCTRL}, {0x20, KEY_MUTE},     {0x2E, KEY_VOLUMEDOWN},
    {0x30, KEY_VOLUMEUP}, {0x35, KEY_KPSLASH},   {0x37, KEY_SYSRQ},    {0x38, KEY_RIGHTALT},
    {0x47, KEY_HOME},     {0x48, KEY_UP},        {0x49, KEY_PAGEUP},   {0x4B, KEY_LEFT},
    {0x4D, KEY_RIGHT},    {0x4F, KEY_END},       {0x50, KEY_DOWN},     {0x51, KEY_PAGEDOWN},
    {0x52, KEY_INSERT},   {0x53, KEY_DELETE},    {0x5B, KEY_LEFTMETA}, {0x5C, KEY_RIGHTMETA},
    {0x5D, KEY_COMPOSE}};

constexpr std::uint8_t kF13Scan = 0x64;
constexpr std::uint8_t kF23Scan = 0x6E;

std::optional<unsigned> look_up(std::span<const KernelKey> keys, std::uint8_t scan) {
  const auto found = std::ranges::find(keys, scan, &KernelKey::scan);
  return found == keys.end() ? std::nullopt : std::optional(found->code);
}

// The kernel numbers the keys of the first PC keyboards by their scan codes.
std::optional<unsigned> kernel_key_code(ScanCode key) {
  if (key.extended) return look_up(kExtendedKeys, key.code);
  if (key.code <= KEY_F12) return key.code;
  if (kF13Scan <= key.code && key.code <= kF23Scan) return KEY_F13 + (key.code - kF13Scan);
  return look_up(kLaterKeys, key.code);
}

}  // namespace

std::optional<unsigned> x11_key_code(ScanCode key) {
  const auto code = kernel_key_code(key);
  return code ? std::optional(kUnassignedKeyCode + *code) : std::nullopt;
}

}  // namespace velmorak::common
