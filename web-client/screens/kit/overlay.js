// Alerts, sheets and menus: modal panels, each on a scrim of its own. Only the topmost one takes
// keys and focus; everything under it is inert.

import { el, html } from "./markup.js";

const stack = [];

function updateInert() {
  document.getElementById("app").inert = stack.length > 0;
  for (const overlay of stack) overlay.scrim.inert = overlay !== stack.at(-1);
}

// On the document, because a click on a panel's text takes the focus out of the panel.
document.addEventListener("keydown", (event) => {
  const top = stack.at(-1);
  if (!top || event.isComposing) return;
  if (event.key === "Escape") top.close();
  else top.onKey?.(event);
});

/**
 * Shows `panel` and returns the function that closes it; Escape closes it too. `onClose` runs once
 * it is gone, with the argument that the closing function was given.
 */
export function openOverlay(panel, { clear, closesOnOutsideClick, onKey, onClose } = {}) {
  const scrim = el(html`<div class="scrim ${clear && "clear"}"></div>`);
  const opener = document.activeElement;
  const overlay = { scrim, onKey, close };

  function close(result) {
    if (!stack.includes(overlay)) return;
    stack.splice(stack.indexOf(overlay), 1);
    scrim.remove();
    updateInert();
    opener?.focus({ preventScroll: true });
    onClose?.(result);
  }

  if (closesOnOutsideClick) {
    // A drag that starts in the panel and ends outside it also makes a click on the scrim.
    let pressedOutside = false;
    scrim.addEventListener("pointerdown", (event) => (pressedOutside = event.target === scrim));
    scrim.addEventListener("click", () => pressedOutside && close());
  }

  scrim.append(panel);
  document.body.append(scrim);
  stack.push(overlay);
  updateInert();
  return close;
}

export const isOverlayOpen = () => stack.length > 0;

export function closeOverlays() {
  for (const overlay of stack.toReversed()) overlay.close();
}
