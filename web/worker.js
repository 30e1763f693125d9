// The Web Worker: runs the extraction (compiled to WebAssembly three times,
// loaded above this script as createKv1sndx, with SIMD as createKv1sndxSimd
// and with the reader of disc images and archives as createKv1sndxArchive)
// over the file given to it, and hands each event of the run to the page as a value as
// soon as it comes: each recording with its WAV file (or its header and the
// place of its samples in the file), each warning, a failure.
// A worker also works out the CRC-32 of recordings the page takes from the
// file, which it checks against those the scan reported before it hands
// out what the file holds now.
//
// The file is read by a worker of its own (which does nothing else, so that
// its reads go on while this one scans), in slices that grow to 32 MiB,
// several at a time, and each is transferred here; where the engine lets no worker read it
// (WebKit, for a page opened from disk), the page reads them. The core
// waits for a slice that has not come yet (the WebAssembly is built to pause
// there), and the next ones are asked for as soon as one arrives, so that
// reading and scanning overlap.
"use strict";

// The page's messages: the file to scan (or the recordings to work out the
// checksums of), then the slices or pieces it read for this worker.
let arrived = null;
onmessage = async (event) => {
  const m = event.data;
  if (m.kind === Msg.slice || m.kind === Msg.unreadable) {
    // For the checksums' read that waits, else for the scan.
    if (pieces) pieces(m);
    else if (arrived) arrived(m);
    return;
  }
  try {
    if (m.kind === Msg.checksums) await checksums(m.items);
    else if (m.files) await scanfolder(m.name, m.files, m.slice);
    else await scan(m.name, m.size, m.slice, m.reader, m.keep !== false, m.head);
  } catch (e) {
    // Whatever fails in here, the WebAssembly included, reaches the page as
    // a sentence instead of leaving it waiting.
    postMessage({ kind: Msg.failed, message: e && e.message ? e.message : String(e) });
  }
};

// The recordings found since the last message to the page, sent together
// a few times a second or every few megabytes: their WAV files as one Blob
// (made here, off the page's thread; a large WAV file is a Blob of its own
// already, which this one takes in without a copy), each found in it by
// `at` and `size`, and their peaks in one buffer. A recording the page takes
// from the file (its samples `from` and `to` there) comes with its header
// instead, found at `at` in a buffer of the headers.
const batch = {
  events: [], wavs: [], heads: [], peaks: [], bytes: 0, peakbytes: 0, since: 0,
  add(event, wav, peaks) {
    if (this.events.length === 0) this.since = performance.now();
    this.events.push(event);
    event.peaksat = this.peakbytes;
    event.peakslength = peaks.length;
    this.peakbytes += peaks.length;
    this.peaks.push(peaks);
    if (event.from !== undefined) {
      event.at = this.heads.length * wav.length;
      event.size = wav.length + (event.to - event.from);
      this.heads.push(wav);
      if (performance.now() - this.since >= 15) this.flush();
      return;
    }
    const size = wav instanceof Blob ? wav.size : wav.length;
    event.at = this.bytes;
    event.size = size;
    this.wavs.push(wav);
    this.bytes += size;
    if (this.bytes >= 16 << 20 || performance.now() - this.since >= 15) this.flush();
  },
  flush() {
    if (this.events.length === 0) return;
    const peaks = new Uint8Array(this.peakbytes);
    let at = 0;
    for (const p of this.peaks) { peaks.set(p, at); at += p.length; }
    const blob = this.wavs.length > 0 ? new Blob(this.wavs, { type: "audio/wav" }) : null;
    const heads = new Uint8Array(this.heads.reduce((sum, h) => sum + h.length, 0));
    at = 0;
    for (const h of this.heads) { heads.set(h, at); at += h.length; }
    postMessage({ kind: Msg.found, events: this.events, blob, heads, peaks }, [peaks.buffer, heads.buffer]);
    this.events = [];
    this.wavs = [];
    this.heads = [];
    this.peaks = [];
    this.bytes = 0;
    this.peakbytes = 0;
  },
};

// The file being scanned: what the WebAssembly's reads are answered from.
let job = null;

// Whether this engine runs WebAssembly SIMD: a function of one SIMD
// instruction, validated.
const wasm = typeof WebAssembly === "object" && WebAssembly !== null;
const simd = wasm && typeof WebAssembly.validate === "function" && WebAssembly.validate(new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]));

