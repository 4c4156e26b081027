/** A value as text that is safe in markup, between tags and in a quoted attribute alike. */
export function esc(value) {
  return String(value ?? "").replace(/[&<>"']/g, (character) => `&#${character.charCodeAt(0)};`);
}
