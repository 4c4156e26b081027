// What the page keeps in the web view's own storage. The program's list of paired hosts is
// separate; the page's list only adds what the page shows, such as aliases and wallpapers.

import { t } from "./strings.js";

const DATABASE = "velmorak";
const STORE = "kv";
const SETTINGS_KEY = "inputSettings";
const UNNAMED_HOST = "Mac";

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;

function openDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function transact(mode, operation) {
  const database = await openDatabase();
  try {
    return await new Promise((resolve, reject) => {
      const transaction = database.transaction(STORE, mode);
      const request = operation(transaction.objectStore(STORE));
      transaction.oncomplete = () => resolve(request.result);
      // A full disk aborts the transaction without an error event; an error aborts it too.
      transaction.onabort = () => reject(transaction.error);
    });
  } finally {
    database.close();
  }
}

export const load = (key) => transact("readonly", (store) => store.get(key));
export const save = (key, value) => transact("readwrite", (store) => store.put(value, key));

export async function hosts() {
  const stored = await load("hosts");
  if (Array.isArray(stored)) return stored;

  // An early version kept the key of a single host.
  const key = await load("host");
  const list = key ? [{ key, name: UNNAMED_HOST }] : [];
  await save("hosts", list);
  return list;
}

// Changes to the list read it and write it back, so they take turns.
let lastChange = Promise.resolve();

function inTurn(change) {
  const result = lastChange.then(change);
  lastChange = result.catch(() => {});
  return result;
}

/** Merges `fields` into the host with this key, adding it if need be. Resolves with the record. */
export function upsertHost(key, fields) {
  return inTurn(async () => {
    const list = await hosts();
    const index = list.findIndex((host) => host.key === key);
    const record = { ...(list[index] ?? { key, name: UNNAMED_HOST }), ...fields };
    await save("hosts", index < 0 ? [...list, record] : list.with(index, record));
    return record;
  });
}

export function forgetHost(key) {
  return inTurn(async () => {
    const others = (await hosts()).filter((host) => host.key !== key);
    await save("hosts", others);
  });
}

export const fingerprint = (key) =>
  key
    .slice(0, 24)
    .toUpperCase()
    .replace(/.{4}(?=.)/g, "$&-");

export const DEFAULT_SETTINGS = Object.freeze({
  pointerMode: { touch: "direct", mouse: "direct" },
  trackpadSpeed: 1,
  naturalScroll: true,
  scrollSpeed: 1,
  audio: "browser",
  showsLatency: false,
  globeSwitchesDisplay: true,
  layouts: {},
  strip: { edge: null, position: 0.5, docked: false, showsKeys: false },
  quality: "auto",
});

/** The input settings: the defaults, overlaid by whatever can be read of the saved ones. */
export function settings() {
  const defaults = structuredClone(DEFAULT_SETTINGS);
  try {
    const saved = JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? "{}");
    return {
      ...defaults,
      ...saved,
      strip: { ...defaults.strip, ...saved.strip },
      pointerMode: { ...defaults.pointerMode, ...saved.pointerMode },
    };
  } catch {
    return defaults;
  }
}

export function saveSettings(value) {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(value));
  } catch {
    // The settings then last while the page is open.
  }
}

/** How long ago `date` was, in a few words; null without a date. */
export function relativeAge(date, now = Date.now()) {
  if (!date) return null;
  const age = now - new Date(date);
  if (age < MINUTE_MS) return t("just now");
  if (age < HOUR_MS) return t("{n}m ago", { n: Math.floor(age / MINUTE_MS) });

  // Rounded, because the day on which the clocks change is not 24 hours long.
  const midnight = (moment) => new Date(moment).setHours(0, 0, 0, 0);
  const days = Math.round((midnight(now) - midnight(date)) / DAY_MS);
  if (age < 12 * HOUR_MS || days === 0) return t("{n}h ago", { n: Math.floor(age / HOUR_MS) });
  return days === 1 ? t("yesterday") : t("{n}d ago", { n: days });
}
