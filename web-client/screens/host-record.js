// Reading and updating the page's record of a host:
// {key, name, alias, lastConnected, displays, wallpapers, modelIdentifier, modelName, system, os}.

import { upsertHost } from "../store.js";
import { t } from "../strings.js";

export const JPEG_URL_PREFIX = "data:image/jpeg;base64,";

export const displayName = (host) => host.alias || host.name;

/** A name as it should be read aloud: 14″ is "14 inch". */
export const spokenName = (name) => name.replace("″", t(" inch"));

/** The stored picture of a display, or null. It is never an address that would be fetched. */
export function displayPicture(wallpapers, displayID) {
  const url = wallpapers?.[displayID];
  return typeof url === "string" && url.startsWith(JPEG_URL_PREFIX) ? url : null;
}

export function mainPicture({ displays, wallpapers }) {
  const main = displays?.find((display) => display.isMain) ?? displays?.[0];
  return displayPicture(wallpapers, main?.id);
}

/** Takes `fields` into `host` at once, and the rest of its record once they are stored. */
export async function rememberHost(host, fields) {
  Object.assign(host, fields);
  try {
    Object.assign(host, await upsertHost(host.key, fields));
  } catch {
    // The record only decorates the list; the pairing itself is kept by the program.
  }
}
