// Line icons from the Lucide set; its licence is served as LICENSE-lucide.txt. The names that the
// page may use are listed in build.mjs.

import { ICONS } from "build:icons";

import { esc } from "../escape.js";

export { ICONS };

/** The markup of an icon. Without a label it is decoration, and is not announced. */
export function icon(name, label) {
  const role = label ? `role="img" aria-label="${esc(label)}"` : `aria-hidden="true"`;
  const drawing = Object.hasOwn(ICONS, name) ? ICONS[name] : "";
  return `<svg class="icon icon-${esc(name)}" viewBox="0 0 24 24" fill="none" stroke="currentColor"
    stroke-width="2" stroke-linecap="round" stroke-linejoin="round" ${role}>${drawing}</svg>`;
}
