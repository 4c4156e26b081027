// The session screen: what the host tells, the strip and the display picker.

import assert from "node:assert/strict";
import { test } from "node:test";

import { CLIP, STUDY, openApp } from "./support/app.js";
import { DISPLAYS, displayList, notice, wallpaper, windowsHostInfo } from "./support/host.js";

const stats = (rtt, framesDropped = 0) => ({ s: "stats", stats: { rtt, mbps: 8, framesDropped } });
const isVisible = (app, selector) => app.page.locator(selector).isVisible();

async function dragStrip(app, to) {
  const { x, y } = await app.button("Move Controls").boundingBox();
  await app.page.mouse.move(x + 20, y + 20);
  await app.page.mouse.down();
  await app.page.mouse.move(...to(x + 20, y + 20), { steps: 3 });
  await app.page.mouse.up();
}

test("the wanted display is selected, else the main one, else the first", async (t) => {
  const app = await openApp(t, { records: [{ ...STUDY, displays: DISPLAYS }] });
  await app.press("More");
  await app.choose(DISPLAYS[1].name);
  await app.admit();
  const other = { ...DISPLAYS[1], id: 7 };
  await app.post(
    displayList(),
    displayList([other, DISPLAYS[0]]),
    displayList([other]),
    displayList([]),
  );
  await app.expectSent("select 2", "select 2", "select 1", "select 7");
});

test("the picker switches displays behind a cover, which the next picture lifts", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  await app.press("Display 1 of 2");
  assert.equal(await app.page.locator(".display:focus img").count(), 1);
  await app.press("LG UltraFine 27″, 5120 by 2880");
  await app.expectSent("select 2");
  await app.advance(50);
  assert.deepEqual(await app.texts("[aria-live=assertive]"), ["Display LG UltraFine 27 inch"]);
  assert.equal(await isVisible(app, ".switch-cover"), true);

  await app.post(app.videoFrame(CLIP[1]));
  await app.page.locator(".switch-cover").waitFor({ state: "hidden" });
  await app.button("Display 2 of 2").waitFor();
  await app.post(displayList(DISPLAYS.slice(1)));
  assert.equal(await isVisible(app, "[data-action=displays]"), false);
});

test("what the host tells about itself is remembered, and chooses its actions", async (t) => {
  const app = await openApp(t);
  await app.goLive({ hostName: "Renamed" });
  async function remembered() {
    const [{ name, system, os, wallpapers }] = await app.records();
    return [name, system, os, wallpapers];
  }
  await app.post(windowsHostInfo(), wallpaper(1, 0, [1, 2, 3]), wallpaper(2, 1, [4]));
  await app.eventually(remembered, [
    "Renamed",
    "windows",
    "11",
    { 1: "data:image/jpeg;base64,AQID" },
  ]);
  await app.post(windowsHostInfo({ build: 19045, sharesWallpaper: false }));
  await app.eventually(remembered, ["Renamed", "windows", "10", {}]);

  await app.press("PC Actions");
  await app.choose("Search");
  await app.expectSent("action 8");
  await app.post({ s: "fullscreen", on: true });
  await app.press("PC Actions");
  await app.choose("Exit Full Screen");
  await app.request("fullscreen");
});

test("the end of a session leaves full screen, and never enters it", async (t) => {
  const app = await openApp(t);
  for (const on of [false, true]) {
    await app.goLive();
    await app.post({ s: "fullscreen", on });
    await app.press("Disconnect");
    await app.sees("Computers");
    assert.equal((await app.take("fullscreen")).length, Number(on));
  }
});

test("a dismissed notice stays away until the host says something else", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  await app.post(notice("Locked."));
  await app.press("Dismiss");
  for (const [text, shows] of [
    ["Locked.", false],
    ["Asleep.", true],
    ["", false],
  ]) {
    await app.post(notice(text));
    assert.equal(await isVisible(app, ".notice"), shows, text);
  }
});

