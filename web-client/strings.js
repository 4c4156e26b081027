// Every word that the page shows or speaks. The English text is the key.

import { ES } from "./strings/es.js";

// Only plurals need an English entry.
const EN = {
  "{n} displays": { one: "{n} display", other: "{n} displays" },
  "{n} seconds": { one: "{n} second", other: "{n} seconds" },
  "{n} milliseconds": { one: "{n} millisecond", other: "{n} milliseconds" },
  "“{name}” has {n} displays.": {
    one: "“{name}” has {n} display.",
    other: "“{name}” has {n} displays.",
  },
};

export const TABLES = { en: EN, es: ES };

/** The first language that has a table: the override, then the preferred ones, then English. */
export function pick(languages, override) {
  const primary = [override, ...languages].map((tag) => tag?.split("-")[0].toLowerCase());
  return primary.find((subtag) => Object.hasOwn(TABLES, subtag)) ?? "en";
}

export const lang = pick(
  globalThis.navigator?.languages ?? [],
  new URLSearchParams(globalThis.location?.search).get("lang"),
);

const pluralRules = new Intl.PluralRules(lang);

/** The text for `key`, with each `{placeholder}` filled from `values`. It is not markup. */
export function t(key, values = {}) {
  const entry = TABLES[lang][key] ?? key;
  const text =
    typeof entry === "string" ? entry : (entry[pluralRules.select(values.n)] ?? entry.other);
  return text.replace(/\{(\w+)\}/g, (placeholder, name) => values[name] ?? placeholder);
}
