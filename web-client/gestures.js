// Turns touch and pen samples into pointer, button, scroll and zoom messages. The finger is the
// pointer: a tap clicks, a long press is a secondary click, one finger drags, two scroll or zoom.

import { clamp } from "./clamp.js";
import { ScrollPhase } from "./protocol.js";

export const LONG_PRESS_MS = 500;
const TAP_MS = 300;
const TAP_SLOP_PX = 10;

// How much the distance between two fingers must change before scrolling becomes zooming.
const PINCH_THRESHOLD = 0.15;

const PRIMARY = 0;
const SECONDARY = 1;

const button = (number, down) => ({ kind: "button", button: number, down });
const click = (number) => [button(number, true), button(number, false)];

export function onPicture(rect, x, y) {
  return x >= rect.x && x <= rect.x + rect.width && y >= rect.y && y <= rect.y + rect.height;
}

/** A point of the window as a place on the host's display, from 0 to 1. */
export function placeOnPicture(rect, x, y) {
  return { x: clamp((x - rect.x) / rect.width, 0, 1), y: clamp((y - rect.y) / rect.height, 0, 1) };
}

/** Every method takes the time as an argument and returns the messages to act on. */
export class Gestures {
  cursor = { x: 0.5, y: 0.5 };
  touches = new Map();

  // idle     no finger is down
  // pending  one finger, which may yet become a tap, a long press or a drag
  // drag     one finger that holds the primary button
  // press    one finger that has made its secondary click
  // scroll   two fingers
  // zoom     two fingers that have spread or closed
  // lifted   what is left of a two-finger gesture, which never becomes a click
  // off      one finger that went down in the letterbox
  state = "idle";

  #rect = null;
  #pinch = { distance: 1, began: false };

  constructor({ mode = "direct", naturalScroll = true, scrollSpeed = 1 } = {}) {
    this.mode = mode;
    this.naturalScroll = naturalScroll;
    this.scrollSpeed = scrollSpeed;
  }

  down(id, x, y, t, rect) {
    this.#rect = rect;
    this.touches.set(id, { x, y, x0: x, y0: y, t0: t });
    if (this.touches.size === 1) {
      this.state = onPicture(rect, x, y) ? "pending" : "off";
      return this.state === "pending" ? this.#follow(x, y) : [];
    }
    if (this.touches.size > 2) return [];

    const messages = this.#endDrag();
    this.#pinch = { distance: Math.max(1, this.#twoFingers().distance), began: false };
    this.state = "scroll";
    return messages;
  }

  move(id, x, y) {
    const touch = this.touches.get(id);
    if (!touch) return [];
    const [dx, dy] = [x - touch.x, y - touch.y];
    Object.assign(touch, { x, y });

    if (this.state === "scroll" || this.state === "zoom") return this.#scrollOrZoom(dx, dy);
    if (this.state === "pending" && Math.hypot(x - touch.x0, y - touch.y0) > TAP_SLOP_PX) {
      this.state = "drag";
      return [button(PRIMARY, true), ...this.#follow(x, y)];
    }
    return this.state === "drag" ? this.#follow(x, y) : [];
  }

  up(id, _x, _y, t) {
    const touch = this.touches.get(id);
    if (!touch) return [];
    this.touches.delete(id);

    const isTap = this.state === "pending" && t - touch.t0 < TAP_MS;
    const messages = isTap
      ? click(PRIMARY)
      : [...this.#endDrag(), ...this.#endScroll(ScrollPhase.ended)];
    this.state = this.touches.size > 0 ? "lifted" : "idle";
    return messages;
  }

  /** To be called regularly while a finger is down, since a still finger sends no events. */
  tick(t) {
    const [touch] = this.touches.values();
    if (this.state !== "pending" || t - touch.t0 < LONG_PRESS_MS) return [];
    this.state = "press";
    return click(SECONDARY);
  }

  cancel() {
    const messages = [...this.#endDrag(), ...this.#endScroll(ScrollPhase.cancelled)];
    this.touches.clear();
    this.state = "idle";
    return messages;
  }

  /** Puts the cursor at a place on the host's display. */
  moveTo(x, y) {
    this.cursor = { x: clamp(x, 0, 1), y: clamp(y, 0, 1) };
    return [{ kind: "move", ...this.cursor }];
  }

  #follow(x, y) {
    const place = placeOnPicture(this.#rect, x, y);
    return this.moveTo(place.x, place.y);
  }

  #twoFingers() {
    const [a, b] = this.touches.values();
    return { distance: Math.hypot(a.x - b.x, a.y - b.y), cx: (a.x + b.x) / 2, cy: (a.y + b.y) / 2 };
  }

  #scrollOrZoom(dx, dy) {
    const { distance, cx, cy } = this.#twoFingers();
    const scale = distance / this.#pinch.distance;
    if (this.state === "zoom" || Math.abs(scale - 1) > PINCH_THRESHOLD) {
      this.state = "zoom";
      return [...this.#endScroll(ScrollPhase.ended), { kind: "zoom", scale, cx, cy }];
    }

    // Both fingers report their travel, so half of each keeps the speed of one.
    const factor = (this.naturalScroll ? 1 : -1) * (this.scrollSpeed / 2);
    const phase = this.#pinch.began ? ScrollPhase.changed : ScrollPhase.began;
    this.#pinch.began = true;
    return [{ kind: "scroll", dx: dx * factor, dy: dy * factor, phase }];
  }

  #endDrag() {
    return this.state === "drag" ? [button(PRIMARY, false)] : [];
  }

  #endScroll(phase) {
    if (!this.#pinch.began) return [];
    this.#pinch.began = false;
    return [{ kind: "scroll", dx: 0, dy: 0, phase }];
  }
}
