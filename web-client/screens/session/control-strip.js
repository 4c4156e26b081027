import { chipHover, chipMarkup } from "../../chip.js";
import { namesMac } from "../../platform-name.js";
import { platform } from "../../session.js";
import { t } from "../../strings.js";
import { el, fill, html, icon, onActions, spokenAs, trusted } from "../kit/markup.js";
import { isOverlayOpen } from "../kit/overlay.js";
import { changeSettings, page } from "../page.js";
import { showDisplayPicker } from "./display-picker.js";
import {
  edgeOf,
  floatingLayout,
  isNarrow,
  isVertical,
  keptInside,
  snap,
} from "./strip-geometry.js";
import { actionsLabel, showActionsMenu, showPositionMenu } from "./strip-menus.js";

const HIDE_AFTER_MS = 4000;
const DRAG_THRESHOLD_PX = 4;

const windowArea = () => ({ width: innerWidth, height: innerHeight });

function moveTo(element, corner) {
  element.style.left = corner ? `${corner.left}px` : "";
  element.style.top = corner ? `${corner.top}px` : "";
}

/**
 * The session's toolbar. It floats along an edge of the window and hides behind a tab when nobody
 * uses it, or lies docked under the picture. Its buttons are updated in place and never replaced,
 * so a redraw loses neither the focus nor a drag.
 */
export class ControlStrip {
  element = el(html`
    <div class="strip" role="toolbar" aria-label="${t("Controls")}">
      <button class="handle" aria-label="${t("Move Controls")}">${icon("grip-vertical")}</button>
      <button data-action="displays" aria-haspopup="dialog"></button>
      <button data-action="actions" aria-haspopup="menu">${icon("command")}</button>
      <span class="divider"></span>
      <button data-action="latency" aria-description="${t("Shows latency details.")}"></button>
      <button class="power" data-action="disconnect" aria-label="${t("Disconnect")}"
        title="${t("Disconnect")}">${icon("power")}</button>
    </div>`);
  tab = el(html`<button class="strip-tab" aria-label="${t("Show Controls")}" hidden></button>`);

  /** A copy, so that resetting the settings does not move the strip of a running session. */
  placement = { ...page.settings.strip };

  #view;
  #hideTimer = null;

  /** While the handle is held: where the pointer and the strip started, and whether they moved. */
  #drag = null;

  constructor(view) {
    this.#view = view;
    this.#wireButtons();
    this.#wireHandle();
    this.tab.addEventListener("click", () => this.show());
    view.stage.video.addEventListener("pointerup", () => this.show(), { signal: view.signal });

    const sizeWatch = new ResizeObserver(() => this.render());
    sizeWatch.observe(view.stage.element);
    view.signal.addEventListener("abort", () => {
      clearTimeout(this.#hideTimer);
      sizeWatch.disconnect();
      this.element.remove();
      this.tab.remove();
    });
  }

  render() {
    const { host, displays, displayIndex } = this.#view;
    const vertical = isVertical(this.#edge);
    this.element.classList.toggle("docked", this.placement.docked);
    this.element.classList.toggle("vertical", vertical);
    this.tab.classList.toggle("vertical", vertical);

    const [i, n] = [displayIndex + 1, displays.length];
    const picker = this.#button("displays");
    picker.hidden = n < 2;
    picker.title = namesMac(host, platform.name)
      ? t("Chooses which Mac display to view")
      : t("Chooses which display to view");
    const shown = [
      icon("monitor"),
      !vertical && html` <span class="display-count">${i}/${n}</span>`,
    ];
    fill(picker, spokenAs(t("Display {i} of {n}", { i, n }), shown));

    const actions = this.#button("actions");
    actions.ariaLabel = actions.title = actionsLabel(host);

    this.renderRoute();
    this.#place();
  }

  renderRoute() {
    const { meter } = this.#view;
    const { route, rtt, slow, shown } = meter;
    const horizontal = isNarrow(windowArea()) ? "compact" : "full";
    const layout = isVertical(this.#edge) ? "vertical" : horizontal;
    const markup = chipMarkup({ route, rtt, shown: shown?.rtt, slow, layout });

    const chip = this.#button("latency");
    chip.className = markup.className;
    chip.title = chipHover(route, rtt);
    fill(chip, spokenAs(meter.spoken(), trusted(markup.html)));
  }

  /** Shows the strip, and starts the wait for hiding it anew. */
  show() {
    this.#setHidden(false);
    clearTimeout(this.#hideTimer);
    if (this.placement.docked) return;
    this.#hideTimer = setTimeout(() => {
      const inUse = isOverlayOpen() || this.#drag || this.element.matches(":hover");
      if (inUse) this.show();
      else this.#setHidden(true);
    }, HIDE_AFTER_MS);
  }

  /** Changes the placement, for this session and those to come. */
  save(changes) {
    Object.assign(this.placement, changes);
    changeSettings({ strip: { ...this.placement } });
    this.render();
    this.show();
  }

  get #edge() {
    return edgeOf(this.placement, windowArea());
  }

  // Not the bounding box, which shrinks while the strip is hidden.
  get #size() {
    return { width: this.element.offsetWidth, height: this.element.offsetHeight };
  }

