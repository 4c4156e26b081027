import assert from "node:assert/strict";
import { test } from "node:test";

import { STUDY, host, hoursAgo, openApp } from "./support/app.js";
import { SITE, UPDATE_HOST } from "./support/built-page.js";

const titles = (app) => app.texts(".tile h2");

test("computers are listed nearby first, then by last use, then by name in the page's language", async (t) => {
  const paired = ["Ñu", "Nz", "Old", "Recent", "Near"].map((name, i) => host(i, name));
  const app = await openApp(t, {
    query: "lang=es",
    paired,
    nearby: [paired[4], host(7, "Stranger"), host(8, "")],
    records: [
      { ...paired[2], lastConnected: hoursAgo(90) },
      { ...paired[3], name: "Its former name", lastConnected: hoursAgo(2) },
    ],
  });
  assert.deepEqual(await titles(app), ["Near", "Recent", "Old", "Nz", "Ñu"]);
  assert.deepEqual(await app.texts(".nearby h3"), ["Stranger"]);
  assert.equal(await app.page.getAttribute("html", "lang"), "es");
});

test("the layout follows the width, and tiles are rebuilt only when it changes", async (t) => {
  const displays = [{ id: 1 }, { id: 2 }];
  const facts = { modelName: "Tower 14″", system: "windows", os: "11", lastConnected: hoursAgo(3) };
  const app = await openApp(t, { records: [{ ...STUDY, ...facts, displays }] });
  const tile = app.page.locator(".tile");
  const gutter = 1000 - (await app.page.locator(".hosts").evaluate((list) => list.clientWidth));

  async function resize(width, activity) {
    await app.page.setViewportSize({ width: width + gutter, height: 700 });
    await app.eventually(() => app.advance(20).then(() => app.texts(".activity")), [activity]);
  }
  await resize(499, "2 displays · 3h ago");
  await resize(500, "Offline · seen 3h ago");
  await tile.focus();
  await resize(699, "Offline · seen 3h ago");
  assert.equal(await tile.evaluate((element) => element === document.activeElement), true);
  await resize(700, "2 displays · Seen 3h ago");
  assert.equal(
    await tile.getAttribute("aria-label"),
    "Study PC, offline, Tower 14 inch · Windows 11, 2 displays, seen 3h ago",
  );
});

test("an alias lasts, names the connection, and is cleared by the host's own name or by spaces", async (t) => {
  const app = await openApp(t);
  async function rename(text, alias) {
    await app.press("More");
    await app.choose("Rename…");
    await app.page.keyboard.type(`${text}\n`);
    await app.eventually(() => titles(app), [alias ?? STUDY.name]);
    assert.equal((await app.records())[0].alias, alias);
  }
  await rename(" Attic ", "Attic");
  await rename(STUDY.name, null);
  await rename("Cellar", "Cellar");
  await rename("  ", null);
  await rename("Loft", "Loft");

  await app.reload();
  await app.page.locator(".tile").press("Enter");
  const connect = { s: "connect", key: STUDY.key, name: "Loft", pair: false, request: false };
  assert.deepEqual(await app.request("connect"), connect);
});

test("unpairing asks first, then forgets the computer in the page and in the program", async (t) => {
  const app = await openApp(t, { records: [STUDY] });
  await app.page.locator(".tile").press("Meta+Backspace");
  await app.sees("Unpair “Study PC”?");
  await app.page.keyboard.press("Escape");
  assert.deepEqual(await app.records(), [STUDY]);

  await app.page.locator(".tile").click({ button: "right" });
  await app.page.keyboard.press("ArrowUp");
  await app.page.keyboard.press("Enter");
  await app.press("Unpair");
  await app.sees("Looking for computers on this network…");
  assert.deepEqual(await app.take("forget"), [{ s: "forget", key: STUDY.key }]);
  assert.deepEqual(await app.records(), []);
});

test("a dismissed update stays away, and a newer one shows", async (t) => {
  const app = await openApp(t);
  const update = (version) => ({ s: "update", version, url: `https://${UPDATE_HOST}/${version}` });
  const banner = app.page.locator(".update");
  await app.post(update("2.0"));
  await app.press("Dismiss");
  // Storage serves its requests in order, so this waits for the page's own.
  await app.records();

  await app.reload();
  await app.post(update("2.0"));
  await app.records();
  assert.equal(await banner.count(), 0);
  await app.post(update("2.1"));
  assert.equal(await banner.getByRole("link").getAttribute("href"), update("2.1").url);
});

test("settings last across a reload until they are reset", async (t) => {
  const app = await openApp(t, { query: "version=0.1.4" });
  const values = () => app.texts(".sheet .value");
  await app.press("Settings");
  await app.page.getByRole("slider").press("End");
  await app.page.getByRole("switch").check();

  await app.reload();
  await app.press("Settings");
  assert.deepEqual(await values(), ["3.00", "0.1.4 (Windows)"]);
  assert.equal(await app.page.getByRole("switch").isChecked(), true);
  assert.equal(await app.page.getByText("Privacy Policy").getAttribute("href"), `${SITE}/privacy/`);

  await app.press("Reset Settings");
  await app.press("Reset");
  await app.eventually(values, ["1.00", "0.1.4 (Windows)"]);
  assert.equal(await app.page.getByRole("switch").isChecked(), false);
});

test("the store migrates an old record, keeps concurrent changes and survives a failed one", async (t) => {
  const app = await openApp(t);
  await app.page.evaluate(async () => {
    const store = await import("/store.js");
    await store.save("hosts", undefined);
    await store.save("host", "old");
    await Promise.allSettled([
      store.upsertHost("new", { alias: "A" }),
      store.upsertHost("new", { unstorable() {} }),
      store.upsertHost("new", { os: "11" }),
    ]);
  });
  assert.deepEqual(await app.records(), [
    { key: "old", name: "Mac" },
    { key: "new", name: "Mac", alias: "A", os: "11" },
  ]);
});

test("saved settings are laid over the defaults, and broken ones give the defaults", async (t) => {
  const app = await openApp(t);
  const strip = (saved) =>
    app.page.evaluate(async (text) => {
      localStorage.setItem("inputSettings", text);
      return (await import("/store.js")).settings().strip;
    }, saved);
  const defaults = { edge: null, position: 0.5, docked: false, showsKeys: false };
  assert.deepEqual(await strip('{"strip": {"edge": "top"}}'), { ...defaults, edge: "top" });
  for (const broken of ["null", "{", "7"]) assert.deepEqual(await strip(broken), defaults);
});

test("without any storage one can still connect, change settings and unpair", async (t) => {
  function refuseStorage() {
    const refuse = () => {
      throw new DOMException("refused", "SecurityError");
    };
    indexedDB.open = Storage.prototype.getItem = Storage.prototype.setItem = refuse;
  }
  const app = await openApp(t, { scripts: [refuseStorage] });
  await app.goLive();
  await app.page.locator(".route").click();
  await app.sees("RTT");
  await app.press("Disconnect");
  await app.press("More");
  await app.choose("Unpair…");
  await app.press("Unpair");
  await app.sees("Your computer, on this PC");
});
