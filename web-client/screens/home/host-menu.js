import { platform } from "../../session.js";
import { fingerprint, forgetHost } from "../../store.js";
import { t } from "../../strings.js";
import { connect } from "../connection/connect.js";
import { displayName, rememberHost } from "../host-record.js";
import { alert, confirmDestructive } from "../kit/alert.js";
import { menu } from "../kit/menu.js";
import { showEquipos } from "./home.js";

function displayItems(host) {
  if (!host.displays?.length) return [];
  const item = ({ id, name, isMain }) => ({
    title: name,
    glyph: isMain ? "monitor" : "app-window",
    style: ["indented"],
    run: () => connect(host, id),
  });
  return [{ title: `${t("Connect To")}…`, glyph: "chevron-down" }, ...host.displays.map(item)];
}

export function hostMenu(host, anchor) {
  // Word joiners keep the fingerprint on one line, where it can be compared at a glance.
  const unbroken = fingerprint(host.key).replaceAll("-", "-\u2060");
  menu(anchor, {
    header: t("Fingerprint {fingerprint}", { fingerprint: unbroken }),
    items: [
      ...displayItems(host),
      { title: t("Rename…"), glyph: "pencil", run: () => rename(host) },
      {
        title: t("Unpair…"),
        glyph: "x",
        style: ["group", "destructive"],
        run: () => confirmUnpair(host),
      },
    ],
  });
}

async function rename(host) {
  const { index, value } = await alert({
    title: t("Rename"),
    message: t("The name changes only on this device."),
    input: { value: displayName(host), placeholder: host.name },
    buttons: [
      { title: t("Cancel"), cancel: true },
      { title: t("Save"), style: ["bold"] },
    ],
  });
  if (index !== 1) return;
  const alias = value.trim();
  await rememberHost(host, { name: host.name, alias: alias && alias !== host.name ? alias : null });
  showEquipos();
}

export async function confirmUnpair(host) {
  const confirmed = await confirmDestructive({
    title: t("Unpair “{name}”?", { name: displayName(host) }),
    message: t("You’ll need to open the QR code’s link again to reconnect."),
    action: t("Unpair"),
  });
  if (!confirmed) return;
  // The program must forget the host even if the page cannot.
  await forgetHost(host.key).catch(() => {});
  await platform.forget(host.key);
  showEquipos();
}
