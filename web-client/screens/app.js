// The page's entry point. The build bundles it with every other module under screens/ into app.js.

import { platform } from "../session.js";
import { lang, t } from "../strings.js";
import { showEquipos } from "./home/home.js";
import { watchForUpdates } from "./home/update-banner.js";
import { installAnnouncer } from "./kit/announce.js";
import { el, html } from "./kit/markup.js";
import { showScreen } from "./page.js";
import { takeLaunchInvite } from "./pairing/add-computer.js";

function showInsecureContext() {
  const text = t(
    "This page needs a secure context (https or localhost) to keep the browser’s key.",
  );
  showScreen(
    el(html`
      <main class="screen centered">
        <div class="hero"><h1>Fenwiq</h1><p>${text}</p></div>
      </main>`),
  );
}

function start() {
  document.documentElement.lang = lang;
  installAnnouncer();
  if (!window.isSecureContext || !crypto.subtle) {
    showInsecureContext();
    return;
  }
  showEquipos();
  watchForUpdates();
  platform.onLaunch(takeLaunchInvite);
  takeLaunchInvite();
}

start();
