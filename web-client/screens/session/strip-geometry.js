// Where the strip and its tab go. `area` is the window's {width, height}, `size` the strip's.

import { clamp } from "../../clamp.js";

const MARGIN = 8;

// The strip keeps out of the corners, where the host has its own controls.
const CORNER = 44;

const TAB = { length: 88, depth: 44 };

export const isVertical = (edge) => edge === "leading" || edge === "trailing";
export const isNarrow = (area) => area.width < 600;

export function edgeOf({ docked, edge }, area) {
  if (docked) return "bottom";
  return edge ?? (isNarrow(area) || area.height < 560 ? "bottom" : "leading");
}

function centreAlong(length, extent, position) {
  const clearance = CORNER + MARGIN + extent / 2;
  if (clearance > length - clearance) return length / 2;
  return clamp(length * position, clearance, length - clearance);
}

/** The top-left corners of the floating strip and of its tab. */
export function floatingLayout(edge, position, size, area) {
  const atStart = edge === "leading" || edge === "top";
  const [along, across] = isVertical(edge) ? ["height", "width"] : ["width", "height"];
  const centre = centreAlong(area[along], size[along], position);

  function corner(length, depth, margin) {
    const start = centre - length / 2;
    const inset = atStart ? margin : area[across] - margin - depth;
    return isVertical(edge) ? { left: inset, top: start } : { left: start, top: inset };
  }
  return {
    strip: corner(size[along], size[across], MARGIN),
    tab: corner(TAB.length, TAB.depth, 0),
  };
}

export function keptInside({ left, top }, size, area) {
  return {
    left: clamp(left, MARGIN, area.width - size.width - MARGIN),
    top: clamp(top, MARGIN, area.height - size.height - MARGIN),
  };
}

/** The placement for a strip that is let go in `box` with the pointer at (x, y). */
export function snap({ x, y }, box, area) {
  const distances = { leading: x, trailing: area.width - x, top: y, bottom: area.height - y };
  const edge = Object.keys(distances).reduce((a, b) => (distances[b] < distances[a] ? b : a));
  const share = isVertical(edge)
    ? (box.top + box.height / 2) / area.height
    : (box.left + box.width / 2) / area.width;
  return { edge, position: clamp(share, 0, 1), docked: false };
}