// What a WebAssembly module calls back: each module gets its own.
const hooks = () => ({
  readerror: "",
  // Copies bytes of the file `file` (0, or which of a folder's) from
  // `offset` to `pointer`: their count, -1 when the file cannot be read
  // (then readerror says why), or null when the slice has not come yet
  // (then the WebAssembly waits for `arrival`).
  readslice(file, offset, pointer, count) {
    return job.read(this, file, offset, pointer, count);
  },
  arrival(file, offset) {
    const slices = job.slicesof(file);
    return slices.arrival(slices.indexof(offset));
  },
  // Each event as the WebAssembly reports it; a recording comes with its
  // WAV file and its waveform's peaks.
  report(event, wav, peaks) {
    if (!wav) {
      batch.flush();
      postMessage({ kind: Msg.event, event });
    } else {
      batch.add(event, wav, peaks);
    }
  },
});

// The WebAssembly is made as soon as the worker starts, so that a worker
// the page keeps ready scans at once. The build that also reads disc
// images and archives is larger: it is made when one is given.
// What the page says where the extraction cannot start: no WebAssembly in
// this browser, or one the browser refused to compile (the build's own words
// for that are meant for its developers).
const kNoWasm = "this browser runs no WebAssembly, which the page needs to read it: open the page " +
  "in a current Chromium, Firefox or Safari with WebAssembly on, or use the console tool";
const kNoStart = "this browser could not start the page's extraction (it refused its WebAssembly): " +
  "open the page in a current Chromium, Firefox or Safari with WebAssembly on, or use the console tool";
function started(create) {
  if (!wasm) return Promise.reject(new Error(kNoWasm));
  try {
    return Promise.resolve(create(hooks())).catch(() => { throw new Error(kNoStart); });
  } catch (e) {
    return Promise.reject(new Error(kNoStart));
  }
}
const ready = started(simd ? createKv1sndxSimd : createKv1sndx);
ready.catch(() => {});  // said when a scan asks for it
let archives = null;
const archivereader = () => {
  if (typeof createKv1sndxArchive !== "function") {
    throw new Error("it is a disc image or an archive, and this page was built without their reader: " +
      "the console tool reads it");
  }
  if (!archives) archives = started(createKv1sndxArchive);
  return archives;
};
// What the file whose first bytes are `head` holds, told by the C++ as the
// console tool tells it (contentkind in binding.cpp): 0 a resource file, 1 a
// disc image or archive, 2 to 4 the text or descriptor that names an image.
// It is given the whole head (1 MiB), and looks further than 64 KiB only
// where those tell nothing.
function contentkind(module, head) {
  const bytes = new Uint8Array(head);
  const pointer = module._malloc(Math.max(1, bytes.length));
  if (!pointer) throw new Error("no memory is left to look at the file");
  module.HEAPU8.set(bytes, pointer);
  const kind = module._contentkind(pointer, bytes.length);
  module._free(pointer);
  return kind;
}

// What the WebAssembly reads is answered from: the slices of each file
// (one, or a folder's `sizes.length`), each made when its file is first
// read, when those of the files before are given back; the progress told
// as the bytes of all the files read so far.
function reading(slicesize, sizes, reader) {
  const files = [];
  const before = sizes.map((_, k) => sizes.slice(0, k).reduce((a, b) => a + b, 0));
  const total = sizes.reduce((a, b) => a + b, 0);
  let shown = 0;
  arrived = (m) => job.slicesof(m.file || 0).came(m);
  return {
    slicesof(file) {
      if (!files[file]) {
        for (const other of files) if (other) other.drop(Infinity);
        files[file] = new Slices(slicesize, sizes[file], file === 0 ? reader : null,
          (m) => postMessage({ ...m, file }));
      }
      return files[file];
    },
    read(module, file, offset, pointer, count) {
      const length = sizes[file];
      if (offset >= length) return 0;
      const slices = this.slicesof(file);
      const index = slices.indexof(offset);
      const slice = slices.now(index);
      if (slice === null) {
        batch.flush();  // what is found goes to the page while the scan waits
        return null;
      }
      if (!(slice instanceof Uint8Array)) {
        module.readerror = ["NotReadableError", "NotFoundError", "AbortError"].includes(slice.name)
          ? kChanged : slice.message;
        return -1;
      }
      slices.drop(index);
      const at = offset - slices.starts[index];
      const bytes = slice.subarray(at, at + count);
      if (bytes.length === 0) {
        module.readerror = "the file is shorter than when it was chosen";
        return -1;
      }
      module.HEAPU8.set(bytes, pointer);
      const done = before[file] + offset + bytes.length;
      if (done - shown > total / 100 || done === total) {
        shown = done;
        postMessage({ kind: Msg.progress, done, total });
      }
      return bytes.length;
    },
  };
}

