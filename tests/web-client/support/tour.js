import { UPDATE_HOST } from "./built-page.js";
import { devScript, host, openApp } from "./app.js";
import { notice } from "./host.js";

const SAMPLES = ["MacBook Pro", "Studio Mac Studio", "Home Mac mini", "Family iMac"].map(
  (name, i) => host(i + 3, name),
);
const OFFICE = host(9, "Office PC", { pair: true });

/** Walks through every screen, in any language, and calls `visit(name, page)` on each. */
export async function tour(t, options, visit) {
  const app = await openApp(t, {
    ...options,
    paired: SAMPLES,
    nearby: [...SAMPLES.slice(0, 2), OFFICE],
    scripts: [devScript("hosts-fixture.js")],
  });
  const { page } = app;
  const act = (action) => page.locator(`[data-action=${action}]`).first().click();
  const escape = () => page.keyboard.press("Escape");
  async function stop(name, selector) {
    await page.locator(selector).first().waitFor();
    await visit(name, page);
  }

  await app.post({ s: "update", version: "9.0.0", url: `https://${UPDATE_HOST}/download/` });
  await stop("hosts", ".update");
  await act("more");
  await stop("host-menu", ".menu");
  await page.locator(".menu .icon-pencil").click();
  await stop("rename", ".alert");
  await escape();
  await act("settings");
  await stop("settings", ".sheet");
  await escape();

  await act("add");
  await act("paste");
  await app.post({ s: "invite", id: (await app.request("invite")).id, error: "clipboard" });
  await stop("add-computer", ".sheet [role=alert]");
  await act("paste");
  const invite = { ...OFFICE, fingerprint: "9A7F-9A7F-9A7F-9A7F-9A7F-9A7F" };
  await app.post({ s: "invite", id: (await app.request("invite")).id, ...invite });
  await stop("confirm-invite", ".alert");
  await escape();

  await act("pair");
  await app.post({ s: "paircode", code: "482913" });
  await stop("pair-code", ".pair-code");
  await act("cancel");

  await act("connect");
  await app.post({ s: "step", step: "secure" });
  await app.advance(3500);
  await stop("progress", ".help");
  await app.advance(500);
  await act("diagnostics");
  await stop("failure", ".diagnostics");

  await act("retry");
  await app.admit({ hostName: SAMPLES[0].name });
  await app.showPicture();
  await app.post({ s: "stats", stats: { rtt: 96, mbps: 12.5, framesDropped: 2 } });
  await app.post(notice("The screen is locked."));
  await act("latency");
  await stop("session", ".latency-value");
  await act("actions");
  await stop("actions", ".menu");
  await escape();
  await act("displays");
  await stop("display-picker", ".picker");
  await escape();

  await page.evaluate(() => (program.paired = []));
  await act("disconnect");
  await stop("first-run", ".first-run");
}
