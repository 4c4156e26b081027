import { UPDATE_HOST } from "build:settings";

/**
 * The offer to show for an update that the program found, or null. The link opens in the user's
 * browser, so it may only lead to the update site.
 */
export function updateOffer(found, dismissed) {
  if (!found?.version || found.version === dismissed || !URL.canParse(found.url)) return null;
  const url = new URL(found.url);
  const isUpdateSite = url.protocol === "https:" && url.hostname === UPDATE_HOST && !url.port;
  if (!isUpdateSite || url.username || url.password) return null;
  return { version: found.version, url: url.href };
}
