//  0      1                5
//  +------+----------------+-----------
//  | type | payload length | payload...      little-endian, like every number inside
//  +------+----------------+-----------

const HEADER_BYTES = 5;
const MAX_STRING_BYTES = 0xffff;

const utf8Encoder = new TextEncoder();
const utf8Decoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

function field(size, write) {
  const bytes = new Uint8Array(size);
  write(new DataView(bytes.buffer));
  return bytes;
}

function concat(parts) {
  const bytes = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
  let offset = 0;
  for (const part of parts) {
    bytes.set(part, offset);
    offset += part.length;
  }
  return bytes;
}

// Numbers are cut to their width, not checked: the program validates whatever the page sends.
export const u8 = (value) => Uint8Array.of(value);
export const u16 = (value) => field(2, (view) => view.setUint16(0, value, true));
export const u32 = (value) => field(4, (view) => view.setUint32(0, value, true));
export const u64 = (value) => field(8, (view) => view.setBigUint64(0, BigInt(value), true));
export const f32 = (value) => field(4, (view) => view.setFloat32(0, value, true));
export const bool = (value) => u8(value ? 1 : 0);

export function string(text) {
  const bytes = utf8Encoder.encode(text);
  if (bytes.length > MAX_STRING_BYTES) throw new Error("string too long");
  return concat([u16(bytes.length), bytes]);
}

export function frame(type, ...fields) {
  const payload = concat(fields);
  return concat([u8(type), u32(payload.length), payload]);
}

/** Reads the fields of one frame in order. Reading past its end throws a RangeError. */
export class FrameReader {
  #view;
  #offset = 0;

  constructor(buffer) {
    this.#view = new DataView(buffer);
    this.type = this.u8();
    if (buffer.byteLength !== HEADER_BYTES + this.u32()) throw new Error("bad frame length");
  }

  get remaining() {
    return this.#view.byteLength - this.#offset;
  }

  u8() {
    return this.#view.getUint8(this.#take(1));
  }

  u16() {
    return this.#view.getUint16(this.#take(2), true);
  }

  u32() {
    return this.#view.getUint32(this.#take(4), true);
  }

  u64() {
    return Number(this.#view.getBigUint64(this.#take(8), true));
  }

  f32() {
    return this.#view.getFloat32(this.#take(4), true);
  }

  bool() {
    const byte = this.u8();
    if (byte > 1) throw new Error("bad bool");
    return byte === 1;
  }

  string() {
    return utf8Decoder.decode(this.bytes(this.u16()));
  }

  /** A view into the frame, not a copy. */
  bytes(count) {
    return new Uint8Array(this.#view.buffer, this.#take(count), count);
  }

  #take(count) {
    const start = this.#offset;
    this.#offset += count;
    return start;
  }
}
