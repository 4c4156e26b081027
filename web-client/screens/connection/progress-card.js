import { spaced } from "../../pair.js";
import { steps } from "../../platform-name.js";
import { platform } from "../../session.js";
import { t } from "../../strings.js";
import { displayName, mainPicture } from "../host-record.js";
import { el, fill, html, icon, pictureOrIcon } from "../kit/markup.js";
import { elapsedBadge, secondsSince, stepList } from "./card-parts.js";

// A quick connection shows neither a clock nor advice.
const PATIENCE_SECONDS = 3;

/** An empty card, whose buttons carry the actions "matches" and "cancel". */
export function progressCard() {
  return el(html`
    <div class="card">
      <div class="card-head"><div data-slot="host"></div><div data-slot="elapsed"></div></div>
      <div data-slot="steps"></div>
      <div data-slot="advice"></div>
      <div class="card-buttons">
        <div data-slot="matches"></div>
        <button class="button grey wide" data-action="cancel">${t("Cancel")}</button>
      </div>
    </div>`);
}

function hostSummary(host) {
  return html`
    <div class="picture">${pictureOrIcon(mainPicture(host))}</div>
    <div class="details">
      <h1>${displayName(host)}</h1>
      <p class="activity">${icon("wifi")}${t("Local network")}</p>
    </div>`;
}

function codeBlock({ host, pairCode, codeMatches }) {
  const name = displayName(host);
  const code = spaced(pairCode);
  const heading = codeMatches
    ? t("Waiting for “{name}” to allow it…", { name })
    : t("Does “{name}” show this code?", { name });
  const help = t(
    "If it does, press It Matches here and Allow on that computer. If not, press Cancel.",
  );
  return html`
    <div class="pair-code" role="group" aria-label="${t("Code {code}", { code })}">
      <h2>${heading}</h2>
      <code>${code}</code>
      ${!codeMatches && html`<p>${help}</p>`}
    </div>`;
}

function advice(attempt) {
  const { host, session, notice, pairCode } = attempt;
  if (pairCode) return codeBlock(attempt);
  if (session.current === "video" && notice) {
    return html`<p class="help warning">${icon("triangle-alert")}<span>${notice}</span></p>`;
  }
  const hint = steps(host, platform.name).help[session.current];
  const isSlow = secondsSince(session.stepStarted) >= PATIENCE_SECONDS;
  return isSlow && hint && html`<p class="help">${icon("eye")}<span>${hint}</span></p>`;
}

/** Redraws only the parts that changed, so that a screen reader hears only those. */
export function renderProgress(card, attempt) {
  const { host, session, pairCode, codeMatches } = attempt;
  const elapsed = secondsSince(session.startedAt);
  const matches = html`
    <button class="button prominent wide" data-action="matches">${t("It Matches")}</button>`;
  const slots = {
    host: hostSummary(host),
    elapsed: elapsed >= PATIENCE_SECONDS && elapsedBadge(elapsed),
    steps: stepList(session, null, host),
    advice: advice(attempt),
    matches: pairCode && !codeMatches && matches,
  };
  for (const slot of card.querySelectorAll("[data-slot]")) fill(slot, slots[slot.dataset.slot]);
}
