// The page's transport: requests go to the program as JSON, and everything the program posts is
// routed to a waiting question, a standing listener or the session on screen. The connection itself
// runs in the program; there is no network code here.

import { fromBase64, toBase64 } from "./base64.js";
import { decode } from "./protocol.js";
import { t } from "./strings.js";
import { VideoStream } from "./transport/video-stream.js";

const STEPS = ["reach", "secure", "approve", "video"];

// In seconds. Comparing a code and allowing the request over there takes a person longer.
const STEP_TIMEOUT = { reach: 6, secure: 4, approve: 10, video: 5 };
const PAIR_CODE_WAIT = 70;

// Has the program ask the host for a key frame: a plain line, like the marks that are sent back.
const KEY_FRAME_LINE = "keyframe";

/** The session on screen or connecting. */
let active = null;

/** Who takes the next object with a given question id or tag. */
const waiting = new Map();
let asked = 0;

const post = (request) => window.ipc.postMessage(JSON.stringify(request));

function ask(request) {
  const id = ++asked;
  return new Promise((resolve) => {
    waiting.set(id, (answer) => {
      waiting.delete(id);
      resolve(answer);
    });
    post({ ...request, id });
  });
}

function receive(object) {
  const taker = waiting.get(object.id ?? object.s);
  if (taker) taker(object);
  else active?.receive(object);
}

/** Why a session ended. `step` is the step that it was in. */
export class Failure extends Error {
  constructor(kind, detail, step) {
    super(detail || kind);
    this.kind = kind;
    this.step = step;
  }
}

/** What the screens know about the program. */
export const platform = {
  name: "windows",
  version: new URLSearchParams(location.search).get("version"),
  // The program's keyboard hook maps a PC keyboard toward a Mac; the page's keys go as they are.
  pcKeyboard: false,
  fullscreen: { on: false, toggle: () => post({ s: "fullscreen" }) },

  /** `callback` gets the host lists now and on every change, until the next call replaces it. */
  watchHosts(callback) {
    waiting.set("hosts", callback);
    post({ s: "hosts" });
  },
  async forget(key) {
    post({ s: "forget", key });
  },
  /** Has the program read a pairing link: the given text, or the clipboard's when it is null. */
  invite: (link) => ask({ s: "invite", link }),
  launchInvite: () => ask({ s: "launch" }),
  onLaunch(callback) {
    waiting.set("launched", callback);
  },
  openPairing: () => ask({ s: "openpairing" }),
  onUpdate(callback) {
    waiting.set("update", callback);
    post({ s: "update" });
  },
};

/**
 * One connection attempt and the live session that it becomes. Its events are "step", "paircode",
 * "admitted", "message", "stream", "stats", "failed" and "closed".
 */
export class Session extends EventTarget {
  startedAt = performance.now();
  current = null;
  stepStarted = null;
  hostName = null;
  stats = null;
  live = false;
  ended = false;

  // The program keeps the clock and chooses the path, so these never change.
  clock = { offsetMicros: 0, rtt: Infinity };
  hasTurn = false;

  #timer = null;
  #video = null;

  /** `pairing` is null, {} to use the confirmed link, or {request: true} for a code. */
  constructor(host, { pairing = null, relayOnly = false } = {}) {
    super();
    this.host = host;
    this.pairing = pairing;
    this.relayOnly = relayOnly;
    this.steps = STEPS.filter((step) => pairing || step !== "approve");
  }

  start() {
    active?.close();
    active = this;
    this.step("reach");
    const { key, name, alias } = this.host;
    const request = this.pairing?.request === true;
    const pair = this.pairing !== null && !request;
    post({ s: "connect", key, name: alias || name, pair, request });
  }

  step(step, seconds = STEP_TIMEOUT[step]) {
    this.current = step;
    this.stepStarted = performance.now();
    clearTimeout(this.#timer);
    if (!this.live) {
      const detail = t("Timed out ({n} s)", { n: seconds });
      const timeOut = () => this.fail(new Failure("timeout", detail, step));
      this.#timer = setTimeout(timeOut, seconds * 1000);
    }
    this.#emit("step", { step });
  }

  receive(object) {
    if (this.ended) return;
    if ("d" in object) {
      this.frame(object);
      return;
    }
    switch (object.s) {
      case "step":
        this.step(object.step);
        break;
      case "paircode":
        this.step("approve", PAIR_CODE_WAIT);
        this.#emit("paircode", { code: object.code });
        break;
      case "admitted":
        this.hostName = object.hostName;
        this.#emit("admitted", { hostName: this.hostName });
        break;
      case "message":
        this.#emit("message", { message: decode(fromBase64(object.b).buffer) });
        break;
      case "video":
        this.video();
        break;
      case "stats":
        this.stats = { route: "Red local", ...object.stats };
        this.#emit("stats", { stats: this.stats });
        break;
      case "failed":
        this.fail(programFailure(object));
        break;
    }
  }

  video() {
    this.#video?.close();
    this.#video = new VideoStream({
      onError: (error) => this.fail(new Failure("lost", `Decoder: ${error.message}`)),
      onKeyFrameNeeded: () => window.ipc.postMessage(KEY_FRAME_LINE),
    });
    this.#emit("stream", { stream: this.#video.stream });
  }

  /** The hand-over time becomes the picture's media time, where the latency probe finds it. */
  frame({ t: handedOver, d: accessUnit }) {
    this.#video?.decode(fromBase64(accessUnit), handedOver);
  }

  /** The screen reports its first picture; from then on no step has a time limit. */
  firstFrame() {
    if (this.live || this.ended) return;
    this.live = true;
    clearTimeout(this.#timer);
    this.#emit("step", { step: null });
  }

  /** `bytes` is one frame from `encode`. */
  send(bytes) {
    if (!this.ended) post({ s: "send", b: toBase64(bytes) });
  }

  confirmPairCode() {
    if (!this.ended) post({ s: "confirmpaircode" });
  }

  /** Takes no quality settings: the program sets the video quality itself. */
  sendJSON() {}

  fail(failure) {
    if (this.ended) return;
    failure.step ??= this.current;
    this.close();
    this.#emit("failed", { failure });
  }

  close() {
    if (this.ended) return;
    this.ended = true;
    clearTimeout(this.#timer);
    this.#video?.close();
    if (active === this) {
      active = null;
      post({ s: "close" });
    }
    this.#emit("closed");
  }

  #emit(type, detail) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }
}

function programFailure({ kind, detail, step, by }) {
  const text = by
    ? t("Another device ({name}) took control of this computer", { name: by })
    : detail;
  return new Failure(kind, text, step);
}

/** A typed code is not how this program pairs: a Session with {request: true} compares one. */
export async function pairWithCode() {
  throw new Failure("badCode", t("Pairing with a code isn’t available on Windows yet."));
}

waiting.set("fullscreen", ({ on }) => (platform.fullscreen.on = on));
window.chrome?.webview?.addEventListener("message", (event) => receive(event.data));
// For a shell that delivers objects by evaluating script.
window.velmorak = { receive };
