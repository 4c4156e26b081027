import { lang, t } from "../../strings.js";
import { displayName } from "../host-record.js";
import { html, icon, loader } from "../kit/markup.js";
import { pairButton, showHomeScreen } from "./home-screen.js";
import { hostTile } from "./host-tile.js";

function layoutFor(width) {
  if (width < 500) return "cards";
  return width < 700 ? "rows" : "grid";
}

/** Those on this network first, then the most recently used, then by name. */
function sortHosts(hosts, status) {
  const isHome = (host) => status(host) === "home";
  const lastUsed = (host) => Date.parse(host.lastConnected) || 0;
  return hosts.toSorted(
    (a, b) =>
      isHome(b) - isHome(a) ||
      lastUsed(b) - lastUsed(a) ||
      displayName(a).localeCompare(displayName(b), lang),
  );
}

function networkSection(unpaired) {
  const note = t(
    "Don’t see your computer? Open Fenwiq on it and copy the link from its pairing window.",
  );
  const row = (host) => html`
    <div class="nearby">
      <span class="icon-square">${icon("monitor")}</span>
      <div class="details"><h3>${host.name}</h3><p>${t("Not paired")}</p></div>
      ${pairButton(host, "tinted")}
    </div>`;
  return html`
    <section class="network">
      <div>
        <h2>${t("On This Network")}${loader()}</h2>
        <p>${t("Computers with Fenwiq open on this network.")}</p>
      </div>
      ${unpaired.map(row)}
      <p class="note">${icon("info")}<span>${note}</span></p>
    </section>`;
}

/** Fills `section` with tiles, and again whenever its width calls for another layout. */
function layOutTiles(section, hosts, status) {
  function apply() {
    const layout = layoutFor(section.clientWidth);
    if (layout === section.dataset.layout) return;
    section.dataset.layout = layout;
    section.replaceChildren(...hosts.map((host) => hostTile(host, status(host), layout)));
  }
  // New tiles change the section's height, which must not happen inside the observer's callback.
  const observer = new ResizeObserver(() => {
    if (section.isConnected) requestAnimationFrame(apply);
    else observer.disconnect();
  });
  observer.observe(section);
  apply();
}

/** `status` gives "home" or "offline" for a host. Returns the screen. */
export function showHosts(hosts, status, unpaired) {
  const screen = showHomeScreen({
    title: t("Computers"),
    tools: html`<button class="button" data-action="add">${icon("plus")}${t("Add Computer")}</button>`,
    content: html`<section class="hosts"></section>${networkSection(unpaired)}`,
    unpaired,
  });
  layOutTiles(screen.querySelector(".hosts"), sortHosts(hosts, status), status);
  return screen;
}
