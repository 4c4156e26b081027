import { Session } from "../../session.js";
import { t } from "../../strings.js";
import { showEquipos } from "../home/home.js";
import { displayName, mainPicture, rememberHost } from "../host-record.js";
import { el, html, onActions } from "../kit/markup.js";
import { closeOverlays } from "../kit/overlay.js";
import { page, showScreen } from "../page.js";
import { SessionView } from "../session/session-view.js";
import { renderFailure } from "./failure-card.js";
import { progressCard, renderProgress } from "./progress-card.js";

const REDRAW_MS = 1000;

/** Starts a connection, in place of any other. `pairing` is as for `Session`. */
export function connect(host, displayID = null, { pairing = null } = {}) {
  closeOverlays();
  page.current?.end();

  const session = new Session(host, { pairing });
  // A session that got as far as a picture has paired already.
  const retry = () => connect(host, displayID, { pairing: session.live ? null : pairing });
  const screen = new ConnectionScreen(host, session, retry);
  page.current = new SessionView(host, session, { displayID, onLive: () => screen.remove() });

  // The view lies under the card from the start: a video outside the document shows no frame.
  showScreen(page.current.element, screen.element);
  screen.element.focus();
  session.start();
}

/** The layer over the session view: its progress until the first picture, or why it failed. */
class ConnectionScreen {
  #card = progressCard();
  #timer;

  /** What the cards show. `notice` is the host's last one. */
  #attempt;

  constructor(host, session, retry) {
    this.#attempt = { host, session, notice: "", pairCode: null, codeMatches: false };
    const backdrop = mainPicture(host);
    this.element = el(html`
      <div class="connection" role="dialog" aria-live="polite" tabindex="-1"
        aria-label="${t("Connecting to “{name}”", { name: displayName(host) })}">
        ${backdrop && html`<img class="backdrop" src="${backdrop}" alt="">`}
      </div>`);
    this.element.append(this.#card);

    onActions(this.#card, {
      matches: () => {
        session.confirmPairCode();
        this.#update({ codeMatches: true });
        this.element.focus();
      },
      cancel: () => {
        session.close();
        showEquipos();
      },
    });

    // The card holds still while it shows a code, so that no button moves under the pointer.
    this.#timer = setInterval(() => this.#attempt.pairCode || this.#update(), REDRAW_MS);

    const on = (type, listener) => session.addEventListener(type, ({ detail }) => listener(detail));
    on("step", ({ step }) => this.#update(step === "approve" ? {} : { pairCode: null }));
    on("paircode", ({ code }) => this.#update({ pairCode: code, codeMatches: false }));
    on("message", ({ message }) => {
      if (message.type === "notice") this.#update({ notice: message.text });
    });
    on("admitted", ({ hostName }) => rememberHost(host, { name: hostName }));
    on("closed", () => clearInterval(this.#timer));
    on("failed", ({ failure }) => this.#showFailure(failure, retry));
  }

  remove() {
    clearInterval(this.#timer);
    this.element.remove();
  }

  #update(changes) {
    Object.assign(this.#attempt, changes);
    if (!this.#attempt.session.live) renderProgress(this.#card, this.#attempt);
  }

  #showFailure(failure, retry) {
    const card = renderFailure(this.#attempt, failure, retry);
    this.#card.replaceWith(card);
    this.element.ariaLabel = card.querySelector("h1").textContent;
    this.element.addEventListener("keydown", ({ key }) => key === "Escape" && showEquipos());

    closeOverlays();
    showScreen(this.element);
    // Not a button: the user may be in the middle of typing on the other computer.
    this.element.focus();
  }
}
