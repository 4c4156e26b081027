import { toBase64 } from "../../base64.js";
import { screenLabel } from "../../platform-name.js";
import { encode } from "../../protocol.js";
import { platform } from "../../session.js";
import { t } from "../../strings.js";
import { showEquipos } from "../home/home.js";
import {
  JPEG_URL_PREFIX,
  displayName,
  displayPicture,
  rememberHost,
  spokenName,
} from "../host-record.js";
import { confirmDestructive } from "../kit/alert.js";
import { announce } from "../kit/announce.js";
import { el, html } from "../kit/markup.js";
import { page } from "../page.js";
import { ControlStrip } from "./control-strip.js";
import { KeyInput } from "./key-input.js";
import { LatencyMeter } from "./latency-meter.js";
import { MouseInput } from "./mouse-input.js";
import { Stage } from "./stage.js";
import { TouchInput } from "./touch-input.js";
import { WheelInput } from "./wheel-input.js";

// A session younger than this was probably opened by mistake, and ends without a question.
const ASK_BEFORE_DISCONNECT_MS = 10_000;

const WALLPAPER_JPEG = 0;

// Windows 11 still calls itself version 10.
const FIRST_WINDOWS_11_BUILD = 22000;

function osVersion(system, [major, minor, build]) {
  if (system !== "windows") return `${major}.${minor}`;
  return build >= FIRST_WINDOWS_11_BUILD ? "11" : `${major}`;
}

/**
 * The session screen: the host's picture, the strip, and the input that goes back. It lives until
 * its session closes; its parts tie their listeners and timers to `signal`, which aborts then.
 */
export class SessionView {
  /** The host's displays, and the id of the selected one. */
  displays = [];
  display = null;

  #startedAt = performance.now();
  #lifetime = new AbortController();
  #wantedDisplay;
  #inputs;

  constructor(host, session, { displayID, onLive }) {
    this.host = host;
    this.session = session;
    this.signal = this.#lifetime.signal;
    this.wallpapers = { ...host.wallpapers };
    this.#wantedDisplay = displayID;

    this.stage = new Stage(this.signal, () => {
      onLive();
      this.#live();
    });
    this.meter = new LatencyMeter(this);
    this.strip = new ControlStrip(this);
    this.#inputs = [MouseInput, WheelInput, TouchInput, KeyInput].map((Input) => new Input(this));

    // Inert while it lies under the connection card.
    this.element = el(html`<main class="session" inert></main>`);
    this.element.append(this.stage.element, this.strip.tab, this.strip.element);
    this.#nameVideo();

    const on = (type, listener) => session.addEventListener(type, ({ detail }) => listener(detail));
    on("stream", ({ stream }) => this.stage.play(stream));
    on("message", ({ message }) => this.receive(message));
    on("stats", ({ stats }) => this.meter.update(stats));
    on("closed", () => this.#teardown());
    addEventListener("blur", () => this.releaseAll(), { signal: this.signal });
  }

  receive(message) {
    switch (message.type) {
      case "displayList":
        this.#takeDisplays(message.displays);
        break;
      case "hostInfo":
        this.#takeHostInfo(message);
        break;
      case "wallpaper":
        this.#takeWallpaper(message);
        break;
      case "notice":
        this.stage.showNotice(message.text);
        break;
    }
  }

  select(id) {
    const display = this.displays.find((candidate) => candidate.id === id);
    if (!display) return;
    if (this.display !== null && this.display !== id) {
      this.stage.coverUntilNextFrame(displayPicture(this.wallpapers, id));
      const { name } = display;
      const saysDisplay = /^(Pantalla|Display)\b/.test(name);
      announce(saysDisplay ? name : t("Display {name}", { name: spokenName(name) }));
    }
    this.display = this.#wantedDisplay = id;
    this.session.send(encode.selectDisplay(id));
    this.strip.render();
  }

  /** The selected display's place in the list, or -1. */
  get displayIndex() {
    return this.displays.findIndex(({ id }) => id === this.display);
  }

  stepDisplay(delta) {
    const count = this.displays.length;
    if (count >= 2) this.select(this.displays.at((this.displayIndex + delta) % count).id);
  }

  /** Full screen is the program's window, not the page's. */
  toggleFullscreen() {
    platform.fullscreen.toggle();
    this.stage.video.focus();
  }

  applySettings() {
    if (this.session.ended) return;
    this.strip.render();
    this.meter.update(this.session.stats ?? {});
  }

  async disconnect() {
    if (performance.now() - this.#startedAt > ASK_BEFORE_DISCONNECT_MS) {
      const title = t("Disconnect from “{name}”?", { name: displayName(this.host) });
      if (!(await confirmDestructive({ title, action: t("Disconnect") }))) return;
    }
    this.end();
    showEquipos();
  }

  /** Lets go of every key, button and gesture that the page holds on the host. */
  releaseAll() {
    for (const input of this.#inputs) input.release();
  }

  end() {
    this.releaseAll();
    this.session.close();
  }

  #live() {
    this.session.firstFrame();
    rememberHost(this.host, { lastConnected: new Date().toISOString() });
    announce(t("Connected to “{name}”", { name: displayName(this.host) }));
    this.element.inert = false;
    this.strip.render();
    this.strip.show();
    this.stage.video.focus();
  }

  #teardown() {
    // Nothing is sent any more, but this also stops the timers of gestures under way.
    this.releaseAll();
    this.#lifetime.abort();
    // No other screen has a way out of full screen.
    if (platform.fullscreen.on) platform.fullscreen.toggle();
    if (page.current === this) page.current = null;
  }

  #nameVideo() {
    this.stage.video.ariaLabel = screenLabel(this.host, platform.name);
  }

  // A list that arrives again means that the host wants to be told the display anew.
  #takeDisplays(displays) {
    if (this.session.live) this.stage.clearNoticeOnResize();
    this.displays = displays;
    const withID = (id) => displays.find((display) => display.id === id);
    const main = displays.find(({ isMain }) => isMain);
    this.select((withID(this.#wantedDisplay) ?? main ?? displays[0])?.id);

    const stored = ({ id, name, pixelWidth: w, pixelHeight: h, isMain }) => ({
      id,
      name,
      w,
      h,
      isMain,
    });
    rememberHost(this.host, { displays: displays.map(stored) });
    this.strip.render();
  }

  #takeHostInfo({ modelIdentifier, modelName, system, os, sharesWallpaper }) {
    const fields = { modelIdentifier, modelName, system, os: osVersion(system, os) };
    if (!sharesWallpaper) fields.wallpapers = this.wallpapers = {};
    rememberHost(this.host, fields);
    this.#nameVideo();
    this.strip.render();
  }

  #takeWallpaper({ displayID, format, data }) {
    if (format !== WALLPAPER_JPEG) return;
    this.wallpapers = { ...this.wallpapers, [displayID]: JPEG_URL_PREFIX + toBase64(data) };
    rememberHost(this.host, { wallpapers: this.wallpapers });
  }
}
