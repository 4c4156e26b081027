import { SITE } from "build:settings";

import { platform } from "../session.js";
import { DEFAULT_SETTINGS } from "../store.js";
import { t } from "../strings.js";
import { confirmDestructive } from "./kit/alert.js";
import { el, html, icon, onActions } from "./kit/markup.js";
import { openOverlay } from "./kit/overlay.js";
import { changeSettings, page } from "./page.js";
import { allowAccess, onAllowAccess } from "./pairing/this-computer.js";

function inputSections({ scrollSpeed, showsLatency }) {
  return html`
    <section>
      <h3>${t("Pointer")}</h3>
      <div class="form-group">
        <div class="row stacked">
          <span>${t("Scrolling Speed")}</span>
          <span class="value"></span>
          <input type="range" min="0.25" max="3" step="0.25" value="${scrollSpeed}"
            aria-label="${t("Scrolling Speed")}">
        </div>
      </div>
    </section>
    <section class="form-group">
      <label class="row">
        ${t("Show Latency")}<input type="checkbox" role="switch" ${showsLatency && "checked"}>
      </label>
    </section>
    <section class="form-group">
      <button class="row destructive" data-action="reset">${t("Reset Settings")}</button>
    </section>`;
}

function aboutSection() {
  const link = (path, glyph, title) => html`
    <a class="row" href="${SITE}${path}" target="_blank" rel="noopener">${icon(glyph)}${title}</a>`;
  return html`
    <section>
      <h3>${t("About")}</h3>
      <div class="form-group">
        <p class="row">${t("Version")}<span class="value">${platform.version ?? "—"} (Windows)</span></p>
        ${link("/privacy/", "shield-check", t("Privacy Policy"))}
        ${link("/support/", "info", t("Help & Support"))}
      </div>
    </section>`;
}

function wireScrollSpeed(range) {
  function showValue() {
    const { min, max, valueAsNumber: speed } = range;
    range.previousElementSibling.textContent = speed.toFixed(2);
    range.style.setProperty("--filled", `${((speed - min) / (max - min)) * 100}%`);
  }
  range.addEventListener("input", () => {
    changeSettings({ scrollSpeed: range.valueAsNumber });
    showValue();
  });
  showValue();
}

/** The settings sheet. `view` is the session view when it is opened during a session. */
export function showSettings(view) {
  const sheet = el(html`
    <div class="sheet" role="dialog" aria-modal="true" aria-label="${t("Settings")}">
      <div class="sheet-bar">
        <h2>${t("Settings")}</h2>
        <button class="button plain bold" data-action="done">${t("OK")}</button>
      </div>
      <div class="form">${allowAccess()}${inputSections(page.settings)}${aboutSection()}</div>
    </div>`);
  const close = openOverlay(sheet, {
    closesOnOutsideClick: true,
    onClose: () => view?.applySettings(),
  });

  async function reset() {
    const title = t("Reset all input settings?");
    if (!(await confirmDestructive({ title, action: t("Reset") }))) return;
    changeSettings(structuredClone(DEFAULT_SETTINGS));
    close();
    showSettings(view);
  }

  onActions(sheet, { done: close, reset });
  onAllowAccess(sheet);
  wireScrollSpeed(sheet.querySelector("[type=range]"));
  sheet.querySelector("[role=switch]").addEventListener("input", ({ target }) => {
    changeSettings({ showsLatency: target.checked });
  });
  sheet.querySelector("[data-action=done]").focus();
}
