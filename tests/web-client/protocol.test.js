import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import {
  ACTIONS,
  decode,
  encode,
  hidUsage,
  pcKeyToMac,
  pcModifiersToMac,
} from "../../web-client/protocol.js";

// The same vectors that the program's codec is tested with.
const VECTORS = JSON.parse(readFileSync(new URL("../proto/wire_vectors.json", import.meta.url)));

const hex = (bytes) => Buffer.from(bytes).toString("hex");
const bytesOf = (text) => new Uint8Array(Buffer.from(text.replaceAll(" ", ""), "hex"));

test("every message that the page writes is the program's frame, byte for byte", () => {
  for (const [name, write] of Object.entries(encode)) {
    const vectors = VECTORS.filter(({ message }) => message.type === name);
    assert.ok(vectors.length > 0, `no vector for ${name}`);
    for (const { message, frame } of vectors) {
      // A vector lists its fields in wire order, which is also the order of the arguments.
      const fields = Object.values(message).slice(1);
      assert.equal(hex(name === "action" ? write(ACTIONS[fields[0]]) : write(...fields)), frame);
    }
  }
});

test("every frame of the program is read as the same message, or left alone", () => {
  const unchanged = (message) => message;
  const read = {
    displayList: unchanged,
    pong: unchanged,
    notice: unchanged,
    keyboardLayout: unchanged,
    hostInfo: ({ osMajor, osMinor, osPatch, os, ...rest }) => ({
      ...rest,
      os: [osMajor, osMinor, osPatch],
      system: os === 1 ? "windows" : "macos",
    }),
    wallpaper: ({ displayId, data, ...rest }) => ({
      ...rest,
      displayID: displayId,
      data: bytesOf(data),
    }),
  };
  for (const { message, frame } of VECTORS) {
    const bytes = bytesOf(frame);
    assert.deepEqual(decode(bytes.buffer), read[message.type]?.(message) ?? { type: bytes[0] });
  }
});

test("a malformed frame throws", () => {
  const HOST_INFO = "0000 0000 0a00 0000 0000";
  for (const [frame, error] of [
    ["06 0000", RangeError],
    ["06 03000000 0000", /bad frame length/],
    ["06 03000000 0200 41", RangeError],
    ["06 03000000 0100 ff", TypeError],
    ["02 02000000 0100", RangeError],
    [`09 0b000000 ${HOST_INFO} 02`, /bad bool/],
    [`09 0c000000 ${HOST_INFO} 01 02`, /bad os/],
    [`09 0d000000 ${HOST_INFO} 01 01 00`, /trailing bytes/],
  ]) {
    assert.throws(() => decode(bytesOf(frame).buffer), error, frame);
  }
});

test("a text is limited by its bytes, and an unknown action is one that the program refuses", () => {
  assert.equal(encode.text("a".repeat(65_535)).length, 5 + 2 + 65_535);
  assert.throws(() => encode.text("é".repeat(32_768)), /string too long/);
  assert.equal(hex(encode.action("selfDestruct")), "2601000000ff");
});

test("each run of key codes ends on its standard usage", () => {
  const usages = {
    KeyZ: 0x1d,
    Digit0: 0x27,
    Backslash: 0x31,
    CapsLock: 0x39,
    F12: 0x45,
    PageDown: 0x4e,
    ArrowUp: 0x52,
    NumpadEnter: 0x58,
    Numpad0: 0x62,
    ContextMenu: 0x65,
    F20: 0x6f,
    Lang2: 0x91,
    MetaRight: 0xe7,
    OSLeft: 0xe3,
    F21: undefined,
    constructor: undefined,
  };
  for (const [code, usage] of Object.entries(usages)) assert.equal(hidUsage(code), usage, code);
});

test("a PC keyboard's Control and Windows keys trade places toward a Mac", () => {
  assert.deepEqual([0xe0, 0xe7, 0xe1].map(pcKeyToMac), [0xe3, 0xe4, 0xe1]);
  assert.deepEqual([2, 8, 10, 21].map(pcModifiersToMac), [8, 2, 10, 21]);
});
