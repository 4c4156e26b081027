import { onPicture, placeOnPicture } from "../../gestures.js";
import { encode } from "../../protocol.js";

// By `PointerEvent.button`: its number on the wire, and its bit in `PointerEvent.buttons`.
const BUTTONS = {
  0: { wire: 0, bit: 1 },
  2: { wire: 1, bit: 2 },
  1: { wire: 2, bit: 4 },
};

const coarsePointer = matchMedia("(pointer: coarse)");

/** Every other pointer event goes to the gesture model. */
export const isMouse = (event) => event.pointerType === "mouse" && !coarsePointer.matches;

/** Sends the mouse's moves and buttons to the host. */
export class MouseInput {
  #view;
  #pressed = new Set();

  constructor(view) {
    this.#view = view;
    const on = (type, listener) =>
      view.stage.video.addEventListener(type, (event) => isMouse(event) && listener(event), {
        signal: view.signal,
      });
    on("pointerdown", (event) => {
      event.preventDefault();
      view.stage.video.focus();
      view.strip.show();
      this.#press(event);
    });
    on("pointermove", (event) => this.#move(event));
    on("pointerup", () => this.release());
    on("pointercancel", () => this.release());
  }

  /** Releases every pressed button that is not in the mask `stillHeld`. */
  release(stillHeld = 0) {
    for (const button of this.#pressed) {
      if (button.bit & stillHeld) continue;
      this.#pressed.delete(button);
      this.#view.session.send(encode.pointerButton(button.wire, false));
    }
  }

  #press(event) {
    const { stage, session } = this.#view;
    if (!onPicture(stage.contentRect(), event.clientX, event.clientY)) return;
    this.#sendPlace(event);
    const button = BUTTONS[event.button];
    if (!button) return;
    // The release must arrive wherever the mouse lets go.
    stage.video.setPointerCapture(event.pointerId);
    this.#pressed.add(button);
    session.send(encode.pointerButton(button.wire, true));
  }

  // Only the first press and the last release have events of their own. A button that changes while
  // another is held arrives as a move.
  #move(event) {
    const changed = BUTTONS[event.button];
    if (changed && event.buttons & changed.bit && !this.#pressed.has(changed)) this.#press(event);
    else this.#sendPlace(event);
    this.release(event.buttons);
  }

  #sendPlace({ clientX, clientY }) {
    const { x, y } = placeOnPicture(this.#view.stage.contentRect(), clientX, clientY);
    this.#view.session.send(encode.pointerMove(x, y));
  }
}
