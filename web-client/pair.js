/** Whether a nearby host advertises that it takes pairing by a 6-digit code. */
export const pairsByCode = (host) => host.pair === true;

/** "123456" as "123 456", which is easier to compare across two screens. */
export const spaced = (code) => `${code.slice(0, 3)} ${code.slice(3)}`;
