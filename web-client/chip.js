// The strip's connection chip: its glyph, texts and markup for a route and a round-trip time.

import { WIDTH, chipNumber } from "./readout.js";
import { t } from "./strings.js";

const GLYPHS = {
  lan: `<path d="M2.6 9.2a13.6 13.6 0 0 1 18.8 0M5.6 12.5a9.2 9.2 0 0 1 12.8 0
      M8.7 15.8a4.7 4.7 0 0 1 6.6 0"/>
    <circle cx="12" cy="19.2" r="1.4" fill="currentColor" stroke="none"/>`,
  idle: `<circle cx="5.4" cy="12" r="2.9"/><circle cx="18.6" cy="12" r="2.9"/>
    <path d="M9.2 12h5.6" stroke-dasharray=".01 2.8"/>`,
};

const SLOW_BADGE = `
  <svg class="route-badge" viewBox="0 0 12 12" aria-hidden="true">
    <path d="M6 1.4L11 10.3H1z" fill="var(--fenwiq-warning-dark)" stroke="currentColor"
      stroke-width="1.8" stroke-linejoin="round" paint-order="stroke"/>
    <path d="M6 4.9v2.4" stroke="currentColor" stroke-width="1.3" stroke-linecap="round"/>
    <circle cx="6" cy="8.85" r=".7" fill="currentColor"/>
  </svg>`;

/** The transport reports one route only, so the round-trip time alone decides. */
export function chipRoute(_route, rtt) {
  return Number.isFinite(rtt)
    ? { glyph: "lan", name: t("Local network") }
    : { glyph: "idle", name: t("Connecting") };
}

export function chipSpoken({ route, rtt, slow, fps, framesDropped }, hostName) {
  if (!Number.isFinite(rtt)) return t("Connecting to “{name}”", { name: hostName });
  const parts = [
    slow ? t("Slow connection") : t("Connection"),
    chipRoute(route, rtt).name.toLowerCase(),
    t("{n} milliseconds", { n: Math.round(rtt) }),
  ];
  if (framesDropped > 0) {
    const percent = Math.round((framesDropped / ((fps ?? 0) + framesDropped)) * 100);
    parts.push(t("{n}% of frames lost", { n: Math.max(1, percent) }));
  }
  return parts.join(", ");
}

export function chipHover(route, rtt) {
  const { name } = chipRoute(route, rtt);
  return Number.isFinite(rtt) ? t("{route} · encrypted", { route: name }) : name;
}

/** `rtt` is the latest time and `shown` the eased one; `layout` is full, compact or vertical. */
export function chipMarkup({ route, rtt, shown, slow, layout }) {
  const known = Number.isFinite(rtt);
  const warns = known && slow;
  const { glyph, name } = chipRoute(route, rtt);
  const number = chipNumber(known ? (shown ?? rtt) : null);
  return {
    className: ["route", layout, warns && "slow", !known && "idle"].filter(Boolean).join(" "),
    html: `
      <span class="route-glyph">
        <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.7"
          stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${GLYPHS[glyph]}</svg>
        ${warns ? SLOW_BADGE : ""}
      </span>
      <span class="route-text">
        <span class="route-number${number === WIDTH.chip ? " over" : ""}">${number}</span>
        <span class="route-unit">ms</span>
        ${layout === "full" ? `<span class="route-name">${name}</span>` : ""}
      </span>`,
  };
}
