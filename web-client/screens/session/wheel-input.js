import { ScrollPhase, encode } from "../../protocol.js";
import { page } from "../page.js";

// By `WheelEvent.deltaMode`: pixels, lines, pages.
const PIXELS_PER_DELTA = [1, 40, 400];

// The browser does not say when fingers leave a touchpad, so a pause this long ends the gesture.
const GESTURE_PAUSE_MS = 120;

/** Sends the wheel to the host: notches as single steps, pixel deltas as a gesture with phases. */
export class WheelInput {
  #session;

  /** Runs while a gesture is open. */
  #gestureTimer = null;

  constructor({ stage, session, signal }) {
    this.#session = session;
    stage.video.addEventListener("wheel", (event) => this.#scroll(event), {
      passive: false,
      signal,
    });
  }

  release() {
    if (this.#gestureTimer === null) return;
    clearTimeout(this.#gestureTimer);
    this.#gestureTimer = null;
    this.#session.send(encode.scroll(0, 0, ScrollPhase.ended));
  }

  #scroll(event) {
    event.preventDefault();
    let phase = ScrollPhase.none;
    if (event.deltaMode === WheelEvent.DOM_DELTA_PIXEL) {
      phase = this.#gestureTimer === null ? ScrollPhase.began : ScrollPhase.changed;
      clearTimeout(this.#gestureTimer);
      this.#gestureTimer = setTimeout(() => this.release(), GESTURE_PAUSE_MS);
    }
    const factor = PIXELS_PER_DELTA[event.deltaMode] * page.settings.scrollSpeed;
    this.#session.send(encode.scroll(-event.deltaX * factor, -event.deltaY * factor, phase));
  }
}
