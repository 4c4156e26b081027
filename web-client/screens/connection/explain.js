import { causes, local } from "../../platform-name.js";
import { platform } from "../../session.js";
import { t } from "../../strings.js";
import { displayName } from "../host-record.js";

const RETRY = { id: "retry", title: t("Try Again"), glyph: "rotate-cw" };
const RECONNECT = { id: "retry", title: t("Reconnect"), glyph: "rotate-cw" };
const ANOTHER_LINK = { id: "addLink", title: t("Paste Another Link"), glyph: "clipboard-paste" };

const NO_ANSWER_TIPS = ["moon", "menubar", "wifi"];

const because = (cause, tips, ...actions) => ({ cause, tips, actions });

/** A failure in the user's words: its cause, the ids of the tips and the actions that fit. */
export function explain({ kind, step, message }, host, notice, byCode) {
  const words = causes(host, platform.name);
  const name = displayName(host);

  if (byCode && (kind === "badCode" || (kind === "timeout" && step === "approve"))) {
    return because(local().notAllowed(name), ["bycode"], RETRY);
  }
  switch (kind) {
    case "refused":
    case "untrusted":
      return because(words[kind], ["repair"]);
    case "badCode":
      return because(words.badCode, ["code"], ANOTHER_LINK);
    case "version":
      return because(local().versions(name), ["update"], RETRY);
    case "replaced":
      return because(message, ["takeover"], RECONNECT);
    case "closed":
      return because(t("“{name}” closed the connection.", { name }), ["other"], RETRY);
    case "lost":
      return because(words.lost, NO_ANSWER_TIPS, RETRY);
  }
  // The host never answered, and the step tells what it was being asked.
  switch (step) {
    case "secure":
      return because(words.secure, ["update"], RETRY);
    case "approve":
      return because(words.approve, ["code"], ANOTHER_LINK);
    case "video":
      return because(notice || words.video.sentence, words.video.tips, RETRY);
    default:
      return because(words.unreachable, NO_ANSWER_TIPS, RETRY);
  }
}