  #button(action) {
    return this.element.querySelector(`[data-action=${action}]`);
  }

  #setHidden(hidden) {
    this.element.classList.toggle("hidden", hidden);
    this.tab.hidden = !hidden;
  }

  #place() {
    if (this.#drag?.moved) return;
    const { docked, position } = this.placement;
    const layout = docked ? null : floatingLayout(this.#edge, position, this.#size, windowArea());
    moveTo(this.element, layout?.strip);
    moveTo(this.tab, layout?.tab);
    this.tab.dataset.edge = this.#edge;
  }

  #wireButtons() {
    const view = this.#view;
    this.element.addEventListener("click", () => this.show(), { capture: true });
    onActions(this.element, {
      displays: () => showDisplayPicker(view),
      actions: (button) => showActionsMenu(view, button),
      latency() {
        changeSettings({ showsLatency: !page.settings.showsLatency });
        view.applySettings();
      },
      disconnect: () => view.disconnect(),
    });
  }

  #wireHandle() {
    const handle = this.element.querySelector(".handle");
    handle.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) return;
      handle.setPointerCapture(event.pointerId);
      const { left, top } = this.element.getBoundingClientRect();
      this.#drag = { x: event.x, y: event.y, left, top, moved: false };
    });
    handle.addEventListener("pointermove", (event) => this.#dragTo(event));
    handle.addEventListener("pointerup", (event) => this.#drop(event));
    handle.addEventListener("pointercancel", () => {
      this.#drag = null;
      this.element.classList.remove("dragging");
      this.render();
    });
    handle.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      this.#drag = null;
      showPositionMenu(this.#view, handle);
    });
  }

  #dragTo({ x, y }) {
    const drag = this.#drag;
    if (!drag) return;
    const [dx, dy] = [x - drag.x, y - drag.y];
    if (!drag.moved) {
      if (Math.hypot(dx, dy) < DRAG_THRESHOLD_PX) return;
      drag.moved = true;
      this.element.classList.add("dragging");
      if (this.placement.docked) this.#undock(drag);
    }
    const corner = { left: drag.left + dx, top: drag.top + dy };
    moveTo(this.element, keptInside(corner, this.#size, windowArea()));
  }

  // A docked strip is as wide as the window, so the capsule starts from where its handle was.
  #undock(drag) {
    const handle = this.element.querySelector(".handle");
    const { left } = handle.getBoundingClientRect();
    Object.assign(this.placement, { docked: false, edge: "bottom" });
    this.render();
    drag.left = left - handle.offsetLeft;
  }

  #drop(pointer) {
    const moved = this.#drag?.moved;
    this.#drag = null;
    if (!moved) return;
    const placement = snap(pointer, this.element.getBoundingClientRect(), windowArea());
    this.element.classList.remove("dragging");
    this.element.classList.add("settling");
    this.save(placement);
  }
}
