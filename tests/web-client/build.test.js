// What the build gives the program to serve.

import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { BUILT, SITE, UPDATE_HOST } from "./support/built-page.js";

const SERVED = [
  "index.html",
  "app.js",
  "protocol.js",
  "store.js",
  "pair.js",
  "pc.js",
  "update.js",
  "strings.js",
  "platform-name.js",
  "readout.js",
  "chip.js",
  "gestures.js",
  "ui/tokens.css",
  "ui/ui.css",
  "ui/icons.js",
  "ui/rastro.js",
  "ui/icon.svg",
  "ui/icon-32.png",
  "ui/LICENSE-lucide.txt",
];
// Served apart from the table, or injected rather than served.
const BESIDE = ["session.js", "dev/hosts-fixture.js", "dev/latency-probe.js"];

function filesUnder(folder, prefix = "") {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const name = prefix + entry.name;
    return entry.isDirectory() ? filesUnder(path.join(folder, entry.name), `${name}/`) : [name];
  });
}

const built = filesUnder(BUILT);
const text = (name) => readFileSync(path.join(BUILT, name), "utf8");

test("the build makes exactly the files that are served, and the scripts that are injected", () => {
  assert.deepEqual([...built].sort(), [...SERVED, ...BESIDE].sort());
});

test("every module imports only modules that are served", () => {
  for (const name of built.filter((file) => file.endsWith(".js"))) {
    for (const [, target] of text(name).matchAll(/\b(?:from|import)\s*\(?\s*"([^"]+)"/g)) {
      assert.ok(target.startsWith("./") || target.startsWith("../"), `${name}: ${target}`);
      const resolved = path.posix.join(path.posix.dirname(name), target);
      assert.ok([...SERVED, "session.js"].includes(resolved), `${name} imports ${target}`);
    }
  }
});

test("the site and the update host are the build's settings", () => {
  const page = built
    .filter((file) => /\.(js|css|html)$/.test(file))
    .map(text)
    .join("\n");
  assert.doesNotMatch(page, /fenwiq\.example/);
  assert.match(text("app.js"), new RegExp(SITE.replaceAll(".", "\\.")));
  assert.match(text("update.js"), new RegExp(UPDATE_HOST.replaceAll(".", "\\.")));
});
