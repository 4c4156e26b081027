// The page's side of pairing: it asks, shows and confirms. A link's ticket and token stay in the
// program, which uses them when the page connects to the link's key with pairing.

import { pairsByCode } from "../../pair.js";
import { platform } from "../../session.js";
import { t } from "../../strings.js";
import { connect } from "../connection/connect.js";
import { alert } from "../kit/alert.js";
import { el, html, icon, onActions } from "../kit/markup.js";
import { openOverlay } from "../kit/overlay.js";
import { allowAccess, onAllowAccess } from "./this-computer.js";

export function pairNearby(host) {
  const { key, name } = host;
  if (pairsByCode(host)) connect({ key, name }, null, { pairing: { request: true } });
  else showAddLink("", name);
}

/** Takes up the link that the program was started or handed with, if there is one. */
export async function takeLaunchInvite() {
  const answer = await platform.launchInvite();
  if (answer.key || answer.error) takeInvite(answer);
}

function takeInvite(answer, target) {
  if (answer.key) {
    confirmInvite(answer);
  } else if (answer.error === "clipboard") {
    showAddLink(t("The clipboard has no Fenwiq pairing link."), target);
  } else {
    showAddLink(t("This link isn’t from Fenwiq. Copy the one in Fenwiq’s pairing window."), target);
  }
}

async function confirmInvite({ key, name, fingerprint }) {
  const advice = t("Pair only if it matches the one the computer shows in its pairing window.");
  const { index } = await alert({
    title: t("Pair with “{name}”?", { name }),
    message: [t("Computer fingerprint:"), fingerprint, advice].join("\n"),
    // Anyone can send a link, so no stray Enter may accept one.
    buttons: [{ title: t("Cancel"), cancel: true, style: ["bold"] }, { title: t("Pair") }],
  });
  if (index === 1) connect({ key, name }, null, { pairing: {} });
}

function sheetMarkup(error, target) {
  const help = target
    ? t(
        "On “{name}”, open Fenwiq’s pairing window, click “Copy Link” and check the fingerprint before pairing.",
        { name: target },
      )
    : t(
        "On the computer, open Fenwiq’s pairing window and click “Copy Link”. Check the fingerprint before pairing.",
      );
  return html`
    <div class="sheet" role="dialog" aria-modal="true" aria-label="${t("Add Computer")}">
      <div class="sheet-bar">
        <button class="button plain" data-action="cancel">${t("Cancel")}</button>
        <h2>${t("Add Computer")}</h2>
      </div>
      <div class="form">
        ${
          error &&
          html`
          <section class="form-group">
            <p class="row destructive" role="alert">${icon("triangle-alert")}<span>${error}</span></p>
          </section>`
        }
        <section>
          <button class="button prominent wide" data-action="paste">
            ${icon("clipboard-paste")}${t("Paste Link")}
          </button>
          <p class="form-foot">${help}</p>
        </section>
        <section>
          <h3>${t("Pairing Link")}</h3>
          <div class="form-group">
            <div class="row link-row">
              <input type="text" placeholder="fenwiq://pair?…" aria-label="${t("Pairing Link")}"
                autocomplete="off" spellcheck="false">
              <button class="button plain" data-action="pair" disabled>${t("Pair")}</button>
            </div>
          </div>
        </section>
        ${allowAccess()}
      </div>
    </div>`;
}

/** The Add Computer sheet. `target` names the nearby computer that the user wants to pair. */
export function showAddLink(error = "", target = "") {
  const sheet = el(sheetMarkup(error, target));
  const field = sheet.querySelector("input");
  const pairButton = sheet.querySelector("[data-action=pair]");
  const close = openOverlay(sheet);

  async function submit(link) {
    const answer = await platform.invite(link);
    // The user has cancelled meanwhile, or this is the second click of a double click.
    if (!sheet.isConnected) return;
    close();
    takeInvite(answer, target);
  }

  onActions(sheet, { cancel: close, paste: () => submit(null), pair: () => submit(field.value) });
  onAllowAccess(sheet);
  field.addEventListener("input", () => (pairButton.disabled = field.value.trim() === ""));
  field.addEventListener("keydown", (event) => {
    if (event.key === "Enter") pairButton.click();
  });
  sheet.querySelector("[data-action=paste]").focus();
}
