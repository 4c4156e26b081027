import { clamp } from "../../clamp.js";
import { t } from "../../strings.js";
import { el, fill, html, icon, loader, onActions, pictureOrIcon } from "../kit/markup.js";

const FPS_WINDOW_MS = 1000;
const PLAY_RETRY_MS = 2000;
const MAX_ZOOM = 4;
const NO_ZOOM = Object.freeze({ scale: 1, x: 0, y: 0 });

/** The host's picture and what lies on it. `onFirstFrame` runs once the video has a picture. */
export class Stage {
  element = el(html`
    <div class="stage">
      <video muted playsinline disablepictureinpicture tabindex="0"></video>
      <div class="switch-cover" hidden></div>
      <div class="paused" hidden>${t("Available when the car is parked")}</div>
      <div class="stage-top">
        <div class="notice" role="status" hidden>
          ${icon("triangle-alert")}<p></p>
          <button class="dismiss" data-action="dismiss"
            aria-label="${t("Dismiss")}">${icon("x")}</button>
        </div>
        <div class="latency" hidden></div>
      </div>
    </div>`);
  video = this.element.querySelector("video");
  latencyCard = this.element.querySelector(".latency");

  /** Frames per second, as measured on screen; null until a second has been counted. */
  fps = null;

  /** The local magnification, which the host never hears of. */
  zoom = NO_ZOOM;

  #cover = this.element.querySelector(".switch-cover");
  #notice = this.element.querySelector(".notice");
  #dismissedNotice = null;
  #frameRequest = 0;
  #playRetries = null;
  #signal;
  #clearsNoticeOnResize = false;

  /** The frames counted since a time; null before the first frame. */
  #count = null;

  constructor(signal, onFirstFrame) {
    this.#signal = signal;
    this.video.muted = true;
    this.video.addEventListener("contextmenu", (event) => event.preventDefault());
    this.video.addEventListener("pause", () => this.#setPaused(this.#count !== null), { signal });
    this.video.addEventListener("play", () => this.#setPaused(false), { signal });
    onActions(this.#notice, {
      dismiss: () => {
        this.#dismissedNotice = this.#notice.querySelector("p").textContent;
        this.#notice.hidden = true;
      },
    });
    this.#watchFrames(signal, onFirstFrame);

    signal.addEventListener("abort", () => {
      clearInterval(this.#playRetries);
      this.video.cancelVideoFrameCallback(this.#frameRequest);
      this.video.srcObject = null;
    });
  }

  play(stream) {
    this.video.srcObject = stream;
    this.#tryToPlay();
  }

  showNotice(text) {
    this.#notice.querySelector("p").textContent = text;
    this.#notice.hidden = text === "" || text === this.#dismissedNotice;
  }

  /** A host that stopped streaming for a change of resolution never takes its notice back. */
  clearNoticeOnResize() {
    if (this.#clearsNoticeOnResize) return;
    this.#clearsNoticeOnResize = true;
    const clear = () => {
      this.#clearsNoticeOnResize = false;
      this.showNotice("");
    };
    this.video.addEventListener("resize", clear, { once: true, signal: this.#signal });
  }

  /** Hides the old display's last picture behind the new one's wallpaper, if there is one. */
  coverUntilNextFrame(picture) {
    fill(this.#cover, [picture && pictureOrIcon(picture), loader()]);
    this.#cover.hidden = false;
  }

  /** Where the picture is in the window. The rest of the video's box is letterbox. */
  contentRect() {
    const box = this.video.getBoundingClientRect();
    const pictureWidth = this.video.videoWidth || 16;
    const pictureHeight = this.video.videoHeight || 10;
    const scale = Math.min(box.width / pictureWidth, box.height / pictureHeight);
    const [width, height] = [pictureWidth * scale, pictureHeight * scale];
    const [x, y] = [box.x + (box.width - width) / 2, box.y + (box.height - height) / 2];
    return { x, y, width, height };
  }

  /** Magnifies the zoom `from` by a pinch, keeping the point between the fingers in place. */
  pinch(from, { scale: factor, cx, cy }) {
    const scale = clamp(from.scale * factor, 1, MAX_ZOOM);
    const origin = this.element.getBoundingClientRect();
    const offset = (point, start) => point - (point - start) * (scale / from.scale);
    const [x, y] = [offset(cx - origin.x, from.x), offset(cy - origin.y, from.y)];
    this.zoom = scale === 1 ? NO_ZOOM : { scale, x, y };
    this.video.style.transform = scale === 1 ? "" : `translate(${x}px, ${y}px) scale(${scale})`;
  }

  #watchFrames(signal, onFirstFrame) {
    const begin = (now) => {
      this.#count = { frames: 0, since: now };
      onFirstFrame();
    };

    // A minimised or covered window presents nothing, which must not pass for a silent host.
    const beginUnseen = () => {
      const hasPicture = this.video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA;
      if (document.hidden && hasPicture && !this.#count) begin(performance.now());
    };
    this.video.addEventListener("loadeddata", beginUnseen, { signal });
    document.addEventListener("visibilitychange", beginUnseen, { signal });

    // This runs for every presented frame, so it only counts.
    const onFrame = (now) => {
      this.#frameRequest = this.video.requestVideoFrameCallback(onFrame);
      if (!this.#cover.hidden) this.#cover.hidden = true;
      if (!this.#count) {
        begin(now);
        return;
      }
      this.#count.frames++;
      const elapsed = now - this.#count.since;
      if (elapsed < FPS_WINDOW_MS) return;
      this.fps = (this.#count.frames * 1000) / elapsed;
      this.#count = { frames: 0, since: now };
    };
    this.#frameRequest = this.video.requestVideoFrameCallback(onFrame);
  }

  // The system may pause a video by itself, and does not say when it would allow it again.
  #setPaused(paused) {
    this.element.querySelector(".paused").hidden = !paused;
    clearInterval(this.#playRetries);
    if (paused) this.#playRetries = setInterval(() => this.#tryToPlay(), PLAY_RETRY_MS);
  }

  #tryToPlay() {
    this.video.play().catch(() => {});
  }
}
