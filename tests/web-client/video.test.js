// The road of a picture through the real decoder, and the scripts that measure and drive it.

import assert from "node:assert/strict";
import { test } from "node:test";

import { CLIP, devScript, host, openApp } from "./support/app.js";
import { clip, displayList, notice } from "./support/host.js";

// Keeps every decoder that the page makes, with what it was asked to do.
function watchDecoders() {
  window.decoders = [];
  window.VideoDecoder = class extends VideoDecoder {
    chunks = [];
    configure(config) {
      decoders.push(Object.assign(this, { config }));
      super.configure(config);
    }
    decode(chunk) {
      this.chunks.push(chunk.type);
      super.decode(chunk);
    }
  };
}

// Keeps the page's pending timers.
function watchTimers() {
  window.timers = new Set();
  const real = { setTimeout, setInterval, clearTimeout, clearInterval };
  const kept = (id) => timers.add(id) && id;
  window.setInterval = (action, delay) => kept(real.setInterval(action, delay));
  window.setTimeout = (action, delay) => {
    const id = real.setTimeout(() => timers.delete(id) && action(), delay);
    return kept(id);
  };
  for (const clear of ["clearTimeout", "clearInterval"]) {
    window[clear] = (id) => timers.delete(id) && real[clear](id);
  }
}

const decoders = (app) =>
  app.page.evaluate(() =>
    decoders.map(({ config, chunks, state }) => ({ ...config, chunks, state })),
  );

const videoWidth = (app) => app.page.locator("video").evaluate((video) => video.videoWidth);

test("without a hardware decoder the first key frame is decoded in software", async (t) => {
  const app = await openApp(t, { scripts: [watchDecoders] });
  await app.press("Connect");

  // All in one go: the picture must not be lost while the video element is still starting either.
  const frames = [CLIP[1], CLIP[0]].map((unit) => app.videoFrame(unit));
  await app.post({ s: "video" }, displayList(), ...frames);
  await app.page.locator(".connection").waitFor({ state: "detached" });

  const common = { codec: "avc1.64001f", optimizeForLatency: true, chunks: ["key"] };
  assert.deepEqual(await decoders(app), [
    { ...common, hardwareAcceleration: "prefer-hardware", state: "closed" },
    { ...common, hardwareAcceleration: "no-preference", state: "configured" },
  ]);
});

test("the picture follows a change of size in the stream, which takes the host's notice away", async (t) => {
  const app = await openApp(t);
  await app.goLive();
  const noticeShown = () => app.page.locator(".notice").isVisible();
  // A host that changes resolution says so, and then sends its display list anew.
  await app.post(notice("The display changed to 320 × 240."), displayList(), displayList());
  assert.equal(await noticeShown(), true);
  await app.post(app.videoFrame(clip({ size: "320x240", frames: 1 })[0]));
  await app.eventually(() => videoWidth(app), 320);
  await app.eventually(noticeShown, false);
});

test("a decoder that falls far behind skips to a key frame, which it asks for", async (t) => {
  const app = await openApp(t, { scripts: [watchDecoders] });
  await app.goLive();
  const post = (...units) => app.post(...units.map((unit) => app.videoFrame(CLIP[unit])));
  const chunks = async () => (await decoders(app)).at(-1).chunks;

  // What a page finds waiting after it stood still for some seconds.
  await post(...Array(50).fill([0, 1, 2, 3]).flat());
  await app.eventually(() => app.page.evaluate(() => program.lines), ["keyframe"]);
  const taken = (await chunks()).length;
  assert.ok(taken < 200, `${taken} chunks`);

  await post(3, 0, 1);
  assert.deepEqual((await chunks()).slice(taken), ["key", "delta"]);
});

