// The real page in Chromium, with the program's side played by the test. The page's clock stands
// still unless a test moves it, so no time limit can run out on a busy machine.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, before } from "node:test";

import { chromium } from "playwright-core";

import { BUILT } from "./built-page.js";
import { DISPLAYS, clip, displayList } from "./host.js";

const ORIGIN = "https://velmorak.localhost";
const NOW = new Date("2031-03-12T15:00:00Z");
const PATIENCE_MS = 60_000;

/** A picture twice as wide as it is tall. */
export const CLIP = clip({ size: "640x320", frames: 4 });

export const host = (digit, name, fields) => ({ key: `${digit}a7f`.repeat(16), name, ...fields });
export const STUDY = host(1, "Study PC");

let browser;
before(async () => {
  const executablePath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  browser = await chromium.launch({ executablePath, args: ["--disable-gpu"] });
});
after(() => browser.close());

// Runs in the page before its own scripts, and answers what the program answers without a host.
function installProgram(program) {
  const webview = new EventTarget();
  const { port1, port2 } = new MessageChannel();
  port2.onmessage = ({ data }) => program.deliver(data);

  Object.assign(program, {
    requests: [],
    lines: [],
    realSetTimeout: setTimeout.bind(window),
    deliver: (data) => webview.dispatchEvent(new MessageEvent("message", { data })),
  });
  const answers = {
    hosts: () => ({ s: "hosts", paired: program.paired, nearby: program.nearby }),
    forget({ key }) {
      program.paired = program.paired.filter((host) => host.key !== key);
      return answers.hosts();
    },
    launch: ({ id }) => ({ s: "invite", id, ...program.launch }),
  };
  window.program = program;
  window.chrome = Object.assign(window.chrome ?? {}, { webview });
  window.ipc = {
    postMessage(text) {
      if (!text.startsWith("{")) return program.lines.push(text);
      const request = JSON.parse(text);
      program.requests.push(request);
      if (answers[request.s]) port1.postMessage(answers[request.s](request));
    },
  };
}

function serve(route) {
  const url = new URL(route.request().url());
  const file = path.join(BUILT, url.pathname);
  if (url.origin === ORIGIN && existsSync(file)) return route.fulfill({ path: file });
  return route.fulfill({ status: 404 });
}

/** A frame that the page sent, as words: "move 0.5 0.25", "button 0 down", "key 4 up 0". */
function describeFrame(base64) {
  const bytes = Buffer.from(base64, "base64");
  const float = (at) => Number(bytes.readFloatLE(at).toFixed(3));
  const direction = (at) => (bytes[at] ? "down" : "up");
  const phases = ["none", "began", "changed", "ended", "cancelled"];
  const words = {
    0x03: () => ["select", bytes.readUInt32LE(5)],
    0x20: () => ["move", float(5), float(9)],
    0x21: () => ["button", bytes[5], direction(6)],
    0x22: () => ["scroll", float(5), float(9), phases[bytes[13]]],
    0x23: () => ["key", bytes.readUInt16LE(5), direction(7), bytes[8]],
    0x26: () => ["action", bytes[5]],
  };
  return words[bytes[0]]().join(" ");
}

class App {
  #frames = 0;

  constructor(page) {
    this.page = page;
  }

  button(name) {
    return this.page.getByRole("button", { name, exact: true }).last();
  }

  press(name) {
    return this.button(name).click();
  }

  choose(name) {
    return this.page.getByRole("menu").getByText(name, { exact: true }).click();
  }

  sees(text) {
    return this.page.getByText(text).first().waitFor();
  }

  /** The text of every match, with its white space collapsed. */
  async texts(selector) {
    const texts = await this.page.locator(selector).allTextContents();
    return texts.map((text) => text.replace(/\s+/g, " ").trim());
  }

  advance(milliseconds) {
    return this.page.clock.runFor(milliseconds);
  }

