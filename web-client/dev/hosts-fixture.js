// Injected before the page's own scripts in a `--fixture` run. It fills the page's storage with the
// program's four sample hosts, and drives the page where the options ask for it.

(() => {
  "use strict";
  if (window !== window.top) return;

  const HOUR_MS = 3_600_000;
  const CONNECT_DELAY_MS = 3000;

  const SAMPLES = [
    {
      keyPart: "3a7f",
      name: "MacBook Pro",
      modelIdentifier: "Mac15,6",
      modelName: "MacBook Pro 14″",
      os: "26.1",
      displays: [
        { id: 1, name: "Built-in Retina Display", w: 3024, h: 1964 },
        { id: 2, name: "LG UltraFine 27″", w: 5120, h: 2880 },
      ],
      hoursAgo: 3,
      gradient: ["#1C408E", "#8A4CB2"],
    },
    {
      keyPart: "4a7f",
      name: "Studio Mac Studio",
      modelIdentifier: "Mac14,13",
      modelName: "Mac Studio",
      os: "26.0",
      displays: [{ id: 1, name: "Studio Display", w: 5120, h: 2880 }],
      hoursAgo: 26,
      gradient: ["#12756F", "#33B57F"],
    },
    {
      keyPart: "5a7f",
      name: "Home Mac mini",
      modelIdentifier: "Mac16,10",
      modelName: "Mac mini",
      os: "26.1",
      displays: [{ id: 1, name: "Dell U2723QE", w: 3840, h: 2160 }],
      hoursAgo: 5 * 24,
      gradient: ["#C0603A", "#E8A84A"],
    },
    {
      keyPart: "6a7f",
      name: "Family iMac",
      modelIdentifier: "iMac21,1",
      modelName: "iMac 24″",
      os: "15.6",
      displays: [{ id: 1, name: "Built-in Retina Display", w: 4480, h: 2520 }],
      hoursAgo: 2 * 24,
      gradient: ["#0D0D14", "#3A3A48"],
    },
  ];

  function wallpaper([from, to]) {
    const canvas = Object.assign(document.createElement("canvas"), { width: 640, height: 400 });
    const context = canvas.getContext("2d");
    const gradient = context.createLinearGradient(0, canvas.height, canvas.width, 0);
    gradient.addColorStop(0, from);
    gradient.addColorStop(1, to);
    context.fillStyle = gradient;
    context.fillRect(0, 0, canvas.width, canvas.height);
    return canvas.toDataURL("image/jpeg", 0.9);
  }

  const hosts = SAMPLES.map(({ keyPart, displays, hoursAgo, gradient, ...fields }) => ({
    key: keyPart.repeat(16),
    ...fields,
    displays: displays.map((display) => ({ ...display, isMain: display.id === 1 })),
    lastConnected: new Date(Date.now() - hoursAgo * HOUR_MS).toISOString(),
    wallpapers: { 1: wallpaper(gradient) },
  }));

  // Opens are served in order, so this write is under way before the screens first read the list.
  const open = indexedDB.open("velmorak", 1);
  open.onupgradeneeded = () => open.result.createObjectStore("kv");
  open.onsuccess = () => {
    open.result.transaction("kv", "readwrite").objectStore("kv").put(hosts, "hosts");
    open.result.close();
  };

  const afterLoad = (delay, action) => addEventListener("load", () => setTimeout(action, delay));
  const query = new URLSearchParams(location.search);

  if (query.get("fixture") === "session") {
    afterLoad(CONNECT_DELAY_MS, () => document.querySelector("[data-connect]")?.click());
  }

  // Session storage outlives the reload, so it happens once.
  const reloadSeconds = Number(query.get("navigate"));
  if (reloadSeconds > 0 && !sessionStorage.getItem("navigated")) {
    sessionStorage.setItem("navigated", "1");
    afterLoad(reloadSeconds * 1000, () => location.reload());
  }
})();
