// Builds the page for the test file that imports this, into a folder that goes with the process.

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const SOURCE = fileURLToPath(new URL("../../../web-client/", import.meta.url));
export const SITE = "https://www.fenwiq.test";
export const UPDATE_HOST = "updates.fenwiq.test";

const folder = mkdtempSync(path.join(tmpdir(), "velmorak-page-"));
process.on("exit", () => rmSync(folder, { recursive: true }));

export const BUILT = path.join(folder, "page");

const options = ["--out", BUILT, "--site", SITE, "--update-host", UPDATE_HOST];
execFileSync(process.execPath, [path.join(SOURCE, "build.mjs"), ...options]);
writeFileSync(path.join(folder, "package.json"), '{"type": "module"}');

export const importBuilt = (name) => import(pathToFileURL(path.join(BUILT, name)));
