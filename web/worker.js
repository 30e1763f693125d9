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
      postMessage({ kind: "event", event, bytes }, bytes ? [bytes.buffer] : []);
    },
  });
  const complete = module.ccall("scan", "number", ["string"], [file.name]) === 1;
  postMessage({ kind: "done", complete });
}
