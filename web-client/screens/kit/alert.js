import { t } from "../../strings.js";
import { el, html, onActions } from "./markup.js";
import { openOverlay } from "./overlay.js";

function alertMarkup({ title, message, buttons, input }) {
  const lines = message?.split("\n").map((line, i) => html`${i > 0 && html`<br>`}${line}`);
  const button = ({ title, style = [] }, index) => html`
    <button class="${style.join(" ")}" data-action="answer" value="${index}">${title}</button>`;
  return html`
    <div class="alert" role="alertdialog" aria-modal="true" aria-label="${title}">
      <div class="alert-body">
        <h2>${title}</h2>
        ${lines && html`<p>${lines}</p>`}
        ${
          input &&
          html`
          <input type="text" value="${input.value}" placeholder="${input.placeholder}"
            aria-label="${title}" autocomplete="off" spellcheck="false">`
        }
      </div>
      <div class="alert-buttons">${buttons.map(button)}</div>
    </div>`;
}

/**
 * Asks a question, and resolves with the chosen button's `index` and the field's `value`. A button
 * is {title, cancel, style}: Escape chooses the `cancel` one, Enter the first "bold" one.
 */
export function alert(question) {
  const panel = el(alertMarkup(question));
  const field = panel.querySelector("input");
  const cancelIndex = question.buttons.findIndex(({ cancel }) => cancel);
  const defaultIndex = question.buttons.findIndex(({ style }) => style?.includes("bold"));

  return new Promise((resolve) => {
    const answer = openOverlay(panel, {
      onClose: (index = cancelIndex) => resolve({ index, value: field?.value }),
      onKey(event) {
        if (event.key !== "Enter") return;
        event.preventDefault();
        // The Enter that opened the alert may still be held.
        if (!event.repeat) answer(defaultIndex);
      },
    });
    onActions(panel, { answer: (button) => answer(Number(button.value)) });
    (field ?? panel.querySelector("button")).focus();
    field?.select();
  });
}

/** Offers "Cancel" and a destructive `action`, and resolves with whether the action was chosen. */
export async function confirmDestructive({ title, message, action }) {
  const buttons = [
    { title: t("Cancel"), cancel: true },
    { title: action, style: ["destructive", "bold"] },
  ];
  const { index } = await alert({ title, message, buttons });
  return index === 1;
}
