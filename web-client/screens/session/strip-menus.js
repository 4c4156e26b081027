import { hostKind } from "../../platform-name.js";
import { encode } from "../../protocol.js";
import { platform } from "../../session.js";
import { t } from "../../strings.js";
import { menu } from "../kit/menu.js";
import { showSettings } from "../settings.js";

const PC_ACTIONS = {
  missionControl: t("Task View"),
  showDesktop: t("Show Desktop"),
  spotlight: t("Search"),
  notificationCenter: t("Notification Center"),
  spaceLeft: t("Desktop to the Left"),
  spaceRight: t("Desktop to the Right"),
};

const MAC_ACTIONS = {
  missionControl: t("Mission Control"),
  appExpose: t("App Windows"),
  showDesktop: t("Show Desktop"),
  launchpad: t("Apps"),
  notificationCenter: t("Notification Center"),
  spaceLeft: t("Move Left a Space"),
  spaceRight: t("Move Right a Space"),
  spotlight: t("Spotlight"),
};

const isPC = (host) => ["windows", "linux"].includes(hostKind(host));

export const actionsLabel = (host) => (isPC(host) ? t("PC Actions") : t("Mac Actions"));

export function showActionsMenu(view, anchor) {
  const item = ([action, title]) => ({
    title,
    run: () => view.session.send(encode.action(action)),
  });
  menu(anchor, {
    header: t(
      "Keys go to the computer while this window is in front. Ctrl+Alt+Home keeps them on this PC.",
    ),
    items: [
      ...Object.entries(isPC(view.host) ? PC_ACTIONS : MAC_ACTIONS).map(item),
      {
        title: platform.fullscreen.on ? t("Exit Full Screen") : t("Full Screen"),
        glyph: "maximize",
        style: ["group"],
        run: () => view.toggleFullscreen(),
      },
    ],
  });
}

export function showPositionMenu(view, anchor) {
  const { strip } = view;
  const { docked } = strip.placement;
  menu(anchor, {
    header: t("Position"),
    items: [
      { title: t("Floating"), checked: !docked, run: () => strip.save({ docked: false }) },
      {
        title: t("Docked at Bottom"),
        checked: docked,
        run: () => strip.save({ docked: true, edge: "bottom" }),
      },
      { title: t("Settings"), glyph: "settings", style: ["group"], run: () => showSettings(view) },
    ],
  });
}
