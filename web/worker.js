// The Web Worker: runs the extraction (compiled to WebAssembly, loaded above
// this script as createKv1sndx) over the file the page gives it, reading it
// in slices, and hands each event of the run to the page as a value as soon
// as it comes: each recording with its WAV file, each warning, a failure.
"use strict";

onmessage = async (event) => {
  try {
    await scan(event.data.file);
  } catch (e) {
    // Whatever fails in here, the WebAssembly included, reaches the page as
    // a sentence instead of leaving it waiting.
    postMessage({ kind: "failed", message: e && e.message ? e.message : String(e) });
  }
};

const crctable = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();
// The CRC-32 a zip file holds for `bytes`.
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; i++) c = crctable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// The lowest and highest sample of each of `columns` stretches of the
// WAV's samples, from which the page draws its waveform.
function peaks(wav, columns) {
  const samples = wav.subarray(44);
  const n = Math.min(columns, samples.length);
  const out = new Uint8Array(2 * n);
  for (let c = 0; c < n; c++) {
    let lo = 255, hi = 0;
    const end = Math.floor((c + 1) * samples.length / n);
    for (let i = Math.floor(c * samples.length / n); i < end; i++) {
      if (samples[i] < lo) lo = samples[i];
      if (samples[i] > hi) hi = samples[i];
    }
    out[2 * c] = lo;
    out[2 * c + 1] = hi;
  }
  return out;
}

async function scan(file) {
  const reader = new FileReaderSync();
  // The core reads a little at a time; the browser is asked for large
  // slices, each read once, which costs far less.
  const kSlice = 8 << 20;
  let slice = new Uint8Array(0);
  let sliceat = 0;
  let shown = 0;
  const module = await createKv1sndx({
    readerror: "",
    readslice(offset, pointer, count) {
      try {
        if (offset < sliceat || offset >= sliceat + slice.length) {
          slice = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + kSlice)));
          sliceat = offset;
        }
        const bytes = slice.subarray(offset - sliceat, offset - sliceat + count);
        module.HEAPU8.set(bytes, pointer);
        const done = offset + bytes.length;
        if (done - shown > file.size / 100 || done === file.size) {
          shown = done;
          postMessage({ kind: "progress", done, total: file.size });
        }
        return bytes.length;
      } catch (e) {
        // The browser's own words for a file changed or gone since it was
        // chosen speak of permissions; say what happened instead.
        module.readerror = e.name === "NotReadableError"
          ? "the file changed or went away after it was chosen"
          : e.message || String(e);
        return -1;
      }
    },
    report(event, bytes) {
      if (!bytes) {
        postMessage({ kind: "event", event });
        return;
      }
      // The heavy work on a recording is done here, not on the page.
      event.crc = crc32(bytes);
      const p = peaks(bytes, 1024);
      postMessage({ kind: "event", event, bytes, peaks: p }, [bytes.buffer, p.buffer]);
    },
  });
  const complete = module.ccall("scan", "number", ["string"], [file.name]) === 1;
  postMessage({ kind: "done", complete });
}