async function scan(name, length, slicesize, reader, keep, head) {
  if (typeof name !== "string" || !(length >= 0) || !(slicesize > 0)) {
    throw new Error("the page asked for a scan without a file");
  }
  job = reading(slicesize, [length], reader);
  const what = contentkind(await ready, head || new ArrayBuffer(0));
  postMessage({ kind: Msg.input, what });
  if (what >= 2) return;  // the page says what it names
  const archive = what === 1;
  const module = await (archive ? archivereader() : ready);
  const complete = (archive
    ? await module.ccall("scanarchive", "number", ["string", "number"], [name, length], { async: true })
    : await module.ccall("scan", "number", ["string", "number"], [name, keep ? 1 : 0], { async: true })) === 1;
  batch.flush();
  postMessage({ kind: Msg.done, complete, simd });
}

// Scans the folder `name` as the console tool scans one: `files` are its
// language resource files (each its `path` in the folder and its `size`),
// which the page reads for this worker; their recordings are taken from
// them, as a resource file's are.
async function scanfolder(name, files, slicesize) {
  if (typeof name !== "string" || !Array.isArray(files) || files.length === 0 || !(slicesize > 0)) {
    throw new Error("the page asked for a scan without a file");
  }
  job = reading(slicesize, files.map((f) => f.size), null);
  postMessage({ kind: Msg.input, what: 1 });
  if (typeof createKv1sndxArchive !== "function") {
    throw new Error("this page was built without the reader of a folder: drop its resource files one at a time, " +
      "or use the console tool");
  }
  const module = await archivereader();
  module.folder = files.map((f) => f.path);
  const complete = await module.ccall("scanfolder", "number", ["string", "number"], [name, files.length],
    { async: true }) === 1;
  batch.flush();
  postMessage({ kind: Msg.done, complete, simd });
}

// The CRC-32 of each recording of `items` as a zip file holds them: each item
// is a Blob (a File too) and the recordings in it, each its header where
// that is not in the Blob, and where it is in it (`from` to `to`). They are
// read back a piece at a time, so that a recording of any size needs no more
// memory than that.
//
// Where the engine lets no worker read a Blob the page holds (WebKit, for a
// page opened from disk), the page reads the pieces for it.
let pieces = null;
let pagereads = false;
function piece(item, blob, from, to) {
  if (!pagereads) {
    return blob.slice(from, to).arrayBuffer().catch(() => {
      pagereads = true;
      return piece(item, blob, from, to);
    });
  }
  return new Promise((resolve, reject) => {
    pieces = (m) => {
      pieces = null;
      if (m.kind === Msg.slice) resolve(m.buffer);
      else reject(new Error(m.message));
    };
    postMessage({ kind: Msg.read, item, from, to });
  });
}

async function checksums(items) {
  const module = await ready;
  const kPiece = 8 << 20;
  let total = 0;
  for (const item of items) for (const r of item.recordings) total += r.to - r.from;
  const pointer = module._malloc(kPiece);
  if (!pointer) throw new Error("no memory is left for the zip file's checksums");
  const crcs = [];
  let done = 0, shown = 0;
  const crcof = (crc, bytes) => {
    module.HEAPU8.set(bytes, pointer);
    return module._crc32(crc, pointer, bytes.length) >>> 0;
  };
  for (const [item, { blob, recordings }] of items.entries()) {
    // A piece of the Blob read last, from `start`: the recordings in it are
    // taken from it, however small and many they are.
    let held = new Uint8Array(0), start = 0;
    const bytes = async (from, to) => {
      if (from < start || to > start + held.length) {
        try {
          held = new Uint8Array(await piece(item, blob, from, Math.min(blob.size, Math.max(to, from + kPiece))));
        } catch (e) {
          throw new Error(blob instanceof File ? kChanged
            : "this browser could not keep every recording (its room for them is full); the console tool extracts them all");
        }
        start = from;
        // A Blob shorter than it says: nothing may pass unchecked.
        if (to > start + held.length) throw new Error("a recording could not be read back for the zip file");
      }
      return held.subarray(from - start, to - start);
    };
    for (const { head, from, to } of recordings) {
      let crc = head ? crcof(0, head) : 0;
      for (let at = from; at < to; at = Math.min(to, at + kPiece)) {
        crc = crcof(crc, await bytes(at, Math.min(to, at + kPiece)));
      }
      crcs.push(crc);
      done += to - from;
      if (done - shown > total / 50) {
        shown = done;
        postMessage({ kind: Msg.checking, done, total });
      }
    }
  }
  module._free(pointer);
  const all = Uint32Array.from(crcs);
  postMessage({ kind: Msg.checksums, crcs: all }, [all.buffer]);
}
