// Formats and eases the numbers of the latency card and the connection chip.

/** The interval of one easing step. */
export const REFRESH_MS = 250;

/** The share of the remaining gap that one step closes. */
export const SMOOTHING = 0.4;

/** The widest text of each value. Room is kept for it, so that nothing changes size. */
export const WIDTH = Object.freeze({
  ms: "999 ms",
  fps: "120 fps",
  mbps: "99.9 Mbps",
  chip: "999+",
});

const CLOSE_ENOUGH = 0.05;

const format = (text) => (value) => (Number.isFinite(value) ? text(Math.max(0, value)) : "—");

export const ms = format((value) => {
  const rounded = Math.round(value);
  return rounded < 1000 ? `${rounded} ms` : `${Math.min(rounded / 1000, 99.9).toFixed(1)} s`;
});

export const chipNumber = format((value) => {
  const rounded = Math.round(value);
  return rounded < 1000 ? `${rounded}` : WIDTH.chip;
});

export const fps = format((value) => `${Math.min(Math.round(value), 999)} fps`);

export const mbps = format(
  (value) => `${value < 99.95 ? value.toFixed(1) : Math.min(Math.round(value), 999)} Mbps`,
);

/** One step from `shown` toward `target`. A value that comes or goes does so at once. */
export function ease(shown, target) {
  const next = { ...target };
  for (const [key, goal] of Object.entries(target)) {
    if (!Number.isFinite(goal) || !Number.isFinite(shown[key])) continue;
    const eased = shown[key] + (goal - shown[key]) * SMOOTHING;
    if (Math.abs(goal - eased) > CLOSE_ENOUGH) next[key] = eased;
  }
  return next;
}

export function settled(shown, target) {
  return Object.entries(target).every(([key, goal]) => Object.is(shown[key], goal));
}