  /** Waits until `read` gives `expected`. */
  async eventually(read, expected) {
    const deadline = Date.now() + PATIENCE_MS;
    for (;;) {
      try {
        return assert.deepEqual(await read(), expected);
      } catch (error) {
        if (Date.now() > deadline) throw error;
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
    }
  }

  post(...objects) {
    return this.page.evaluate((objects) => objects.forEach(program.deliver), objects);
  }

  /** Takes the requests with this tag that the page has made since the last call. */
  take(tag) {
    return this.page.evaluate((tag) => {
      const taken = program.requests.filter(({ s }) => s === tag);
      program.requests = program.requests.filter(({ s }) => s !== tag);
      return taken;
    }, tag);
  }

  /** Waits for the one request with this tag. */
  async request(tag) {
    const requests = [];
    await this.eventually(async () => requests.push(...(await this.take(tag))), 1);
    return requests[0];
  }

  async sent() {
    return (await this.take("send")).map(({ b }) => describeFrame(b));
  }

  /** Waits until the frames sent since the last look are exactly these. */
  async expectSent(...expected) {
    const frames = [];
    const enough = async () => frames.push(...(await this.sent())) >= expected.length;
    await this.eventually(enough, true).catch(() => {});
    assert.deepEqual(frames, expected);
  }

  admit({ hostName = STUDY.name, displays = DISPLAYS } = {}) {
    const admitted = [{ s: "admitted", hostName }, { s: "step", step: "video" }, { s: "video" }];
    return this.post(...admitted, displayList(displays));
  }

  videoFrame(accessUnit = CLIP[0]) {
    const t = NOW.getTime() * 1000 + 16_667 * this.#frames++;
    return { t, p: t, d: accessUnit };
  }

  /** Sends a single key frame, as a host with a still screen does, and waits for its picture. */
  async showPicture() {
    await this.post(this.videoFrame());
    await this.page.locator(".connection").waitFor({ state: "detached" });
  }

  /** Connects to the first computer, and forgets what the page sent on the way. */
  async goLive(admission) {
    await this.page.locator("[data-connect]").first().click();
    await this.admit(admission);
    await this.showPicture();
    await this.sent();
  }

  /** The page's own record of its hosts. */
  records() {
    return this.page.evaluate(async () => (await import("/store.js")).hosts());
  }

  async reload() {
    await this.page.reload();
    await this.page.locator(".home").waitFor();
  }
}

/**
 * Opens the page for the test `t`, which fails if the page logs an error. `scripts` run before the
 * page's own; `records` are put into its storage; the rest of the options are the browser's.
 */
export async function openApp(t, options = {}) {
  const { paired = [STUDY], nearby = [], launch = { error: null }, ...rest } = options;
  const { query = "", scripts = [], records, ...browserOptions } = rest;
  const context = await browser.newContext({
    viewport: { width: 1000, height: 700 },
    locale: "en-US",
    timezoneId: "UTC",
    reducedMotion: "reduce",
    ...browserOptions,
  });
  context.setDefaultTimeout(PATIENCE_MS);
  await context.route("**", serve);
  await context.addInitScript(installProgram, { paired, nearby, launch });
  await context.clock.install({ time: NOW - 3_600_000 });
  await context.clock.pauseAt(NOW);
  for (const script of scripts) await context.addInitScript(script);

  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.stack));
  page.on("console", (entry) => entry.type() === "error" && errors.push(entry.text()));
  // Some errors, such as that of a resize loop, only reach the window.
  await page.addInitScript(() =>
    addEventListener("error", (event) => console.error(event.message)),
  );
  t.after(async () => {
    await context.close();
    assert.deepEqual(errors, []);
  });

  const app = new App(page);
  await page.goto(`${ORIGIN}/index.html?${query}`);
  await page.locator(".home").waitFor();
  if (records) {
    await page.evaluate(async (list) => (await import("/store.js")).save("hosts", list), records);
    await app.reload();
  }
  return app;
}

export const devScript = (name) => ({ path: path.join(BUILT, "dev", name) });
export const hoursAgo = (hours) => new Date(NOW - hours * 3_600_000).toISOString();
