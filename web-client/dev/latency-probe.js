// Injected before the page's own scripts in a playback run. It follows each picture from the
// program's hand-over to the screen, and reports in plain lines, with times in microseconds:
//
//   ready
//   pong PING NOW
//   shown SKIPPED [HANDED POSTED RECEIVED DECODED SHOWN EXPECTED]...
//   error MESSAGE
//
// HANDED and POSTED are on the program's clock, the others on the page's.

(() => {
  "use strict";
  if (window !== window.top) return;

  const INTERVAL = 1_000_000 / 60;
  const REPORT_MS = 1000;

  // Both by hand-over time, which is also the picture's timestamp.
  const received = new Map();
  const decoded = new Map();

  let report = [];
  let skipped = 0;
  let last = null;

  const post = (...words) => window.ipc.postMessage(words.join(" "));
  const micros = (time) => Math.round((performance.timeOrigin + time) * 1000);
  const now = () => micros(performance.now());

  addEventListener("error", (event) => post("error", event.message));

  window.chrome.webview.addEventListener("message", ({ data }) => {
    if ("ping" in data) post("pong", data.ping, now());
    else if ("d" in data) received.set(data.t, [data.p, now()]);
  });

  window.VideoDecoder = class extends VideoDecoder {
    constructor({ output, error }) {
      const timedOutput = (picture) => {
        decoded.set(picture.timestamp, now());
        output(picture);
      };
      super({ output: timedOutput, error });
    }
  };

  function forgetUpTo(times, handed) {
    for (const key of times.keys()) {
      if (key > handed) break;
      times.delete(key);
    }
  }

  function record({ mediaTime, expectedDisplayTime }) {
    const shown = now();
    const handed = Math.round(mediaTime * 1_000_000);
    if (handed !== last && received.has(handed)) {
      if (last !== null) skipped += Math.max(0, Math.round((handed - last) / INTERVAL) - 1);
      const times = [...received.get(handed), decoded.get(handed) ?? 0, shown];
      report.push(handed, ...times, micros(expectedDisplayTime));
      last = handed;
    }
    forgetUpTo(received, handed);
    forgetUpTo(decoded, handed);
  }

  function watch(video) {
    video.requestVideoFrameCallback((_time, metadata) => {
      record(metadata);
      watch(video);
    });
  }

  addEventListener("DOMContentLoaded", () => {
    const observer = new MutationObserver(() => {
      const video = document.querySelector(".session video");
      if (!video) return;
      observer.disconnect();
      watch(video);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    post("ready");
  });

  setInterval(() => {
    if (report.length === 0) return;
    post("shown", skipped, ...report);
    report = [];
    skipped = 0;
  }, REPORT_MS);
})();
