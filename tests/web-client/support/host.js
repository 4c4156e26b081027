// What a host sends: wire frames, and H.264 made by ffmpeg.

import { execFileSync } from "node:child_process";

import { bool, f32, frame, string, u8, u16, u32 } from "../../../web-client/protocol/frame.js";

export const DISPLAYS = [
  { id: 1, name: "Built-in Retina Display", w: 3024, h: 1964, isMain: true },
  { id: 2, name: "LG UltraFine 27″", w: 5120, h: 2880, isMain: false },
];

const message = (bytes) => ({ s: "message", b: Buffer.from(bytes).toString("base64") });

export function displayList(displays = DISPLAYS) {
  const fields = ({ id, name, w, h, isMain }) => [
    u32(id),
    string(name),
    u32(w),
    u32(h),
    f32(1),
    bool(isMain),
  ];
  return message(frame(0x02, u16(displays.length), ...displays.flatMap(fields)));
}

export function windowsHostInfo({
  model = "Windows PC",
  build = 22631,
  sharesWallpaper = true,
} = {}) {
  const version = [10, 0, build].map(u16);
  return message(
    frame(0x09, string("PC"), string(model), ...version, bool(sharesWallpaper), u8(1)),
  );
}

export const notice = (text) => message(frame(0x06, string(text)));

export function wallpaper(displayID, format, bytes) {
  return message(frame(0x0a, u32(displayID), u32(1), u8(format), bytes));
}

/** The access units of a clip in base64: a key frame, then delta frames. */
export function clip({ size, frames }) {
  const command = `-v error -f lavfi -i testsrc2=size=${size}:rate=60 -frames:v ${frames}
    -pix_fmt yuv420p -c:v libx264 -level 3.1 -tune zerolatency -x264-params aud=1 -f h264 -`;
  const stream = execFileSync("ffmpeg", command.split(/\s+/), { maxBuffer: Infinity });
  const atDelimiters = /(?=\0\0\0\x01\x09)/;
  return stream
    .toString("latin1")
    .split(atDelimiters)
    .map((unit) => btoa(unit));
}
