#include "host/send_input/linux/typist.h"

#include <algorithm>
#include <array>
#include <map>
#include <thread>

#include "base/clock.h"
#include "base/text.h"
#include "common/linux/key_codes.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velmorak::host {
namespace {

// For clients to catch up, before and after the layout changes under them. X has no way to ask.
constexpr Duration kSettleTime = 30ms;

struct Stroke {
  KeyCode key;
  bool shifted;
};

KeySym keysym_of(char32_t character) {
  constexpr KeySym kUnicodeKeysyms = 0x01000000;
  return character <= 0xFF ? character : kUnicodeKeysyms | character;
}

// On both levels, or the server would make a letter's lower and upper case of it.
void assign(Display* display, KeyCode key, KeySym keysym) {
  std::array levels = {keysym, keysym};
  XChangeKeyboardMapping(display, key, levels.size(), levels.data(), 1);
}

void strike(Display* display, Stroke stroke) {
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  if (stroke.shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, stroke.key, True, CurrentTime);
  XTestFakeKeyEvent(display, stroke.key, False, CurrentTime);
  if (stroke.shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
}

// What the keyboard offers at one moment.
struct Layout {
  std::map<KeySym, Stroke> strokes;
  std::vector<KeyCode> free_keys;
};

Layout read_layout(Display* display, unsigned group) {
  Layout layout;
  XkbDescPtr map = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (!map) return layout;
  std::array<char, 32> down{};
  XQueryKeymap(display, down.data());

  for (const bool shifted : {false, true}) {
    const unsigned state = XkbBuildCoreState(shifted ? ShiftMask : 0, group);
    for (unsigned code = common::kUnassignedKeyCode + 1; code <= map->max_key_code; ++code) {
      // A key that is being held cannot be struck.
      if (down[code / 8] & (1 << code % 8)) continue;
      const auto key = static_cast<KeyCode>(code);
      unsigned consumed = 0;
      KeySym keysym = NoSymbol;
      if (XkbTranslateKeyCode(map, key, state, &consumed, &keysym)) {
        layout.strokes.try_emplace(keysym, key, shifted);
      } else if (!shifted && XkbKeyNumGroups(map, key) == 0) {
        layout.free_keys.push_back(key);
      }
    }
  }
  XkbFreeKeyboard(map, 0, True);
  return layout;
}

}  // namespace

Typist::~Typist() {
  if (borrowed_.empty()) return;
  settle();
  for (const KeyCode key : borrowed_) assign(display_, key, NoSymbol);
}

void Typist::type(std::u32string_view text) {
  XkbStateRec state{};
  if (text.empty() || XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return;

  // Caps Lock would change the case of the text.
  const unsigned caps_lock = state.locked_mods & LockMask;
  if (caps_lock) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
  while (!text.empty()) type_batch(text, state.group);
  if (caps_lock) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, caps_lock);
}

void Typist::type_batch(std::u32string_view& text, unsigned group) {
  Layout layout = read_layout(display_, group);

  std::vector<Stroke> batch;
  bool layout_changed = false;
  for (; !text.empty(); text.remove_prefix(1)) {
    if (is_control(text.front())) continue;
    const KeySym keysym = keysym_of(text.front());
    if (!layout.strokes.contains(keysym)) {
      if (!layout.free_keys.empty()) {
        std::erase(borrowed_, layout.free_keys.back());
        borrowed_.insert(borrowed_.begin(), layout.free_keys.back());
        layout.free_keys.pop_back();
      }
      if (borrowed_.empty()) continue;
      const KeyCode key = borrowed_.front();
      if (std::ranges::count(batch, key, &Stroke::key)) break;
      if (std::ranges::count(unsettled_, key)) {
        // Clients may not have read what it typed last: the wait before this batch is struck serves
        // for that too.
        if (!batch.empty()) break;
        settle();
      }
      std::erase_if(layout.strokes, [key](const auto& entry) { return entry.second.key == key; });
      layout.strokes[keysym] = {key, false};
      assign(display_, key, keysym);
      layout_changed = true;
    }
    batch.push_back(layout.strokes[keysym]);
    if (std::erase(borrowed_, batch.back().key)) borrowed_.push_back(batch.back().key);
  }

  if (layout_changed) settle();
  for (const Stroke stroke : batch) {
    strike(display_, stroke);
    if (std::ranges::count(borrowed_, stroke.key) && !std::ranges::count(unsettled_, stroke.key)) {
      unsettled_.push_back(stroke.key);
    }
  }
}

void Typist::settle() {
  XSync(display_, False);
  std::this_thread::sleep_for(kSettleTime);
  unsettled_.clear();
}

}  // namespace velmorak::host
