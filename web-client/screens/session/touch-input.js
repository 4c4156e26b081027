import { Gestures } from "../../gestures.js";
import { encode } from "../../protocol.js";
import { page } from "../page.js";
import { isMouse } from "./mouse-input.js";

const TICK_MS = 50;

/** Feeds fingers and pens to the gesture model, and acts on what it makes of them. */
export class TouchInput {
  #stage;
  #session;
  #gestures = new Gestures({ mode: page.settings.pointerMode.touch });
  #ticks = null;

  /** The zoom at the start of the pinch under way. */
  #zoomBase = null;

  constructor({ stage, session, signal }) {
    this.#stage = stage;
    this.#session = session;
    const on = (type, listener) =>
      stage.video.addEventListener(type, (event) => isMouse(event) || listener(event), { signal });
    const sample = (event) => [event.pointerId, event.clientX, event.clientY, performance.now()];

    on("pointerdown", (event) => {
      stage.video.setPointerCapture(event.pointerId);
      const { naturalScroll, scrollSpeed } = page.settings;
      Object.assign(this.#gestures, { naturalScroll, scrollSpeed });
      this.#act(this.#gestures.down(...sample(event), stage.contentRect()));
      this.#ticks ??= setInterval(() => this.#act(this.#gestures.tick(performance.now())), TICK_MS);
    });
    on("pointermove", (event) => this.#act(this.#gestures.move(...sample(event))));
    on("pointerup", (event) => this.#lift(this.#gestures.up(...sample(event))));
    on("pointercancel", () => this.release());
  }

  release() {
    this.#lift(this.#gestures.cancel());
  }

  #lift(messages) {
    this.#act(messages);
    this.#zoomBase = null;
    if (this.#gestures.touches.size > 0) return;
    clearInterval(this.#ticks);
    this.#ticks = null;
  }

  #act(messages) {
    for (const message of messages) {
      switch (message.kind) {
        case "move":
          this.#session.send(encode.pointerMove(message.x, message.y));
          break;
        case "button":
          this.#session.send(encode.pointerButton(message.button, message.down));
          break;
        case "scroll":
          this.#session.send(encode.scroll(message.dx, message.dy, message.phase));
          break;
        case "zoom":
          this.#zoomBase ??= this.#stage.zoom;
          this.#stage.pinch(this.#zoomBase, message);
          break;
      }
    }
  }
}
