// Input as the exact frames that leave the page. In the 1000 by 700 window the picture is 1000 by
// 500, with 100 pixels of letterbox above and below.

import assert from "node:assert/strict";
import { test } from "node:test";

import { openApp } from "./support/app.js";

async function openSession(t, options) {
  const app = await openApp(t, options);
  await app.goLive();
  return app;
}

const dispatch = (app, type, init) => app.page.locator("video").dispatchEvent(type, init);

test("a click in the letterbox sends nothing, and a drag may leave the picture", async (t) => {
  const app = await openSession(t);
  const { mouse } = app.page;
  await mouse.move(500, 50);
  await app.expectSent("move 0.5 0");
  await mouse.down();
  await mouse.up();
  await app.expectSent();

  await mouse.move(250, 225);
  await mouse.down();
  await mouse.move(1200, 900);
  await mouse.move(30, 350);
  await mouse.up();
  const press = ["move 0.25 0.25", "move 0.25 0.25", "button 0 down"];
  await app.expectSent(...press, "move 1 1", "move 0.03 0.5", "button 0 up");
});

test("buttons that overlap are each pressed and released", async (t) => {
  const app = await openSession(t);
  const { mouse } = app.page;
  await mouse.move(500, 350);
  for (const button of ["left", "right", "middle"]) await mouse.down({ button });
  for (const button of ["left", "middle", "right"]) await mouse.up({ button });
  await dispatch(app, "pointerdown", { pointerType: "mouse", button: 3, clientY: 350 });
  assert.deepEqual(
    (await app.sent()).filter((frame) => frame.startsWith("button")),
    ["0 down", "1 down", "2 down", "0 up", "2 up", "1 up"].map((change) => `button ${change}`),
  );
});

test("wheel notches are single steps, and pixel deltas a gesture that a pause ends", async (t) => {
  const app = await openSession(t);
  const wheel = (deltaMode, deltaX, deltaY) =>
    dispatch(app, "wheel", { deltaMode, deltaX, deltaY });
  await wheel(1, 0, 1);
  await wheel(2, -1, 0);
  await app.expectSent("scroll 0 -40 none", "scroll 400 0 none");

  await wheel(0, 0, 5);
  await app.advance(119);
  await wheel(0, 2, 7);
  await app.advance(119);
  await app.expectSent("scroll 0 -5 began", "scroll -2 -7 changed");
  await app.advance(1);
  await app.expectSent("scroll 0 0 ended");

  await app.button("Move Controls").click({ button: "right" });
  await app.choose("Settings");
  await app.page.getByRole("slider").press("End");
  await app.press("OK");
  await app.sent();
  await wheel(1, 0, -1);
  await app.expectSent("scroll 0 120 none");
});

test("fingers tap, press long and scroll, and a pinch zooms only here", async (t) => {
  const app = await openSession(t, { hasTouch: true });
  const devtools = await app.page.context().newCDPSession(app.page);
  const touch = (type, ...points) =>
    devtools.send("Input.dispatchTouchEvent", {
      type: `touch${type}`,
      touchPoints: points.map(([x, y], id) => ({ x, y, id })),
    });

  await app.page.touchscreen.tap(250, 350);
  await app.expectSent("move 0.25 0.5", "button 0 down", "button 0 up");

  await touch("Start", [750, 350]);
  await app.expectSent("move 0.75 0.5");
  await app.advance(500);
  await touch("End");
  await app.expectSent("button 1 down", "button 1 up");

  await touch("Start", [400, 350], [600, 350]);
  await touch("Move", [400, 350], [620, 350]);
  await app.expectSent("move 0.4 0.5", "scroll 10 0 began");
  await touch("Move", [400, 350], [800, 350]);
  await touch("End");
  await app.expectSent("scroll 0 0 ended");

  // Twice the size around (600, 350): that point is where it was, and others lie half as far.
  await app.page.touchscreen.tap(800, 450);
  await app.expectSent("move 0.7 0.6", "button 0 down", "button 0 up");
});

