// Keys travel as usages of page 0x07 (Keyboard/Keypad) of the USB HID Usage Tables.

export const Modifier = Object.freeze({
  shift: 1,
  control: 2,
  option: 4,
  command: 8,
  capsLock: 16,
});

const words = (text) => text.split(/\s+/);
const each = (prefix, characters) => [...characters].map((character) => prefix + character);

// Each run is a first usage and the `KeyboardEvent.code`s that count up from it.
const RUNS = [
  [0x04, each("Key", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")],
  [0x1e, each("Digit", "1234567890")],
  [0x28, words("Enter Escape Backspace Tab Space Minus Equal BracketLeft BracketRight Backslash")],
  [0x33, words("Semicolon Quote Backquote Comma Period Slash CapsLock")],
  [0x3a, words("F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12")],
  [0x46, words("PrintScreen ScrollLock Pause Insert Home PageUp Delete End PageDown")],
  [0x4f, words("ArrowRight ArrowLeft ArrowDown ArrowUp")],
  [0x53, words("NumLock NumpadDivide NumpadMultiply NumpadSubtract NumpadAdd NumpadEnter")],
  [0x59, each("Numpad", "1234567890")],
  [0x63, words("NumpadDecimal IntlBackslash ContextMenu")],
  [0x67, words("NumpadEqual F13 F14 F15 F16 F17 F18 F19 F20")],
  [0x87, ["IntlRo"]],
  [0x89, ["IntlYen"]],
  [0x90, words("Lang1 Lang2")],
  [
    0xe0,
    words("ControlLeft ShiftLeft AltLeft MetaLeft ControlRight ShiftRight AltRight MetaRight"),
  ],
  [0xe3, ["OSLeft"]],
  [0xe7, ["OSRight"]],
];

const USAGES = new Map(RUNS.flatMap(([first, codes]) => codes.map((code, i) => [code, first + i])));

const CONTROL_AND_GUI = { 0xe0: 0xe3, 0xe3: 0xe0, 0xe4: 0xe7, 0xe7: 0xe4 };

export const hidUsage = (code) => USAGES.get(code);

/** Swaps each Control key with the Windows key of its side, so Ctrl+C is Command+C on a Mac. */
export const pcKeyToMac = (usage) => CONTROL_AND_GUI[usage] ?? usage;

export function pcModifiersToMac(mask) {
  const { control, command } = Modifier;
  const others = mask & ~(control | command);
  return others | (mask & control ? command : 0) | (mask & command ? control : 0);
}
