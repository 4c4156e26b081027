import { platform } from "../../session.js";
import { load, save } from "../../store.js";
import { t } from "../../strings.js";
import { updateOffer } from "../../update.js";
import { el, html, icon, onActions } from "../kit/markup.js";

const DISMISSED_KEY = "dismissedUpdate";

/** The offer on show, {version, url}, or null. */
let update = null;

export function watchForUpdates() {
  platform.onUpdate(async (found) => {
    const dismissed = await load(DISMISSED_KEY).catch(() => null);
    update = updateOffer(found, dismissed);
    const screen = document.querySelector(".home");
    if (screen) showUpdate(screen);
  });
}

/** Puts the banner under a home screen's top bar, or removes it. */
export function showUpdate(screen) {
  screen.querySelector(".update")?.remove();
  if (!update) return;

  // The program hands every new window to the user's browser.
  const banner = el(html`
    <div class="update" role="status">
      ${icon("info")}
      <p>
        ${t("A new version of Fenwiq is available")} ·
        <a href="${update.url}" target="_blank" rel="noopener">${t("Download")}</a>
      </p>
      <button class="dismiss" data-action="dismiss" aria-label="${t("Dismiss")}">${icon("x")}</button>
    </div>`);
  onActions(banner, {
    dismiss() {
      save(DISMISSED_KEY, update.version).catch(() => {});
      update = null;
      banner.remove();
    },
  });
  screen.querySelector(".topbar").after(banner);
}
