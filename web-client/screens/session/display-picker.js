import { t } from "../../strings.js";
import { displayName, displayPicture } from "../host-record.js";
import { el, html, icon, onActions, pictureOrIcon, spokenAs } from "../kit/markup.js";
import { openOverlay } from "../kit/overlay.js";

/** The frame now on the video, as a data URL; null if it cannot be drawn. */
function snapshot(video) {
  try {
    const canvas = Object.assign(document.createElement("canvas"), { width: 480, height: 300 });
    canvas.getContext("2d").drawImage(video, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL("image/jpeg", 0.7);
  } catch {
    return null;
  }
}

function displayCard(view, { id, name, pixelWidth: w, pixelHeight: h }) {
  const selected = id === view.display;
  const picture = (selected && snapshot(view.stage.video)) || displayPicture(view.wallpapers, id);
  const isBuiltIn = /integrada|built-in/i.test(name);
  const shown = html`
    <span class="display-frame"><span class="picture">${pictureOrIcon(picture)}</span></span>
    ${selected && html`<span class="display-check">${icon("check")}</span>`}
    <span class="display-name">${icon(isBuiltIn ? "laptop" : "monitor")}<span>${name}</span></span>
    <span class="display-size">${w} × ${h}</span>`;
  return html`
    <button class="display" data-action="choose" value="${id}" aria-current="${String(selected)}"
      title="${selected ? t("Current display") : t("Switches to this display")}">
      ${spokenAs(t("{name}, {w} by {h}", { name, w, h }), shown)}
    </button>`;
}

export function showDisplayPicker(view) {
  const { host, displays } = view;
  const picker = el(html`
    <div class="picker" role="dialog" aria-modal="true" aria-label="${t("Choose Display")}">
      <button class="picker-close" data-action="close" aria-label="${t("Close")}">${icon("x")}</button>
      <h2>${t("Choose Display")}</h2>
      <p>${t("“{name}” has {n} displays.", { name: displayName(host), n: displays.length })}</p>
      <div class="displays">${displays.map((display) => displayCard(view, display))}</div>
    </div>`);
  const close = openOverlay(picker, { closesOnOutsideClick: true });
  onActions(picker, {
    close,
    choose(card) {
      close();
      view.select(Number(card.value));
    },
  });
  picker.querySelector("[aria-current=true]")?.focus();
}
