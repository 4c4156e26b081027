// The modules that decide things without a page.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { describe, test } from "node:test";

import { chipMarkup, chipSpoken } from "../../web-client/chip.js";
import { Gestures } from "../../web-client/gestures.js";
import { causes, hostKind, osName, screenLabel } from "../../web-client/platform-name.js";
import { chipNumber, ease, fps, mbps, ms, settled } from "../../web-client/readout.js";
import { edgeOf, floatingLayout, snap } from "../../web-client/screens/session/strip-geometry.js";
import { fingerprint, relativeAge } from "../../web-client/store.js";
import { nalUnits } from "../../web-client/transport/video-stream.js";
import { BUILT, UPDATE_HOST, importBuilt } from "./support/built-page.js";

const require = createRequire(import.meta.url);

describe("the readout", () => {
  test("never prints a value wider than the room kept for it", () => {
    for (const [format, value, text] of [
      [ms, 999.4, "999 ms"],
      [ms, 999.6, "1.0 s"],
      [ms, -5, "0 ms"],
      [ms, 250_000, "99.9 s"],
      [ms, NaN, "—"],
      [mbps, 99.94, "99.9 Mbps"],
      [mbps, 99.95, "100 Mbps"],
      [mbps, 1500, "999 Mbps"],
      [mbps, null, "—"],
      [fps, 59.6, "60 fps"],
      [fps, 4000, "999 fps"],
      [chipNumber, 999.5, "999+"],
    ]) {
      assert.equal(format(value), text);
    }
  });

  test("eases toward a target and settles on it, while values come and go at once", () => {
    const target = { rtt: 0, fps: 60, mbps: null, glass: NaN };
    let shown = ease({ rtt: 100, fps: null, mbps: 8 }, target);
    assert.deepEqual(shown, { ...target, rtt: 60 });
    assert.equal(settled(shown, target), false);
    for (let step = 0; step < 15; step++) shown = ease(shown, target);
    assert.equal(settled(shown, target), true);
  });
});

describe("the chip", () => {
  test("speaks its state, and never rounds a loss down to nothing", () => {
    const slow = "Slow connection, local network, 90 milliseconds";
    for (const [state, text] of [
      [{}, "Connecting to “Study”"],
      [{ rtt: 1.2, fps: 60, framesDropped: 0 }, "Connection, local network, 1 millisecond"],
      [{ rtt: 90, slow: true, fps: 57, framesDropped: 3 }, `${slow}, 5% of frames lost`],
      [{ rtt: 90, slow: true, fps: 998, framesDropped: 1 }, `${slow}, 1% of frames lost`],
    ]) {
      assert.equal(chipSpoken({ route: "Red local", ...state }, "Study"), text);
    }
  });

  test("shows the eased time, but only the latest one decides whether it is idle", () => {
    for (const [state, className, text] of [
      [{ rtt: 40, shown: 12, layout: "full" }, "route full", "12 ms Local network"],
      [{ rtt: 1200, slow: true, layout: "compact" }, "route compact slow", "999+ ms"],
      [{ shown: 12, slow: true, layout: "vertical" }, "route vertical idle", "— ms"],
    ]) {
      const chip = chipMarkup({ route: "Red local", ...state });
      assert.equal(chip.className, className);
      assert.equal(chip.html.replace(/(<[^>]*>|\s)+/g, " ").trim(), text);
    }
  });
});