test("a window that is hidden while connecting goes live without presenting a picture", async (t) => {
  function presentNothing() {
    HTMLVideoElement.prototype.requestVideoFrameCallback = () => 0;
  }
  function setHidden(value) {
    Object.defineProperty(document, "hidden", { value, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }
  const app = await openApp(t, { scripts: [presentNothing] });
  const card = app.page.locator(".connection");
  await app.press("Connect");
  await app.admit();
  await app.page.evaluate(setHidden, true);
  assert.equal(await card.count(), 1);
  await app.showPicture();
  await app.press("Disconnect");

  // Hidden between the picture's arrival and its showing.
  await app.page.evaluate(setHidden, false);
  await app.press("Connect");
  await app.admit();
  await app.post(app.videoFrame());
  await app.page.locator("video").evaluate((video) => video.play());
  await app.page.evaluate(setHidden, true);
  await card.waitFor({ state: "detached" });
});

test("a stream that cannot be decoded fails the session", async (t) => {
  const app = await openApp(t);
  await app.press("Connect");
  await app.admit();
  await app.post(app.videoFrame(btoa("\0\0\x01\x67\x64\0\x1e\xff\0\0\x01\x65\xff")));
  await app.press("Show Diagnostics");
  await app.sees("Error: lost: Decoder: ");
});

test("connecting many times leaves no listener, timer, decoder or view behind", async (t) => {
  const app = await openApp(t, { scripts: [watchDecoders, watchTimers] });
  const devtools = await app.page.context().newCDPSession(app.page);
  async function listenersOf(expression) {
    const { result } = await devtools.send("Runtime.evaluate", { expression });
    const { listeners } = await devtools.send("DOMDebugger.getEventListeners", {
      objectId: result.objectId,
    });
    return listeners.map(({ type }) => type).sort();
  }
  const globalListeners = () => Promise.all(["window", "document"].map(listenersOf));
  // The test driver adds listeners of its own on first use.
  await app.button("Connect").evaluate(() => {});
  const before = await globalListeners();

  const endings = [
    () => app.press("Disconnect"),
    () => app.post({ s: "failed", kind: "lost" }).then(() => app.press("Back to Computers")),
  ];
  for (const end of [...endings, ...endings]) {
    await app.goLive();
    await app.page.locator("video").dispatchEvent("wheel", { deltaY: 1 });
    await app.page.locator("video").evaluate((video) => video.pause());
    await app.post(...[10, 70].map((rtt) => ({ s: "stats", stats: { rtt } })));
    await app.advance(50);
    await end();
    await app.sees("On This Network");
    assert.equal(await app.page.evaluate(() => timers.size), 0);
  }
  assert.deepEqual(await globalListeners(), before);
  assert.deepEqual(new Set((await decoders(app)).map(({ state }) => state)), new Set(["closed"]));
  assert.equal(await app.page.locator("video, .strip, .scrim").count(), 0);
});

test("the latency probe answers pings and reports each shown picture once", async (t) => {
  const app = await openApp(t, { scripts: [devScript("latency-probe.js")] });
  const lines = () => app.page.evaluate(() => program.lines.splice(0));
  await app.post({ ping: 1234 });
  assert.match((await lines()).join("\n"), /^ready\npong 1234 \d{16}$/);

  await app.goLive();
  const [_neverSent, later] = [app.videoFrame(), { ...app.videoFrame(CLIP[1]), p: 7 }];
  await app.page.locator("video").evaluate((video, frame) => {
    program.deliver(frame);
    return new Promise((resolve) => video.requestVideoFrameCallback(resolve));
  }, later);
  await app.advance(2000);

  const reports = await lines();
  assert.equal(reports.length, 1);
  const [word, skipped, ...times] = reports[0].split(" ");
  assert.deepEqual([word, skipped, times.length], ["shown", "1", 12]);
  assert.deepEqual(times.slice(6, 8), [`${later.t}`, "7"]);
  for (const time of times.slice(0, 6)) assert.match(time, /^\d{16}$/);
});

test("the hosts fixture fills the list, connects by itself and reloads once", async (t) => {
  const app = await openApp(t, {
    query: "fixture=session&navigate=5",
    paired: [host(4, "Studio Mac Studio"), host(3, "MacBook Pro")],
    scripts: [devScript("hosts-fixture.js")],
  });
  await app.sees("MacBook Pro 14″ · macOS 26.1");
  await app.advance(3000);
  assert.equal((await app.request("connect")).name, "MacBook Pro");

  await Promise.all([app.page.waitForEvent("load"), app.advance(2000)]);
  await app.sees("On This Network");
  await app.advance(6000);
  await app.request("connect");
  assert.equal((await app.records()).length, 4);
});
