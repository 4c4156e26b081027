/** The markup of the loader: a trail of four dots, which the style sheet lights from the left. */
export function rastro() {
  return `<svg class="rastro" viewBox="20 70 150 60" aria-hidden="true">
    <circle cx="36" cy="100" r="6"/><circle cx="60" cy="100" r="10"/>
    <circle cx="92" cy="100" r="16"/><circle cx="136" cy="100" r="28"/></svg>`;
}
