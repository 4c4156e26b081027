// What the page calls the computer that it controls. The words follow the host's own system, not
// the one that runs the page; `pcApp` is the transport's `platform.name`.

import { isPCApp } from "./pc.js";
import { t } from "./strings.js";

/** "mac", "windows" or "linux"; null until the host has told its system. */
export function hostKind(host) {
  if (host.system === "macos") return "mac";
  if (host.system !== "windows") return null;
  // The wire has no value for Linux, so such a host tells itself apart by its model name.
  return /^linux/i.test(host.modelName ?? "") ? "linux" : "windows";
}

export function osName(host) {
  return { mac: "macOS", windows: "Windows", linux: "Linux" }[hostKind(host)] ?? "";
}

/** A desktop program calls a host of unknown kind "the computer". */
export function namesMac(host, pcApp) {
  const kind = hostKind(host);
  return kind ? kind === "mac" : !isPCApp(pcApp);
}

const wording = (host, pcApp) => (forMac, forOthers) =>
  namesMac(host, pcApp) ? forMac : forOthers;

/** Each tip is an icon's name and a sentence. */
export function tips(host, pcApp) {
  const either = wording(host, pcApp);
  return {
    moon: ["moon", either(t("Wake the Mac."), t("Wake the computer."))],
    menubar: [
      "app-window",
      either(t("Open Fenwiq on the Mac."), t("Open Fenwiq on the computer.")),
    ],
    wifi: ["wifi", t("Make sure both computers are on the same network.")],
    update: ["rotate-cw", t("Update Fenwiq on both computers.")],
    repair: ["rotate-cw", t("If the computer forgot this PC, pair it again.")],
    code: [
      "clipboard-paste",
      t(
        "On the computer, open Fenwiq’s pairing window and click “Copy Link”. Check the fingerprint before pairing.",
      ),
    ],
    screen: [
      "monitor",
      t(
        "On the Mac, open System Settings > Privacy & Security > Screen Recording and turn on Fenwiq.",
      ),
    ],
    other: [
      "monitor-smartphone",
      either(
        t("Another device may have connected to this Mac."),
        t("Another device may have connected to the computer."),
      ),
    ],
    bycode: [
      "app-window",
      t(
        "Open Fenwiq on the computer. Press It Matches here only if both show the same code, then Allow there.",
      ),
    ],
    takeover: [
      "monitor-smartphone",
      either(
        t(
          "Only one device controls the Mac at a time. Reconnecting from here disconnects the other one.",
        ),
        t(
          "Only one device controls the computer at a time. Reconnecting from here disconnects the other one.",
        ),
      ),
    ],
  };
}

/** Why a connection failed, by the failure's kind or step. Only `video` brings tips of its own. */
export function causes(host, pcApp) {
  const either = wording(host, pcApp);
  return {
    refused: either(
      t("The Mac refused the connection."),
      t("The computer refused the connection."),
    ),
    // A denial and a used or expired link look the same from here: the host just closes.
    badCode: t("The link isn’t valid or has expired, or the computer declined it."),
    untrusted: either(
      t(
        "The Mac’s key doesn’t match the one you paired. If you reinstalled it, forget it and pair it again.",
      ),
      t(
        "The computer’s key doesn’t match the one you paired. If you reinstalled it, forget it and pair it again.",
      ),
    ),
    lost: either(
      t("The connection to the Mac was lost."),
      t("The connection to the computer was lost."),
    ),
    secure: either(
      t("The Mac answered but didn’t finish the secure connection. Update Fenwiq on both devices."),
      t("The computer answered but didn’t finish the secure connection."),
    ),
    approve: either(t("The Mac didn’t finish pairing."), t("The computer didn’t finish pairing.")),
    video: {
      sentence: either(
        t("The Mac isn’t sending video. Check the Screen Recording permission on the Mac."),
        t("The computer isn’t sending video."),
      ),
      tips: either(["screen"], []),
    },
    unreachable: either(
      t(
        "The Mac isn’t responding on this network. It may be asleep, or Fenwiq may be closed on it.",
      ),
      t(
        "The computer isn’t responding on this network. It may be asleep, or Fenwiq may be closed on it.",
      ),
    ),
  };
}

/** Each step's title and the hint for when it takes a while; `found` titles a finished `reach`. */
export function steps(host, pcApp) {
  const either = wording(host, pcApp);
  return {
    title: {
      reach: either(t("Finding the Mac"), t("Finding the computer")),
      secure: t("Secure connection"),
      approve: either(t("Pairing with the Mac"), t("Pairing with the computer")),
      video: t("Receiving video"),
    },
    found: either(t("Mac found"), t("Computer found")),
    help: {
      reach: either(
        t("Make sure the Mac is on and Fenwiq is open on it."),
        t("Make sure the computer is on and Fenwiq is open on it."),
      ),
      secure: either(
        t("The Mac answered and is checking the connection."),
        t("The computer answered and is checking the connection."),
      ),
      approve: t("Keep Fenwiq’s pairing window open on the computer and allow this PC there."),
      video: either(
        t("If no video arrives, check the Screen Recording permission on the Mac."),
        null,
      ),
    },
  };
}

export function screenLabel(host, pcApp) {
  return namesMac(host, pcApp) ? t("Mac screen") : t("Computer screen");
}

/** How this computer speaks of itself. */
export function local() {
  return {
    hero: t("Your computer, on this PC"),
    notAllowed: (name) =>
      t("“{name}” didn’t allow this PC, or the time to allow it ran out.", { name }),
    versions: (name) =>
      t("This PC and “{name}” have versions of Fenwiq that don’t work together.", { name }),
  };
}
