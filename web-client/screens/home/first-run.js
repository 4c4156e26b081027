import { SITE } from "build:settings";

import { local } from "../../platform-name.js";
import { t } from "../../strings.js";
import { html, icon, loader } from "../kit/markup.js";
import { pairButton, showHomeScreen } from "./home-screen.js";

// The app icon's drawing as it stands in the tray.
const TRAY_GLYPH = html`
  <svg class="tray-glyph" viewBox="36 36 128 128" fill="currentColor" aria-hidden="true">
    <path d="M62 56 C62 92 100 98 100 122 M138 56 C138 92 100 98 100 122 M100 122 L100 152"
      fill="none" stroke="currentColor" stroke-width="20" stroke-linecap="round"
      stroke-linejoin="round"/>
    <circle cx="62" cy="56" r="17"/><circle cx="138" cy="56" r="17"/>
  </svg>`;

function setupSteps() {
  const steps = [
    {
      title: t("Install Fenwiq on the other computer"),
      line: t("On a Mac it lives in the menu bar; on a PC, in the tray."),
      chip: html`${icon("arrow-right")}<code>${SITE.replace("https://", "")}/download/</code>`,
    },
    {
      title: t("Open Fenwiq’s pairing window there and click “Copy Link”"),
      line: t("In its menu, choose “Pair a Device…”."),
      chip: html`${TRAY_GLYPH}${t("Copy Link")}`,
    },
    {
      title: t("Paste the link here"),
      line: t(
        "The computer shows its fingerprint with the link. Check that they match before pairing.",
      ),
    },
  ];
  const item = ({ title, line, chip }, index) => html`
    <li>
      <span class="setup-number" aria-hidden="true">${index + 1}</span>
      <div class="details">
        <h2>${title}</h2>
        <p>${line}</p>
        ${chip && html`<span class="setup-chip">${chip}</span>`}
      </div>
    </li>`;
  return html`<ol class="setup">${steps.map(item)}</ol>`;
}

function searchLines(unpaired) {
  if (unpaired.length === 0) {
    return html`<p>${loader()}<span>${t("Looking for computers on this network…")}</span></p>`;
  }
  return unpaired.map(
    (host) => html`
      <p><span>${t("Found: {name}", { name: host.name })}</span> · ${pairButton(host, "plain")}</p>`,
  );
}

/** The home screen while no computer is paired. Returns the screen. */
export function showOnboarding(unpaired) {
  const content = html`
    <div class="first-run">
      <div class="hero">
        <img src="ui/icon.svg" width="72" height="72" alt="" draggable="false">
        <h1>${local().hero}</h1>
        <p>${t("See and control your Mac or PC from here. Get started in three steps.")}</p>
      </div>
      ${setupSteps()}
      <button class="button prominent" data-action="add">
        ${icon("clipboard-paste")}${t("Paste Link")}
      </button>
      <div class="search" aria-live="polite">${searchLines(unpaired)}</div>
    </div>`;
  return showHomeScreen({ content, unpaired });
}
