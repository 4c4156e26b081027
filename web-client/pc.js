/** Whether a transport's `platform.name` is that of a desktop program rather than a browser. */
export const isPCApp = (name) => name === "windows" || name === "linux";