describe("gestures", () => {
  const PICTURE = { x: 100, y: 0, width: 200, height: 100 };

  // A step is "METHOD ID X Y TIME", "tick TIME" or "cancel".
  function play(script, options) {
    const gestures = new Gestures(options);
    const messages = script.split(", ").flatMap((step) => {
      const [method, ...numbers] = step.split(" ");
      return gestures[method](...numbers.map(Number), PICTURE);
    });
    return messages.map((message) => Object.values(message).join(" ")).join(", ");
  }

  const ONE = "down 1 150 50 0";
  const TWO = `${ONE}, down 2 250 50 0`;
  const START = "move 0.25 0.5";
  for (const [name, script, expected, options] of [
    [
      "a tap clicks",
      `${ONE}, move 1 158 50 9, up 1 158 50 299`,
      `${START}, button 0 true, button 0 false`,
    ],
    ["a slow tap does not", `${ONE}, tick 250, up 1 150 50 300`, START],
    [
      "a long press is one secondary click",
      `${ONE}, tick 499, tick 500, tick 550, up 1 150 50 600`,
      `${START}, button 1 true, button 1 false`,
    ],
    [
      "a finger in the letterbox does nothing",
      "down 1 99 50 0, tick 600, move 1 200 50 9, up 1 200 50 99",
      "",
    ],
    [
      "a drag stays on the picture's edge",
      `${ONE}, move 1 400 50 9, tick 600, up 1 400 50 700`,
      `${START}, button 0 true, move 1 0.5, button 0 false`,
    ],
    [
      "a second finger ends a drag",
      `${ONE}, move 1 200 50 9, down 2 250 50 9`,
      `${START}, button 0 true, move 0.5 0.5, button 0 false`,
    ],
    [
      "two fingers scroll and never click",
      `${TWO}, move 1 150 60 9, move 2 250 58 9, up 1 150 60 20, up 2 250 58 30`,
      `${START}, scroll 0 5 1, scroll 0 4 2, scroll 0 0 3`,
    ],
    [
      "scrolling follows the settings",
      `${TWO}, move 1 154 60 9, cancel`,
      `${START}, scroll -6 -15 1, scroll 0 0 4`,
      { naturalScroll: false, scrollSpeed: 3 },
    ],
    [
      "spreading ends the scroll and zooms from then on",
      `${TWO}, move 2 260 50 9, move 2 270 50 9, move 2 250 50 9, up 2 250 50 9`,
      `${START}, scroll 5 0 1, scroll 0 0 3, zoom 1.2 210 50, zoom 1 200 50`,
    ],
    [
      "what is left of three fingers starts no scroll",
      `${TWO}, down 3 200 50 0, up 3 200 50 9, move 1 150 60 9`,
      START,
    ],
    [
      "a cancelled drag lets go",
      `${ONE}, move 1 200 50 9, cancel, up 1 200 50 20`,
      `${START}, button 0 true, move 0.5 0.5, button 0 false`,
    ],
  ]) {
    test(name, () => assert.equal(play(script, options), expected));
  }
});

describe("the strip", () => {
  const AREA = { width: 1000, height: 600 };

  test("starts on the leading edge only where there is room", () => {
    const edge = (width, height) => edgeOf({ edge: null }, { width, height });
    assert.deepEqual(
      [edge(600, 560), edge(599, 800), edge(1280, 559)],
      ["leading", "bottom", "bottom"],
    );
  });

  test("keeps out of the corners, with its tab against the edge", () => {
    for (const [edge, position, width, height, strip, tab] of [
      ["leading", 0, 58, 200, [8, 52], [0, 108]],
      ["trailing", 1, 58, 200, [934, 348], [956, 404]],
      ["top", 0.5, 300, 58, [350, 8], [456, 0]],
      ["bottom", 0, 950, 58, [25, 534], [456, 556]],
    ]) {
      const layout = floatingLayout(edge, position, { width, height }, AREA);
      assert.deepEqual(Object.values(layout).map(Object.values), [strip, tab], edge);
    }
  });

  test("snaps to the edge nearest the pointer, the earlier one on a tie", () => {
    const box = { left: 100, top: 50, width: 200, height: 200 };
    const snapped = (x, y) => Object.values(snap({ x, y }, box, AREA)).slice(0, 2);
    assert.deepEqual(snapped(980, 300), ["trailing", 0.25]);
    assert.deepEqual(snapped(500, 300), ["top", 0.2]);
  });
});

