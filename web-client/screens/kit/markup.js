// Names and notices come from other computers, so markup is only ever built with the `html` tag,
// which escapes every value that is not itself markup.

import { esc } from "../../escape.js";
import { icon as iconMarkup } from "../../ui/icons.js";
import { rastro } from "../../ui/rastro.js";

class Markup {
  constructor(source) {
    this.source = source;
  }
}

/** Marks a text as markup. Only for drawings that the page's own modules make. */
export const trusted = (source) => new Markup(source);

// A list is joined; false, null and undefined are nothing, so that `condition && markup` works.
function sourceOf(value) {
  if (value instanceof Markup) return value.source;
  if (Array.isArray(value)) return value.map(sourceOf).join("");
  return value === false ? "" : esc(value);
}

export function html(strings, ...values) {
  return new Markup(String.raw({ raw: strings }, ...values.map(sourceOf)));
}

export const icon = (name) => trusted(iconMarkup(name));
export const loader = () => trusted(rastro());

/** A display's picture, or an icon in its place. */
export function pictureOrIcon(url, iconName = "monitor") {
  return url ? html`<img src="${url}" alt="" draggable="false">` : icon(iconName);
}

/**
 * The content of a button that shows a shorthand, such as "1/2", and is named in words. An
 * `aria-label` is only for a name that contains what is shown.
 */
export const spokenAs = (words, shown) =>
  html`<span class="shorthand" aria-hidden="true">${shown}</span><span class="visually-hidden">${words}</span>`;

/** The first element of some markup. */
export function el(markup) {
  const template = document.createElement("template");
  template.innerHTML = sourceOf(markup).trim();
  return document.adoptNode(template.content.firstElementChild);
}

const contents = new WeakMap();

/** Sets an element's content unless it is unchanged, which spares its focus and its animations. */
export function fill(element, markup) {
  const source = sourceOf(markup);
  if (contents.get(element) === source) return;
  contents.set(element, source);
  element.innerHTML = source;
}

/** A click within a `data-action="name"` element under `root` calls `actions.name(element)`. */
export function onActions(root, actions) {
  root.addEventListener("click", (event) => {
    const element = event.target.closest("[data-action]");
    actions[element?.dataset.action]?.(element);
  });
}
