import { steps, tips } from "../../platform-name.js";
import { platform } from "../../session.js";
import { t } from "../../strings.js";
import { showEquipos } from "../home/home.js";
import { displayName } from "../host-record.js";
import { el, html, icon, onActions } from "../kit/markup.js";
import { showAddLink } from "../pairing/add-computer.js";
import { elapsedBadge, secondsSince, stepList } from "./card-parts.js";
import { explain } from "./explain.js";

// Diagnostics are made to be passed on, so anything that could be a key or a token is left out.
const SECRET_LIKE = /[A-Za-z0-9+/=_-]{24,}/g;

function diagnosticsText({ kind, step, message }, host) {
  return [
    t("Route: {route}", { route: t("Local network") }),
    t("Step: {step}", { step: steps(host, platform.name).title[step] ?? "—" }),
    t("Error: {error}", { error: `${kind}: ${message.replace(SECRET_LIKE, "[…]")}` }),
    t("Time: {time}", { time: new Date().toISOString() }),
  ].join("\n");
}

function tipList(ids, host) {
  if (ids.length === 0) return null;
  const row = (id) => {
    const [glyph, sentence] = tips(host, platform.name)[id];
    return html`<li><span class="icon-square">${icon(glyph)}</span><span>${sentence}</span></li>`;
  };
  return html`<div class="tips"><h2>${t("Try This")}</h2><ul>${ids.map(row)}</ul></div>`;
}

const actionButton = ({ id, title, glyph }, index) => html`
  <button class="button wide ${index === 0 ? "prominent" : "grey"}" data-action="${id}">
    ${icon(glyph)}${title}
  </button>`;

function cardMarkup({ host, session, notice }, failure) {
  const name = displayName(host);
  const explanation = explain(failure, host, notice, session.pairing?.request === true);
  const heading =
    failure.kind === "replaced"
      ? t("Disconnected from “{name}”", { name })
      : t("Couldn’t connect to “{name}”", { name });
  return html`
    <div class="card failure">
      <div class="card-head">
        <span class="icon-square">${icon("triangle-alert")}</span>
        ${elapsedBadge(secondsSince(session.startedAt))}
      </div>
      <div class="cause"><h1>${heading}</h1><p>${explanation.cause}</p></div>
      ${stepList(session, failure, host)}
      ${tipList(explanation.tips, host)}
      <div class="card-buttons">
        ${explanation.actions.map(actionButton)}
        <div class="card-links">
          <button class="button plain" data-action="diagnostics" aria-expanded="false">
            ${icon("activity")}<span>${t("Show Diagnostics")}</span>
          </button>
          <button class="button plain" data-action="back">
            ${icon("chevron-left")}${t("Back to Computers")}
          </button>
        </div>
        <div class="diagnostics" hidden>
          <pre>${diagnosticsText(failure, host)}</pre>
          <button class="button grey" data-action="copy">${t("Copy")}</button>
        </div>
      </div>
    </div>`;
}

/** The card that explains why an attempt failed, and offers what can be done about it. */
export function renderFailure(attempt, failure, retry) {
  const card = el(cardMarkup(attempt, failure));
  const box = card.querySelector(".diagnostics");
  onActions(card, {
    retry,
    addLink: () => showAddLink(),
    back: showEquipos,
    diagnostics(button) {
      box.hidden = !box.hidden;
      button.ariaExpanded = String(!box.hidden);
      button.lastElementChild.textContent = box.hidden
        ? t("Show Diagnostics")
        : t("Hide Diagnostics");
      box.scrollIntoView({ block: "nearest" });
    },
    copy: () => navigator.clipboard.writeText(box.firstElementChild.textContent).catch(() => {}),
  });
  return card;
}