test("a host is named after its own system, and is a computer until it has told it", () => {
  for (const [host, ...expected] of [
    [{ system: "macos" }, "mac", "macOS", "Mac screen", ["screen"]],
    [{ system: "windows", modelName: "Not Linux" }, "windows", "Windows", "Computer screen", []],
    [{ system: "windows", modelName: "LINUX PC" }, "linux", "Linux", "Computer screen", []],
    [{ modelName: "MacBook Pro" }, null, "", "Computer screen", []],
  ]) {
    const videoTips = causes(host, "windows").video.tips;
    assert.deepEqual(
      [hostKind(host), osName(host), screenLabel(host, "windows"), videoTips],
      expected,
    );
  }
});

test("an age counts hours for half a day, and calendar days after that", () => {
  for (const [date, now, text] of [
    ["03-12T07:59:01", "03-12T08:00", "just now"],
    ["03-12T07:00:01", "03-12T08:00", "59m ago"],
    ["03-11T22:00", "03-12T08:00", "10h ago"],
    ["03-11T19:00", "03-12T08:00", "yesterday"],
    ["03-12T01:00", "03-12T23:00", "22h ago"],
    ["03-10T23:00", "03-12T01:00", "2d ago"],
  ]) {
    assert.equal(relativeAge(`2031-${date}`, new Date(`2031-${now}`)), text);
  }
  assert.equal(relativeAge(undefined), null);
});

test("a fingerprint is the start of the key in six groups", () => {
  assert.equal(fingerprint("0123456789abcdef".repeat(4)), "0123-4567-89AB-CDEF-0123-4567");
});

test("an update is offered only if it is not dismissed and leads to the update site", async () => {
  const { updateOffer } = await importBuilt("update.js");
  const url = `https://${UPDATE_HOST}/get`;
  const unnormalised = `HTTPS://${UPDATE_HOST}:443/get`;
  assert.deepEqual(updateOffer({ version: "2", url: unnormalised }, "1"), { version: "2", url });
  assert.equal(updateOffer({ version: "2", url }, "2"), null);
  assert.equal(updateOffer({ url }, "1"), null);
  for (const other of [
    `http://${UPDATE_HOST}/`,
    `https://${UPDATE_HOST}:8443/`,
    `https://user@${UPDATE_HOST}/`,
    `https://:secret@${UPDATE_HOST}/`,
    `https://${UPDATE_HOST}.evil.test/`,
    "javascript:alert(1)",
    "not an address",
  ]) {
    assert.equal(updateOffer({ version: "2", url: other }), null, other);
  }
});

test("NAL units are cut at start codes of either length", () => {
  const data = Uint8Array.of(1, 9, 0, 0, 0, 1, 0x67, 0, 1, 0, 0, 1, 0x68, 0, 0, 0, 1, 0x65, 1);
  const units = [...nalUnits(data)].map((unit) => [...unit]);
  assert.deepEqual(units, [
    [0x67, 0, 1],
    [0x68, 0],
    [0x65, 1],
  ]);
});

test("an icon is Lucide's drawing, announced only with a label, and nothing for an unknown name", async () => {
  const { ICONS, icon } = await importBuilt("ui/icons.js");
  const lucide = JSON.parse(readFileSync(require.resolve("lucide-static/icon-nodes.json"), "utf8"));
  const shapes = (markup) => markup.match(/<\w+/g);
  assert.deepEqual(
    shapes(ICONS.wifi),
    lucide.wifi.map(([tag]) => `<${tag}`),
  );

  const labelled = icon("wifi", "Local “<b>”");
  assert.match(labelled, /role="img" aria-label="Local “&#60;b&#62;”"/);
  assert.doesNotMatch(labelled, /aria-hidden/);
  assert.match(icon("wifi"), /aria-hidden="true"/);
  for (const name of ["no-such-icon", "constructor", "__proto__"]) {
    assert.match(icon(name), /^<svg [^>]*>\s*<\/svg>$/, name);
  }
});

test("the icon set's licence is served beside it", () => {
  const served = readFileSync(path.join(BUILT, "ui/LICENSE-lucide.txt"), "utf8");
  assert.match(served, /^ISC License/);
  assert.equal(served, readFileSync(require.resolve("lucide-static/LICENSE"), "utf8"));
});
