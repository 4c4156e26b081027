import { chipSpoken } from "../../chip.js";
import * as readout from "../../readout.js";
import { t } from "../../strings.js";
import { displayName } from "../host-record.js";
import { announce } from "../kit/announce.js";
import { fill, html } from "../kit/markup.js";
import { page } from "../page.js";

const SLOW_RTT_MS = 80;

function numbers({ rtt, glass, fps, mbps }) {
  const value = (unit, number) => html`
    <span class="latency-value"
      data-widest="${readout.WIDTH[unit]}">${readout[unit](number)}</span>`;
  const key = (name) => html`<span class="latency-key">${name}</span>`;
  const dot = html`<span class="latency-dot" aria-hidden="true">·</span>`;
  return html`
    <p>
      ${key("RTT")}${value("ms", rtt)}${dot}
      ${key(t("Capture→display"))}${value("ms", glass)}${dot}
      ${value("fps", fps)}${dot}${value("mbps", mbps)}
    </p>`;
}

/** A session's link statistics, eased onto the latency card and the strip's chip. */
export class LatencyMeter {
  route = null;
  rtt = null;
  framesDropped = 0;

  /** Null until the first statistics, like `shown`, the eased values. */
  slow = null;
  shown = null;

  #view;
  #easing = null;

  constructor(view) {
    this.#view = view;
    view.signal.addEventListener("abort", () => clearInterval(this.#easing));
  }

  update({ route, rtt, mbps, framesDropped }) {
    this.route = route ?? this.route;
    this.rtt = rtt ?? this.rtt;
    this.framesDropped = framesDropped ?? 0;

    const wasSlow = this.slow;
    this.slow = this.rtt > SLOW_RTT_MS || this.framesDropped > 0;
    if (wasSlow !== null && wasSlow !== this.slow) announce(this.spoken());

    // The page does not know when a shown frame was captured, so `glass` stays unknown.
    this.#easeToward({ rtt: this.rtt, glass: null, fps: this.#view.stage.fps, mbps });
  }

  spoken() {
    const { route, rtt, slow, framesDropped } = this;
    const { stage, host } = this.#view;
    return chipSpoken({ route, rtt, slow, framesDropped, fps: stage.fps }, displayName(host));
  }

  #easeToward(target) {
    clearInterval(this.#easing);
    this.shown ??= target;
    this.#render();
    this.#easing = setInterval(() => {
      this.shown = readout.ease(this.shown, target);
      this.#render();
      if (readout.settled(this.shown, target)) clearInterval(this.#easing);
    }, readout.REFRESH_MS);
  }

  #render() {
    const { showsLatency } = page.settings;
    const card = this.#view.stage.latencyCard;
    card.hidden = !showsLatency && !this.slow;
    fill(card, [
      showsLatency && numbers(this.shown),
      this.slow && html`<p class="latency-slow">${t("Slow connection")}</p>`,
    ]);
    this.#view.strip.renderRoute();
  }
}
