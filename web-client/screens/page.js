import { saveSettings, settings } from "../store.js";

/** What outlives any one screen. */
export const page = {
  settings: settings(),
  /** The session view on screen or connecting, or null. */
  current: null,
};

export function changeSettings(changes) {
  saveSettings(Object.assign(page.settings, changes));
}

/** Makes these elements the page's only content. Dialogs and menus lie above it, and stay. */
export function showScreen(...elements) {
  document.getElementById("app").replaceChildren(...elements);
}
