// What the host list and the first-run screen have in common.

import { t } from "../../strings.js";
import { el, html, icon, onActions } from "../kit/markup.js";
import { showScreen } from "../page.js";
import { pairNearby, showAddLink } from "../pairing/add-computer.js";
import { showSettings } from "../settings.js";
import { showUpdate } from "./update-banner.js";

export function pairButton({ key, name }, style) {
  return html`
    <button class="button ${style}" data-action="pair" value="${key}"
      aria-label="${t("Pair {name}", { name })}">${t("Pair")}</button>`;
}

/** Shows `content` under the top bar. An element with `data-action="add"` adds a computer. */
export function showHomeScreen({ title, tools, content, unpaired }) {
  const screen = el(html`
    <main class="screen home">
      <header class="topbar">
        ${title && html`<h1>${title}</h1>`}
        <div class="toolbar">
          ${tools}
          <button class="round" data-action="settings" aria-label="${t("Settings")}"
            title="${t("Settings")}">${icon("settings")}</button>
        </div>
      </header>
      ${content}
    </main>`);
  onActions(screen, {
    add: () => showAddLink(),
    settings: () => showSettings(),
    pair: (button) => pairNearby(unpaired.find(({ key }) => key === button.value)),
  });
  showUpdate(screen);
  showScreen(screen);
  return screen;
}
