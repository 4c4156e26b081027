// The section of a sheet that lets another device pair with this computer.

import { platform } from "../../session.js";
import { t } from "../../strings.js";
import { alert } from "../kit/alert.js";
import { html, icon, onActions } from "../kit/markup.js";

export function allowAccess() {
  const foot = t(
    "Fenwiq shows a link and a QR code for the other device. You approve it on this computer.",
  );
  return html`
    <section>
      <h3>${t("This Computer")}</h3>
      <div class="form-group">
        <button class="row" data-action="openPairing">${icon("qr-code")}${t("Pair a Device…")}</button>
      </div>
      <p class="form-foot">${foot}</p>
    </section>`;
}

async function openPairing() {
  const { ok } = await platform.openPairing();
  if (ok) return;
  alert({
    title: t("Fenwiq couldn’t open its pairing window on this computer."),
    message: t("Reinstall Fenwiq and try again."),
    buttons: [{ title: t("OK"), cancel: true, style: ["bold"] }],
  });
}

export function onAllowAccess(sheet) {
  onActions(sheet, { openPairing });
}
