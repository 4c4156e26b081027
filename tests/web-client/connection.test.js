// Pairing, the connection's steps and its failures.

import assert from "node:assert/strict";
import { test } from "node:test";

import { STUDY, host, openApp } from "./support/app.js";
import { notice } from "./support/host.js";

const INVITE = { ...STUDY, fingerprint: "1A7F-1A7F-1A7F-1A7F-1A7F-1A7F" };
const CONNECT = { s: "connect", ...STUDY, pair: false, request: false };

const step = (name) => ({ s: "step", step: name });
const failed = (kind, fields) => ({ s: "failed", kind, detail: "Why.", step: null, ...fields });

const stepStates = (app) =>
  app.page.locator(".steps li").evaluateAll((items) => items.map((item) => item.ariaLabel));

async function answerInvite(app, answer) {
  const { id, link } = await app.request("invite");
  await app.post({ s: "invite", id, ...answer });
  return link;
}

test("pairing by link leads from the first run to the picture and to the list", async (t) => {
  const app = await openApp(t, { paired: [], nearby: [STUDY] });
  await app.press("Pair Study PC");
  await app.press("Paste Link");
  assert.equal(await answerInvite(app, { error: "clipboard" }), null);
  await app.sees("The clipboard has no Fenwiq pairing link.");
  await app.sees("On “Study PC”, open Fenwiq’s pairing window");

  const field = app.page.getByRole("textbox", { name: "Pairing Link" });
  await field.fill("   ");
  assert.equal(await app.button("Pair").isDisabled(), true);
  await field.fill("fenwiq://pair?x");
  await field.press("Enter");
  assert.equal(await answerInvite(app, INVITE), "fenwiq://pair?x");
  await app.sees(INVITE.fingerprint);
  await app.press("Pair");
  assert.deepEqual(await app.request("connect"), { ...CONNECT, pair: true });

  await app.post(step("secure"), step("approve"));
  assert.deepEqual(await stepStates(app), [
    "Computer found (local network), Done",
    "Secure connection, Done",
    "Pairing with the computer, In progress",
    "Receiving video, Pending",
  ]);

  // The new list must not take the screen from the session.
  await app.page.evaluate((host) => program.paired.push(host), STUDY);
  await app.post({ s: "hosts", paired: [STUDY], nearby: [] });
  await app.admit();
  await app.showPicture();
  await app.press("Disconnect");
  await app.sees("2 displays · Connected just now");
});

test("a link that the program was handed is never accepted by Enter, and a bad one is explained", async (t) => {
  const app = await openApp(t, { launch: INVITE });
  await app.sees("Pair with “Study PC”?");
  await app.button("Pair").press("Enter");
  assert.equal(await app.page.getByRole("alertdialog").count(), 0);
  assert.deepEqual(await app.take("connect"), []);

  await app.page.evaluate(() => (program.launch = { error: "link" }));
  await app.post({ s: "launched" });
  await app.sees("This link isn’t from Fenwiq.");
});

test("pairing by code shows the code, confirms it once and waits 70 seconds", async (t) => {
  const app = await openApp(t, { paired: [], nearby: [{ ...STUDY, pair: true }] });
  await app.press("Pair Study PC");
  assert.deepEqual(await app.request("connect"), { ...CONNECT, request: true });
  await app.post(step("secure"), step("approve"), { s: "paircode", code: "048291" });
  await app.sees("048 291");

  await app.advance(69_999);
  assert.equal(await app.page.locator(".elapsed").count(), 0, "the card holds still");
  await app.press("It Matches");
  await app.request("confirmpaircode");
  await app.sees("Waiting for “Study PC” to allow it…");
  assert.equal(await app.button("It Matches").count(), 0);

  await app.advance(1);
  await app.sees("“Study PC” didn’t allow this PC");
  await app.sees("Timed out (70 s)");
  await app.press("Try Again");
  assert.deepEqual(await app.request("connect"), { ...CONNECT, request: true });
  await app.post({ s: "paircode", code: "111222" });
  await app.button("It Matches").waitFor();
  await app.admit();
  assert.equal(await app.page.locator(".pair-code").count(), 0);
});

test("a slow step gets a clock and a hint, and Cancel closes the session", async (t) => {
  const app = await openApp(t);
  await app.press("Connect");
  await app.button("Cancel").focus();
  await app.advance(2999);
  assert.deepEqual(await app.texts(".elapsed, .help"), []);
  await app.advance(1);
  const hint = "Make sure the computer is on and Fenwiq is open on it.";
  assert.deepEqual(await app.texts(".elapsed, .help"), ["3 s", hint]);
  await app.post(step("video"), notice("No display."));
  assert.deepEqual(await app.texts(".help"), ["No display."]);

  // The button has kept the focus through every redraw.
  await app.page.keyboard.press("Enter");
  await app.request("close");
  await app.sees("On This Network");
});