test("a pen taps and drags like a finger, and hovers without a trace", async (t) => {
  const app = await openSession(t);
  const devtools = await app.page.context().newCDPSession(app.page);
  const pen = (type, x, buttons) =>
    devtools.send("Input.dispatchMouseEvent", {
      type: `mouse${type}`,
      pointerType: "pen",
      button: type === "Moved" && !buttons ? "none" : "left",
      buttons,
      x,
      y: 350,
    });

  await pen("Moved", 200, 0);
  await pen("Pressed", 250, 1);
  await pen("Released", 250, 0);
  await app.expectSent("move 0.25 0.5", "button 0 down", "button 0 up");

  await pen("Pressed", 500, 1);
  await pen("Moved", 1200, 1);
  await pen("Released", 1200, 0);
  await app.expectSent("move 0.5 0.5", "button 0 down", "move 1 0.5", "button 0 up");
});

test("Fn with an arrow steps through the displays instead of being sent", async (t) => {
  const app = await openSession(t);
  for (const init of [
    { code: "ArrowLeft", modifierFn: true },
    { code: "ArrowLeft", modifierFn: true, repeat: true },
    { code: "ArrowRight", modifierFn: true },
    { code: "ArrowRight" },
  ]) {
    await dispatch(app, "keydown", init);
  }
  await app.expectSent("select 2", "select 1", "key 79 down 0");
});

test("keys go with their modifiers, once, and F11 stays here", async (t) => {
  const app = await openSession(t);
  const { keyboard } = app.page;
  await keyboard.press("Control+Shift+KeyA");
  await app.expectSent(
    "key 224 down 2",
    "key 225 down 3",
    "key 4 down 3",
    "key 4 up 3",
    "key 225 up 2",
    "key 224 up 0",
  );

  await keyboard.down("Meta");
  await keyboard.down("Alt");
  await keyboard.down("Tab");
  await keyboard.down("Tab");
  await keyboard.up("Meta");
  await keyboard.up("Tab");
  await app.expectSent(
    "key 227 down 8",
    "key 226 down 12",
    "key 43 down 12",
    "key 227 up 4",
    "key 43 up 0",
  );

  await keyboard.down("F11");
  await keyboard.down("F11");
  await dispatch(app, "keydown", { code: "AudioVolumeUp" });
  await app.request("fullscreen");
  await app.expectSent();
});

test("an open menu keeps new keys from the host, but not the release of a held one", async (t) => {
  const app = await openSession(t);
  await app.page.keyboard.down("Shift");
  await app.press("Mac Actions");
  await app.page.keyboard.up("Shift");
  await app.page.keyboard.press("KeyA");
  await app.page.keyboard.press("Escape");
  await app.expectSent("key 225 down 1", "key 225 up 0");
});

test("a button is released even if a question has opened over the picture", async (t) => {
  const app = await openSession(t);
  await app.page.mouse.move(500, 350);
  await app.page.mouse.down();
  await app.page.evaluate(() => (program.launch = { error: "link" }));
  await app.post({ s: "launched" });
  await app.sees("This link isn’t from Fenwiq.");
  await app.page.mouse.move(500, 360);
  await app.page.mouse.up();
  assert.equal((await app.sent()).at(-1), "button 0 up");
});

test("nothing stays held when the window loses the focus or the session ends", async (t) => {
  const app = await openSession(t);
  const { keyboard, mouse } = app.page;
  await mouse.move(500, 350);
  for (const letGo of [
    () => app.page.evaluate(() => dispatchEvent(new Event("blur"))),
    () => app.button("Disconnect").dispatchEvent("click"),
  ]) {
    await keyboard.down("Shift");
    await mouse.down();
    await dispatch(app, "wheel", { deltaY: 1 });
    await app.sent();
    await letGo();
    await keyboard.up("Shift");
    await mouse.up();
    await app.expectSent("button 0 up", "scroll 0 0 ended", "key 225 up 0");
  }
});
