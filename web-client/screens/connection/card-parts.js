// What the progress card and the failure card share.

import { steps } from "../../platform-name.js";
import { platform } from "../../session.js";
import { t } from "../../strings.js";
import { html, icon, loader } from "../kit/markup.js";

const STATES = {
  done: { spoken: t("Done"), glyph: icon("check") },
  failed: { spoken: t("Failed"), glyph: icon("x") },
  active: { spoken: t("In progress"), glyph: loader() },
  pending: { spoken: t("Pending") },
};

export const secondsSince = (start) => Math.floor((performance.now() - start) / 1000);

export function elapsedBadge(seconds) {
  const label = t("{n} seconds", { n: seconds });
  return html`<span class="elapsed" role="timer" aria-label="${label}">${seconds} s</span>`;
}

export function stepList(session, failure, host) {
  const words = steps(host, platform.name);
  const pivot = session.steps.indexOf(failure ? failure.step : session.current);

  function stateOf(index) {
    if (index === pivot) return failure ? "failed" : "active";
    return index < pivot ? "done" : "pending";
  }

  function titleOf(step, state) {
    if (step !== "reach") return words.title[step];
    return `${state === "done" ? words.found : words.title.reach} (${t("local network")})`;
  }

  function item(step, index) {
    const state = stateOf(index);
    const title = titleOf(step, state);
    const timedOut = state === "failed" && failure.kind === "timeout";
    return html`
      <li class="${state}" aria-label="${title}, ${STATES[state].spoken}">
        <span class="step-icon">${STATES[state].glyph}</span>
        <span class="step-title">
          ${title}${state === "active" && "…"}
          ${timedOut && html`<small>${failure.message}</small>`}
        </span>
      </li>`;
  }

  return html`<ol class="steps">${session.steps.map(item)}</ol>`;
}
