// Builds the files that velmorak-app carries: everything it serves to its web view, and the two
// development scripts that it injects.
//
//   node web-client/build.mjs --out DIR --site https://HOST --update-host HOST

import { execFileSync } from "node:child_process";
import { copyFile, mkdir } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import * as esbuild from "esbuild";

const USAGE = "Usage: node web-client/build.mjs --out DIR --site https://HOST --update-host HOST";
const SOURCE = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

// Served under their own names. Any other module is folded into the one that imports it.
const SERVED_MODULES = [
  "chip.js",
  "gestures.js",
  "pair.js",
  "pc.js",
  "platform-name.js",
  "protocol.js",
  "readout.js",
  "session.js",
  "store.js",
  "strings.js",
  "update.js",
  "ui/icons.js",
  "ui/rastro.js",
];

const COPIED = [
  "index.html",
  "ui/icon.svg",
  "ui/tokens.css",
  "dev/hosts-fixture.js",
  "dev/latency-probe.js",
];

const ICON_NAMES = `
  activity app-window arrow-right check chevron-down chevron-left clipboard-paste command ellipsis
  eye grip-vertical info laptop maximize monitor monitor-smartphone moon pencil plus power qr-code
  rotate-cw settings shield-check triangle-alert wifi wifi-off x`.match(/\S+/g);

function iconTable() {
  const drawings = require("lucide-static/icon-nodes.json");
  const shape = ([tag, attributes]) => {
    const pairs = Object.entries(attributes).map(([name, value]) => `${name}="${value}"`);
    return `<${tag} ${pairs.join(" ")}/>`;
  };
  const missing = ICON_NAMES.filter((name) => !Object.hasOwn(drawings, name));
  if (missing.length > 0) {
    throw new Error(`lucide-static has no icon named ${missing.join(", ")}. Run scripts/setup.`);
  }
  return Object.fromEntries(ICON_NAMES.map((name) => [name, drawings[name].map(shape).join("")]));
}

// Lets the sources import `build:NAME`, a module that exports the constants of `modules[NAME]`.
function generatedModules(modules) {
  const exported = ([name, value]) => `export const ${name} = ${JSON.stringify(value)};`;
  return {
    name: "generated-modules",
    setup(build) {
      build.onResolve({ filter: /^build:/ }, (request) => ({
        path: request.path.slice("build:".length),
        namespace: "build",
      }));
      build.onLoad({ filter: /./, namespace: "build" }, (request) => ({
        contents: Object.entries(modules[request.path]).map(exported).join("\n"),
      }));
    },
  };
}

// Leaves imports of served modules in place, rewritten to be relative to `importer`'s served name.
function keepServedImports(importer) {
  return {
    name: "keep-served-imports",
    setup(build) {
      build.onResolve({ filter: /^\./ }, (request) => {
        const name = path.relative(SOURCE, path.resolve(request.resolveDir, request.path));
        if (!SERVED_MODULES.includes(name)) return undefined;
        return { path: `./${path.relative(path.dirname(importer), name)}`, external: true };
      });
    },
  };
}

function renderIcon(file, pixels) {
  const size = ["--width", `${pixels}`, "--height", `${pixels}`];
  try {
    execFileSync("rsvg-convert", [...size, "--output", file, path.join(SOURCE, "ui/icon.svg")]);
  } catch (error) {
    if (error.code !== "ENOENT") throw error;
    throw new Error("rsvg-convert is missing. Run scripts/setup to install it.");
  }
}

async function buildPage({ out, site, updateHost }) {
  const generated = generatedModules({
    settings: { SITE: site.replace(/\/+$/, ""), UPDATE_HOST: updateHost },
    icons: { ICONS: iconTable() },
  });
  const bundle = (entry, name) =>
    esbuild.build({
      absWorkingDir: SOURCE,
      entryPoints: [path.join(SOURCE, entry)],
      outfile: path.join(out, name),
      bundle: true,
      format: "esm",
      charset: "utf8",
      plugins: [generated, keepServedImports(name)],
    });

  await mkdir(path.join(out, "ui"), { recursive: true });
  await mkdir(path.join(out, "dev"), { recursive: true });
  renderIcon(path.join(out, "ui/icon-32.png"), 32);
  await Promise.all([
    bundle("screens/app.js", "app.js"),
    bundle("ui/ui.css", "ui/ui.css"),
    ...SERVED_MODULES.map((name) => bundle(name, name)),
    ...COPIED.map((name) => copyFile(path.join(SOURCE, name), path.join(out, name))),
    copyFile(require.resolve("lucide-static/LICENSE"), path.join(out, "ui/LICENSE-lucide.txt")),
  ]);
}

function readOptions() {
  const text = { type: "string" };
  const { values } = parseArgs({ options: { "out": text, "site": text, "update-host": text } });
  const { out, site, "update-host": updateHost } = values;
  if (!out || !site?.startsWith("https://") || !updateHost) throw new Error(USAGE);
  return { out: path.resolve(out), site, updateHost };
}

try {
  await buildPage(readOptions());
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
}
