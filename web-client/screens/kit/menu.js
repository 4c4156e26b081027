import { clamp } from "../../clamp.js";
import { el, html, icon, onActions } from "./markup.js";
import { openOverlay } from "./overlay.js";

const MARGIN = 8;

function itemMarkup({ title, glyph, style = [], checked, run }, index) {
  const role =
    checked === undefined
      ? html`role="menuitem"`
      : html`role="menuitemradio" aria-checked="${String(checked)}"`;
  const iconName = checked ? "check" : glyph;
  return html`
    <button class="${style.join(" ")}" ${role} data-action="pick" value="${index}"
      ${!run && "disabled"}><span>${title}</span>${iconName && icon(iconName)}</button>`;
}

/** Under the anchor and ending at its right edge, or above it when there is no room below. */
function place(panel, anchor) {
  const box =
    anchor instanceof Element
      ? anchor.getBoundingClientRect()
      : new DOMRect(anchor.clientX, anchor.clientY, 0, 0);
  const { offsetWidth: width, offsetHeight: height } = panel;
  const below = box.bottom + MARGIN;
  const above = Math.max(MARGIN, box.top - height - MARGIN);
  panel.style.left = `${clamp(box.right - width, MARGIN, innerWidth - width - MARGIN)}px`;
  panel.style.top = `${below + height < innerHeight ? below : above}px`;
}

function moveFocus(buttons, event) {
  const at = buttons.indexOf(document.activeElement);
  const to = { ArrowDown: at + 1, ArrowUp: Math.max(at, 0) - 1, Home: 0, End: -1 }[event.key];
  if (to === undefined) return;
  event.preventDefault();
  buttons.at(to % buttons.length).focus();
}

/**
 * Pops a menu up at an element or at a pointer event. An item is {title, glyph, style, checked,
 * run}; one without `run` is disabled. The styles are "group", "indented" and "destructive".
 */
export function menu(anchor, { header, items }) {
  const panel = el(html`
    <div class="menu" role="menu" aria-label="${header}">
      <div class="menu-header" aria-hidden="true">${header}</div>
      ${items.map(itemMarkup)}
    </div>`);
  const buttons = [...panel.querySelectorAll("button:enabled")];
  const close = openOverlay(panel, {
    clear: true,
    closesOnOutsideClick: true,
    onKey: (event) => moveFocus(buttons, event),
  });
  onActions(panel, {
    pick(button) {
      close();
      items[button.value].run?.();
    },
  });
  place(panel, anchor);
  buttons[0].focus();
}
