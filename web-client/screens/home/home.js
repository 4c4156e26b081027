import { platform } from "../../session.js";
import { hosts } from "../../store.js";
import { page } from "../page.js";
import { showOnboarding } from "./first-run.js";
import { showHosts } from "./host-list.js";

function render({ paired, nearby }, records) {
  const listed = (list, key) => list.find((host) => host.key === key);
  const known = paired.map(({ key, name }) => ({ ...listed(records, key), key, name }));
  const unpaired = nearby.filter(({ key, name }) => name && !listed(paired, key));
  const status = (host) => (listed(nearby, host.key) ? "home" : "offline");
  return known.length > 0 ? showHosts(known, status, unpaired) : showOnboarding(unpaired);
}

/** Shows the computers, or the first-run screen, and keeps it current until the user leaves it. */
export async function showEquipos() {
  // The program knows who is paired, so the list still works without the page's own records.
  const records = await hosts().catch(() => []);
  let screen = null;
  let userLeft = false;
  platform.watchHosts((lists) => {
    userLeft ||= screen ? !screen.isConnected : page.current !== null;
    if (userLeft) return;
    const scrolled = screen?.scrollTop ?? 0;
    screen = render(lists, records);
    screen.scrollTop = scrolled;
  });
}
