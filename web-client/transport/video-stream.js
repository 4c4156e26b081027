const NAL_IDR = 5;
const NAL_SPS = 7;

// Two seconds of video. A decoder this far behind will not catch up by being given more.
const MAX_QUEUED_CHUNKS = 120;

/** The NAL units of an Annex B access unit, as views into it. */
export function* nalUnits(data) {
  let start = -1;
  for (let i = data.indexOf(1, 2); i >= 0; i = data.indexOf(1, i + 1)) {
    if (data[i - 1] !== 0 || data[i - 2] !== 0) continue;
    if (start >= 0) yield data.subarray(start, i - 2);
    start = i + 1;
  }
  if (start >= 0) yield data.subarray(start);
}

/** Whether an access unit is a key frame, and its codec's name if it has a parameter set. */
function inspect(data) {
  let isKey = false;
  let codec = null;
  for (const unit of nalUnits(data)) {
    const type = unit[0] & 0x1f;
    if (type === NAL_IDR) isKey = true;
    if (type === NAL_SPS) {
      const profileAndLevel = [...unit.subarray(1, 4)];
      codec = `avc1.${profileAndLevel.map((byte) => byte.toString(16).padStart(2, "0")).join("")}`;
    }
  }
  return { isKey, codec };
}

/**
 * Decodes H.264 access units into `stream`, which a video element can play. `onKeyFrameNeeded` runs
 * when the decoder has caught up after frames were left out.
 */
export class VideoStream {
  #onError;
  #onKeyFrameNeeded;
  #writer;
  #decoder = null;
  #codec = null;
  #skipping = false;

  // The engine takes "prefer-hardware" as a requirement, and asking beforehand neither tells
  // whether the hardware manages this picture size nor is free. So the hardware decoder is simply
  // tried, and its chunks are kept here until it has made a picture, to be decoded again if it
  // fails instead.
  #trial = null;

  constructor({ onError, onKeyFrameNeeded }) {
    const track = new MediaStreamTrackGenerator({ kind: "video" });
    this.#onError = onError;
    this.#onKeyFrameNeeded = onKeyFrameNeeded;
    this.#writer = track.writable.getWriter();
    this.stream = new MediaStream([track]);
  }

  /** Takes `data` over: its buffer is detached afterwards. */
  decode(data, timestamp) {
    const { isKey, codec } = inspect(data);
    if (!this.#decoder) {
      if (!isKey || !codec) return;
      this.#codec = codec;
      this.#trial = [];
      this.#openDecoder("prefer-hardware");
    }

    // Once a frame is left out, nothing can be decoded until the next key frame.
    const backlog = this.#trial?.length ?? this.#decoder.decodeQueueSize;
    this.#skipping = backlog >= MAX_QUEUED_CHUNKS || (this.#skipping && !isKey);
    if (this.#skipping) return;

    const type = isKey ? "key" : "delta";
    const chunk = new EncodedVideoChunk({ type, timestamp, data, transfer: [data.buffer] });
    this.#trial?.push(chunk);
    this.#decoder.decode(chunk);
  }

  close() {
    this.#trial = null;
    this.#skipping = false;
    if (this.#decoder && this.#decoder.state !== "closed") this.#decoder.close();
    this.#writer.close().catch(() => {});
  }

  #openDecoder(hardwareAcceleration) {
    this.#decoder = new VideoDecoder({
      output: (picture) => this.#show(picture),
      error: (error) => this.#recover(error),
    });
    // A host whose screen has come to rest sends no key frame by itself.
    this.#decoder.ondequeue = () => {
      if (this.#skipping && this.#decoder.decodeQueueSize === 0) this.#onKeyFrameNeeded();
    };
    // Without a description the stream stays in Annex B form, with its parameter sets in band.
    this.#decoder.configure({ codec: this.#codec, hardwareAcceleration, optimizeForLatency: true });
  }

  #show(picture) {
    this.#trial = null;
    // A picture that would have to wait is worth less than the next one.
    if (this.#writer.desiredSize > 0) this.#writer.write(picture).catch(() => picture.close());
    else picture.close();
  }

  #recover(error) {
    const chunks = this.#trial;
    if (!chunks) {
      this.#onError(error);
      return;
    }
    this.#trial = null;
    this.#openDecoder("no-preference");
    for (const chunk of chunks) this.#decoder.decode(chunk);
  }
}
