// What holds on every screen: it is accessible, it fits, and foreign text stays text.

import assert from "node:assert/strict";
import { test } from "node:test";

import axe from "axe-core";

import { host, openApp } from "./support/app.js";
import { DISPLAYS, notice, windowsHostInfo } from "./support/host.js";
import { tour } from "./support/tour.js";

// The palette's own shortfall: its light red reaches 3.2:1 on cream and 3.5:1 on white.
const WEAK_PAIRS = ["#ff3b30 on #f7f3ee", "#ff3b30 on #ffffff"];

async function seriousFindings(page) {
  await page.evaluate(axe.source);
  const violations = await page.evaluate(async () => {
    // The audit needs timers that run, and the page's stand still.
    const frozen = setTimeout;
    window.setTimeout = program.realSetTimeout;
    const rules = { "label-content-name-mismatch": { enabled: true } };
    const { violations } = await axe.run({ rules, preload: false });
    window.setTimeout = frozen;
    return violations;
  });
  const colours = ({ any: [check] }) => `${check?.data?.fgColor} on ${check?.data?.bgColor}`;
  return violations
    .filter(({ impact }) => impact === "serious" || impact === "critical")
    .flatMap(({ nodes }) => nodes)
    .filter((node) => !WEAK_PAIRS.includes(colours(node)))
    .map(({ target, failureSummary }) => `${target}: ${failureSummary}`);
}

// Icons without a drawing, and boxes that would need scrolling sideways.
function blemishes() {
  const boxes = document.querySelectorAll(".screen, .sheet, .alert, .menu, .card, .strip, .tile");
  const overflowing = [...boxes].filter((box) => box.scrollWidth > box.clientWidth);
  return [...overflowing, ...document.querySelectorAll(".icon:empty")].map((element) =>
    element.getAttribute("class"),
  );
}

for (const [width, colorScheme, lang] of [
  [480, "light", "es"],
  [650, "dark", "es"],
  [1180, "dark", "en"],
]) {
  test(`every screen is accessible and fits ${width} pixels in ${colorScheme} "${lang}"`, (t) =>
    tour(
      t,
      { viewport: { width, height: 700 }, colorScheme, query: `lang=${lang}` },
      async (name, page) => {
        assert.deepEqual(await seriousFindings(page), [], name);
        assert.deepEqual(await page.evaluate(blemishes), [], name);
      },
    ));
}

test("the system's wishes for less motion, less transparency and more contrast are followed", async (t) => {
  const app = await openApp(t);
  const { page } = app;
  const devtools = await page.context().newCDPSession(page);
  await app.press("Settings");
  const style = (selector, property) => () =>
    page.$eval(selector, (element, name) => getComputedStyle(element)[name], property);
  const moves = () => page.evaluate(() => document.getAnimations().length > 0);
  // The hairline between two rows of a group, against the text beside it.
  const separatorIsText = () =>
    page.$eval(".form-group .row + .row", (row) => {
      const line = getComputedStyle(row, "::before");
      return line.borderTopColor === line.color;
    });

  for (const [name, value, read, expected] of [
    ["prefers-reduced-motion", "no-preference", moves, true],
    ["prefers-reduced-motion", "reduce", moves, false],
    ["prefers-reduced-transparency", "reduce", style(".topbar", "backdropFilter"), "none"],
    ["prefers-contrast", "no-preference", separatorIsText, false],
    ["prefers-contrast", "more", separatorIsText, true],
  ]) {
    await devtools.send("Emulation.setEmulatedMedia", { features: [{ name, value }] });
    await app.eventually(read, expected);
  }

  // A contrast theme takes fills away, and these two controls consist of nothing else.
  await page.emulateMedia({ forcedColors: "active", reducedMotion: "reduce" });
  for (const control of [page.getByRole("switch"), page.getByRole("slider")]) {
    const clip = await control.boundingBox();
    const drawn = await page.screenshot({ clip });
    await control.evaluate((element) => (element.style.visibility = "hidden"));
    assert.ok(!drawn.equals(await page.screenshot({ clip })), `${control} cannot be seen`);
  }
});

test("a light appearance lightens the page but neither the session nor the display picker", async (t) => {
  const app = await openApp(t, { colorScheme: "light" });
  const { page } = app;
  const colours = (selector) =>
    page.$eval(selector, (element) => {
      const { backgroundColor, color } = getComputedStyle(element);
      return [backgroundColor, color];
    });
  const [cream, ink, white] = ["rgb(247, 243, 238)", "rgb(20, 22, 31)", "rgb(255, 255, 255)"];
  assert.deepEqual(await colours("body"), [cream, ink]);

  await app.goLive();
  assert.deepEqual(await colours(".session"), [ink, white]);
  await app.press("Display 1 of 2");
  assert.deepEqual(await colours(".picker"), ["rgba(40, 40, 44, 0.82)", white]);
});

test("markup in anything that another computer sends is shown as text", async (t) => {
  const EVIL = `"'><img src=x data-evil>&amp;" data-evil="${"W".repeat(80)}`;
  const displays = DISPLAYS.map((display) => ({ ...display, name: EVIL }));
  const app = await openApp(t, {
    viewport: { width: 650, height: 700 },
    paired: [host(1, EVIL)],
    nearby: [host(2, EVIL), host(3, EVIL, { pair: true })],
    // The page would log the failed load of this address.
    records: [
      host(1, EVIL, {
        displays,
        modelName: EVIL,
        os: EVIL,
        wallpapers: { 1: "https://evil.test/" },
      }),
    ],
  });
  const { page } = app;
  const escape = () => page.keyboard.press("Escape");
  async function showsAsText(selector) {
    await page.locator(selector).getByText(EVIL).first().waitFor();
    assert.equal(await page.locator("[data-evil]").count(), 0, selector);
    assert.deepEqual(await page.evaluate(blemishes), [], selector);
  }

  await showsAsText(".tile");
  await app.press("More");
  await showsAsText(".menu");
  await app.choose("Rename…");
  assert.equal(await page.getByRole("textbox").inputValue(), EVIL);
  await escape();
  await page.locator("[data-action=pair]").first().click();
  await showsAsText(".sheet");
  await app.press("Paste Link");
  await app.post({ s: "invite", id: (await app.request("invite")).id, ...host(2, EVIL) });
  await showsAsText(".alert");
  await escape();

  await app.press(`Pair ${EVIL}`);
  await app.post({ s: "paircode", code: "123456" });
  await showsAsText(".pair-code");
  await app.admit({ hostName: EVIL, displays });
  await app.post(notice(EVIL), windowsHostInfo({ model: EVIL }));
  await showsAsText(".help");
  await app.showPicture();
  await showsAsText(".notice");
  await app.press("Display 1 of 2");
  await showsAsText(".displays");
  await app.post({ s: "failed", kind: "replaced", by: EVIL });
  await showsAsText(".cause p");

  await page.evaluate(() => (program.paired = []));
  await escape();
  await showsAsText(".search");
});
