import { osName } from "../../platform-name.js";
import { relativeAge } from "../../store.js";
import { t } from "../../strings.js";
import { connect } from "../connection/connect.js";
import { displayName, mainPicture, spokenName } from "../host-record.js";
import { el, html, icon, onActions, pictureOrIcon } from "../kit/markup.js";
import { confirmUnpair, hostMenu } from "./host-menu.js";

const STATUS = {
  home: { label: t("Local"), glyph: "wifi", spoken: t("local, on your Wi-Fi network") },
  offline: { label: t("Offline"), glyph: "wifi-off", spoken: t("offline") },
};

const joined = (parts, separator = " · ") => parts.filter(Boolean).join(separator);

/** What a tile says about its host. A text is null where the page does not know it. */
function describe(host, status) {
  const offline = status === "offline";
  const { modelName, os } = host;
  const displayCount = host.displays?.length ?? 0;
  const age = relativeAge(host.lastConnected);
  return {
    status: STATUS[status],
    offline,
    title: displayName(host),
    model: modelName && os ? `${modelName} · ${osName(host) || "macOS"} ${os}` : null,
    displayCount,
    displays: displayCount > 0 ? t("{n} displays", { n: displayCount }) : null,
    age,
    seen: age && (offline ? t("Seen {age}", { age }) : t("Connected {age}", { age })),
  };
}

function spokenLabel({ title, status, model, displays, seen }) {
  const parts = [title, status.spoken, model && spokenName(model), displays, seen?.toLowerCase()];
  return joined(parts, ", ");
}

const statusDot = ({ glyph }) => html`<span class="status-dot">${icon(glyph)}</span>`;

const moreButton = () => html`
  <button class="round" data-action="more" aria-label="${t("More")}" title="${t("More")}"
    aria-haspopup="menu">${icon("ellipsis")}</button>`;

function picture(host, { status, displayCount }, layout) {
  const isLaptop = host.modelName?.includes("MacBook");
  return html`
    <div class="picture">
      ${pictureOrIcon(mainPicture(host), isLaptop ? "laptop" : "monitor")}
      ${
        layout !== "rows" &&
        html`
        <span class="capsule status">${statusDot(status)}${status.label}</span>`
      }
      ${
        layout === "grid" &&
        displayCount > 1 &&
        html`
        <span class="capsule count">${icon("monitor")}${displayCount}</span>`
      }
      ${layout === "cards" && moreButton()}
    </div>`;
}

function activityLine({ status, offline, displays, age, seen }, layout) {
  if (layout === "rows") {
    const when = age && offline ? t("seen {age}", { age }) : age;
    return html`<p class="activity">${statusDot(status)}${joined([status.label, when])}</p>`;
  }
  const activity = joined([displays, layout === "grid" ? seen : age]);
  return activity && html`<p class="activity">${icon("monitor")}${activity}</p>`;
}

export function hostTile(host, status, layout) {
  const facts = describe(host, status);
  const tile = el(html`
    <div class="tile ${layout} ${facts.offline && "offline"}" role="group" tabindex="0"
      aria-label="${spokenLabel(facts)}">
      ${picture(host, facts, layout)}
      <div class="tile-body">
        <div class="details">
          <h2>${facts.title}</h2>
          ${facts.model && html`<p>${facts.model}</p>`}
          ${activityLine(facts, layout)}
        </div>
        <div class="tile-buttons">
          <button class="button ${facts.offline ? "grey" : "prominent"}" data-action="connect"
            data-connect>${t("Connect")}</button>
          ${layout !== "cards" && moreButton()}
        </div>
      </div>
    </div>`);

  onActions(tile, { connect: () => connect(host), more: (button) => hostMenu(host, button) });
  tile.addEventListener("contextmenu", (event) => {
    event.preventDefault();
    hostMenu(host, event);
  });
  tile.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && event.target === tile) {
      event.preventDefault();
      connect(host);
    } else if (event.key === "Backspace" && event.metaKey) {
      confirmUnpair(host);
    }
  });
  return tile;
}
