import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { BUILT, importBuilt } from "./support/built-page.js";

globalThis.location = { search: "?lang=es" };
const { TABLES, pick, t } = await importBuilt("strings.js");

const placeholders = (text) => (text.match(/\{\w+\}/g) ?? []).sort();

function keysAskedFor() {
  const modules = readdirSync(BUILT).filter(
    (name) => name.endsWith(".js") && name !== "strings.js",
  );
  const source = modules.map((name) => readFileSync(path.join(BUILT, name), "utf8")).join("\n");
  // The bundler numbers the imports of `t` to keep them apart.
  assert.doesNotMatch(source, /\bt\d*\(\s*[^"\s]/, "a key that is not a literal cannot be checked");
  return new Set([...source.matchAll(/\bt\d*\(\s*"([^"]*)"/g)].map((match) => match[1]));
}

test("the Spanish table holds exactly the texts that the page asks for", () => {
  assert.deepEqual([...keysAskedFor()].sort(), Object.keys(TABLES.es).sort());
});

test("every translation keeps its key's placeholders, and is plural in both languages or neither", () => {
  for (const [key, entry] of [...Object.entries(TABLES.es), ...Object.entries(TABLES.en)]) {
    const forms = key in TABLES.en ? [entry.one, entry.other] : [entry];
    for (const form of forms) assert.deepEqual(placeholders(form), placeholders(key), key);
  }
});

test("the language is the first one asked for that has a table", () => {
  for (const [preferred, override, language] of [
    [["ES-mx", "en-US"], null, "es"],
    [["fr-FR"], null, "en"],
    [["en-US"], "es", "es"],
    [["fr", "es"], "de", "es"],
    [[], "constructor", "en"],
  ]) {
    assert.equal(pick(preferred, override), language);
  }
});

test("a text takes its plural form and its values, which are never read as patterns", () => {
  for (const [key, values, text] of [
    ["{n} displays", { n: 1 }, "1 pantalla"],
    ["{n} displays", { n: 0 }, "0 pantallas"],
    ["{n} displays", { n: 1_000_000 }, "1000000 pantallas"],
    ["Pair {name}", undefined, "Emparejar {name}"],
    ["{name}, {w} by {h}", { name: "$& {w}", w: 4, h: 3 }, "$& {w}, 4 por 3"],
    ["Not in the table", undefined, "Not in the table"],
  ]) {
    assert.equal(t(key, values), text);
  }
});
