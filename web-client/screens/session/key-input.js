import { Modifier, encode, hidUsage } from "../../protocol.js";
import { isOverlayOpen } from "../kit/overlay.js";
import { page } from "../page.js";

const DISPLAY_STEPS = { ArrowLeft: -1, ArrowRight: 1 };

const isModifier = (code) => /^(Control|Shift|Alt|Meta|OS)(Left|Right)$/.test(code);
const isWindowsKey = (code) => /^(Meta|OS)(Left|Right)$/.test(code);

function modifiersOf(event) {
  return (
    (event.shiftKey ? Modifier.shift : 0) |
    (event.ctrlKey ? Modifier.control : 0) |
    (event.altKey ? Modifier.option : 0) |
    (event.metaKey ? Modifier.command : 0) |
    (event.getModifierState("CapsLock") ? Modifier.capsLock : 0)
  );
}

/**
 * Sends the keys that reach the page. The program's keyboard hook normally takes them first, and
 * the program decides whether the page's keys go on to the host.
 */
export class KeyInput {
  #view;

  /** The `KeyboardEvent.code`s held down on the host. */
  #pressed = new Set();

  constructor(view) {
    this.#view = view;
    const options = { capture: true, signal: view.signal };
    addEventListener("keydown", (event) => this.#down(event), options);
    addEventListener("keyup", (event) => this.#up(event), options);
  }

  release() {
    for (const code of this.#pressed) this.#lift(code, 0);
  }

  #down(event) {
    // The connection card, a dialog or a menu has the keyboard. All text fields are in those.
    if (!this.#view.session.live || isOverlayOpen()) return;

    const shortcut = this.#shortcut(event);
    const usage = hidUsage(event.code);
    if (!shortcut && usage === undefined) return;
    event.preventDefault();
    if (!shortcut) this.#view.strip.show();

    // The host repeats a held key by itself.
    if (event.repeat) return;
    if (shortcut) {
      shortcut();
      return;
    }
    this.#pressed.add(event.code);
    this.#view.session.send(encode.key(usage, true, modifiersOf(event)));
  }

  // A key that went down on the host comes up there, even if a menu has opened since.
  #up(event) {
    if (!this.#pressed.has(event.code)) return;
    event.preventDefault();
    this.#lift(event.code, modifiersOf(event));

    // The system swallows the release of keys that were pressed together with the Windows key.
    if (!isWindowsKey(event.code)) return;
    for (const code of this.#pressed) {
      if (!isModifier(code)) this.#lift(code, 0);
    }
  }

  /** What the key does on this side instead of being sent, or null. */
  #shortcut(event) {
    if (event.code === "F11") return () => this.#view.toggleFullscreen();
    const step = DISPLAY_STEPS[event.code];
    if (step && page.settings.globeSwitchesDisplay && event.getModifierState("Fn")) {
      return () => this.#view.stepDisplay(step);
    }
    return null;
  }

  #lift(code, modifiers) {
    this.#pressed.delete(code);
    this.#view.session.send(encode.key(hidUsage(code), false, modifiers));
  }
}