test("the latency card shows a slow connection by itself, and eased numbers on request", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  for (const [sample, slow] of [
    [stats(80), false],
    [stats(81), true],
    [stats(80), false],
    [stats(80, 1), true],
  ]) {
    await app.post(sample);
    assert.equal(await isVisible(app, ".latency"), slow);
  }
  await app.page.locator(".route").click();
  await app.post(stats(30));
  const box = await app.page.locator(".latency").boundingBox();
  await app.advance(250);
  assert.deepEqual(await app.texts(".latency-value"), ["60 ms", "—", "—", "8.0 Mbps"]);
  await app.post(stats(2));
  await app.advance(5000);
  assert.deepEqual(await app.texts(".route-number"), ["2"]);
  assert.deepEqual(await app.page.locator(".latency").boundingBox(), box);
});

test("the strip hides behind its tab when it is not in use", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  async function showsAfter(milliseconds, expected) {
    await app.advance(milliseconds);
    assert.equal(await isVisible(app, ".strip"), expected);
    assert.equal(await isVisible(app, ".strip-tab"), !expected);
  }
  await app.page.mouse.move(500, 50);
  await showsAfter(3999, true);
  await showsAfter(1, false);
  await app.press("Show Controls");
  await app.button("Mac Actions").hover();
  await showsAfter(8000, true);

  await app.press("Mac Actions");
  await app.page.mouse.move(900, 50);
  await showsAfter(8000, true);
  await app.page.keyboard.press("Escape");
  await showsAfter(4000, false);
  await app.page.keyboard.press("KeyA");
  await showsAfter(0, true);
});

test("the strip is dragged to the nearest edge or docked, and stays there next time", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  const box = (selector = ".strip") => app.page.locator(selector).boundingBox();
  const start = await box();
  assert.equal(start.x, 8);
  await dragStrip(app, (x, y) => [x, y + 3]);
  assert.deepEqual(await box(), start);

  await dragStrip(app, (_x, y) => [980, y + 40]);
  const moved = { ...start, x: 1000 - 8 - start.width, y: start.y + 40 };
  assert.deepEqual(await box(), moved);
  await app.reload();
  await app.goLive();
  assert.deepEqual(await box(), moved);

  await app.button("Move Controls").click({ button: "right" });
  await app.choose("Docked at Bottom");
  await app.page.mouse.move(500, 50);
  await app.advance(9000);
  assert.equal(await isVisible(app, ".strip"), true);
  assert.equal((await box("video")).height, (await box()).y);

  await dragStrip(app, (x) => [x, 20]);
  assert.equal((await box()).y, 8);
  assert.equal((await box("video")).height, 700);
});

test("a reset during a session slows the wheel at once, but moves the strip only next time", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  const wheelNotch = () =>
    app.page.locator("video").dispatchEvent("wheel", { deltaY: 1, deltaMode: 1 });
  const isDocked = () => app.page.locator(".strip").evaluate((strip) => strip.matches(".docked"));
  await app.button("Move Controls").click({ button: "right" });
  await app.choose("Docked at Bottom");
  await app.button("Move Controls").click({ button: "right" });
  await app.choose("Settings");
  await app.page.getByRole("slider").press("End");
  await app.press("Reset Settings");
  await app.press("Reset");
  await app.sees("1.00");
  await app.press("OK");
  await app.sent();
  await wheelNotch();
  await app.expectSent("scroll 0 -40 none");
  assert.equal(await isDocked(), true);

  await app.press("Disconnect");
  await app.goLive();
  assert.equal(await isDocked(), false);
});

test("disconnecting asks first once the session is ten seconds old", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  await app.advance(10_001);
  await app.press("Show Controls");
  await app.press("Disconnect");
  await app.press("Cancel");
  assert.deepEqual(await app.take("close"), []);

  // A failure takes the open question away with the session.
  await app.press("Disconnect");
  await app.sees("Disconnect from “Study PC”?");
  await app.post({ s: "failed", kind: "replaced", by: "Den" });
  await app.press("Reconnect");
  await app.admit();
  await app.showPicture();
  await app.press("Disconnect");
  await app.sees("On This Network");
});

test("a video that the system pauses is covered and played again", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  await app.page.locator("video").evaluate((video) => video.pause());
  await app.sees("Available when the car is parked");
  await app.advance(2000);
  await app.page.locator(".paused").waitFor({ state: "hidden" });
});