test("each failure is explained, with the tips and the action that fit", async (t) => {
  const app = await openApp(t, { launch: INVITE });
  const [retry, anotherLink] = ["Try Again", "Paste Another Link"];

  // A number among the events is that many seconds of silence.
  for (const [events, cause, failedStep, tipCount, action] of [
    [[failed("unreachable")], /isn’t responding on this network/, 0, 3, retry],
    [[6], /isn’t responding on this network/, 0, 3, retry],
    [[step("secure"), 4], /didn’t finish the secure connection/, 1, 1, retry],
    [[step("approve"), 10], /didn’t finish pairing/, 2, 1, anotherLink],
    [[step("video"), 5], /isn’t sending video/, 3, 0, retry],
    [[step("video"), notice("No encoder."), 5], /^No encoder\.$/, 3, 0, retry],
    [[failed("refused")], /refused the connection/, 0, 1],
    [[failed("untrusted")], /key doesn’t match/, 0, 1],
    [[step("approve"), failed("badCode")], /isn’t valid or has expired/, 2, 1, anotherLink],
    [[failed("version", { step: "secure" })], /“Study PC” have versions/, 1, 1, retry],
    [[step("video"), failed("closed")], /“Study PC” closed the connection/, 3, 1, retry],
    [[step("video"), failed("lost")], /was lost/, 3, 3, retry],
    [[failed("replaced", { by: "Den" })], /Another device \(Den\) took control/, 0, 1, "Reconnect"],
  ]) {
    await app.press("Pair");
    for (const event of events) {
      await (typeof event === "number" ? app.advance(event * 1000) : app.post(event));
    }
    assert.match((await app.texts(".cause p"))[0], cause);
    const states = await stepStates(app);
    assert.equal(
      states.findIndex((state) => state.endsWith("Failed")),
      failedStep,
      cause,
    );
    assert.equal(await app.page.locator(".tips li").count(), tipCount, cause);
    assert.deepEqual(await app.texts(".card .wide"), action ? [action] : [], cause);
    await app.request("close");

    await app.page.keyboard.press("Escape");
    await app.sees("On This Network");
    await app.post({ s: "launched" });
  }
});

test("a failure in a step that this connection does not have leaves every step pending", async (t) => {
  const app = await openApp(t);
  await app.press("Connect");
  await app.post(step("secure"), failed("unreachable", { step: "approve" }));
  assert.deepEqual(await stepStates(app), [
    "Finding the computer (local network), Pending",
    "Secure connection, Pending",
    "Receiving video, Pending",
  ]);
  assert.deepEqual(await app.texts(".cause p"), ["The computer didn’t finish pairing."]);
});

test("copied diagnostics leave out anything that could be a key", async (t) => {
  const app = await openApp(t, { permissions: ["clipboard-read", "clipboard-write"] });
  await app.press("Connect");
  const [short, long] = ["a".repeat(23), "Ab0+/=_-".repeat(3)];
  await app.post(failed("unreachable", { detail: `${short} ${long}.` }));
  await app.press("Show Diagnostics");
  await app.press("Copy");
  await app.eventually(
    async () => (await app.page.evaluate(() => navigator.clipboard.readText())).split("\n"),
    [
      "Route: Local network",
      "Step: Finding the computer",
      `Error: unreachable: ${short} […].`,
      "Time: 2031-03-12T15:00:00.000Z",
    ],
  );
});

test("answers find their own question, in whatever order they come", async (t) => {
  const app = await openApp(t);
  await app.press("Add Computer");
  await app.press("Paste Link");
  await app.press("Pair a Device…");
  await app.post({ s: "openpairing", id: (await app.request("openpairing")).id, ok: false });
  await app.sees("Reinstall Fenwiq and try again.");
  await app.press("OK");
  await answerInvite(app, INVITE);
  await app.sees("Pair with “Study PC”?");
});

test("a new connection ends the running one first", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  await app.page.evaluate((invite) => (program.launch = invite), { ...INVITE, ...host(2, "Den") });
  await app.post({ s: "launched" });
  await app.press("Pair");
  await app.sees("Den");
  const tags = await app.page.evaluate(() => program.requests.map(({ s }) => s));
  assert.deepEqual(tags.slice(-4), ["connect", "launch", "close", "connect"]);
});
