import { el, html } from "./markup.js";

// A screen reader only speaks a change, so the region stays empty for a moment before each text.
const PAUSE_MS = 50;

const region = el(html`<div class="visually-hidden" aria-live="assertive"></div>`);
let timer = null;

export function installAnnouncer() {
  document.body.append(region);
}

export function announce(text) {
  region.textContent = "";
  clearTimeout(timer);
  timer = setTimeout(() => (region.textContent = text), PAUSE_MS);
}
