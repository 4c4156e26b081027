// The page's codec of the wire protocol: the input it sends and the host messages it reads. The
// tests hold it to the same vectors as the codec in src/proto.

import { FrameReader, bool, f32, frame, string, u8, u16, u32, u64 } from "./protocol/frame.js";

export { Modifier, hidUsage, pcKeyToMac, pcModifiersToMac } from "./protocol/keyboard.js";

/** An action travels as its index in this list. */
export const ACTIONS = Object.freeze([
  "missionControl",
  "appExpose",
  "showDesktop",
  "launchpad",
  "notificationCenter",
  "spaceLeft",
  "spaceRight",
  "appSwitcher",
  "spotlight",
  "previousDisplay",
  "nextDisplay",
]);

export const ScrollPhase = Object.freeze({ none: 0, began: 1, changed: 2, ended: 3, cancelled: 4 });

/** Each function returns one whole frame. */
export const encode = {
  selectDisplay: (id) => frame(0x03, u32(id)),
  ping: (nonce, sentMicros) => frame(0x04, u64(nonce), u64(sentMicros)),
  requestKeyframe: () => frame(0x11),
  pointerMove: (x, y) => frame(0x20, f32(x), f32(y)),
  pointerButton: (button, isDown) => frame(0x21, u8(button), bool(isDown)),
  scroll: (dx, dy, phase = 0, momentum = 0) =>
    frame(0x22, f32(dx), f32(dy), u8(phase), u8(momentum)),
  key: (code, isDown, modifiers) => frame(0x23, u16(code), bool(isDown), u8(modifiers)),
  text: (text) => frame(0x24, string(text)),
  action: (name) => frame(0x26, u8(ACTIONS.indexOf(name))),
  keyboardLayout: (id) => frame(0x27, string(id)),
};

function readDisplay(read) {
  return {
    id: read.u32(),
    name: read.string(),
    pixelWidth: read.u32(),
    pixelHeight: read.u32(),
    scale: read.f32(),
    isMain: read.bool(),
  };
}

function readHostInfo(read) {
  const info = {
    modelIdentifier: read.string(),
    modelName: read.string(),
    os: [read.u16(), read.u16(), read.u16()],
    sharesWallpaper: read.bool(),
    // A host of an older protocol version ends the message here, and is a Mac.
    system: ["macos", "windows"][read.remaining > 0 ? read.u8() : 0],
  };
  if (!info.system) throw new Error("bad os");
  if (read.remaining > 0) throw new Error("trailing bytes");
  return info;
}

/** Decodes an ArrayBuffer that holds exactly one frame, or throws. */
export function decode(buffer) {
  const read = new FrameReader(buffer);
  switch (read.type) {
    case 0x02:
      return {
        type: "displayList",
        displays: Array.from({ length: read.u16() }, () => readDisplay(read)),
      };
    case 0x05:
      return { type: "pong", nonce: read.u64(), sentMicros: read.u64(), replyMicros: read.u64() };
    case 0x06:
      return { type: "notice", text: read.string() };
    case 0x09:
      return { type: "hostInfo", ...readHostInfo(read) };
    case 0x0a:
      return {
        type: "wallpaper",
        displayID: read.u32(),
        revision: read.u32(),
        format: read.u8(),
        data: read.bytes(read.remaining),
      };
    case 0x27:
      return { type: "keyboardLayout", id: read.string() };
    default:
      return { type: read.type };
  }
}
