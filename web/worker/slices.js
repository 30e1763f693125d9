// The slices of the file a worker scans: asked of the reader (a MessagePort
// to it) until one of its reads fails (or when there is none), then of the
// page (by `post`, the worker's postMessage); each that comes is given to
// `came`. The first is small, so that the scan starts soon; each is twice as large as
// the one before, up to `size`.
class Slices {
  constructor(size, length, reader, post) {
    this.post = post;
    this.length = length;
    this.starts = [0];
    for (let at = 0, n = Math.min(size, 1 << 20); at < length; n = Math.min(size, 2 * n)) {
      at = Math.min(length, at + n);
      this.starts.push(at);
    }
    this.reader = reader || null;
    if (this.reader) {
      // The page's read says why where this one fails, if it fails too.
      this.reader.onmessage = (e) => {
        const m = e.data;
        if (m.kind === Msg.slice) {
          this.came(m);
        } else {
          this.reader = null;
          this.post({ kind: Msg.read, index: m.index, from: m.from, to: m.to });
        }
      };
    }
    this.held = new Map();     // index -> Uint8Array, or the failure's message
    this.waiting = new Map();  // index -> the resolve of a promise for it
    this.asked = new Set();
  }
  came(m) {
    this.held.set(m.index, m.kind === Msg.slice ? new Uint8Array(m.buffer) : m);
    const wake = this.waiting.get(m.index);
    if (wake) {
      this.waiting.delete(m.index);
      wake();
    }
  }
  ask(index) {
    if (index >= this.starts.length - 1 || this.asked.has(index)) return;
    this.asked.add(index);
    const from = this.starts[index], to = this.starts[index + 1];
    if (this.reader) this.reader.postMessage({ index, from, to });
    else this.post({ kind: Msg.read, index, from, to });
  }
  // The slice `index` when it is here (and the next ones are asked for, to
  // be read while this one is scanned); else null, and it is asked for.
  now(index) {
    for (let i = 0; i <= kAhead; i++) this.ask(index + i);
    const got = this.held.get(index);
    return got === undefined ? null : got;
  }
  // The slice that holds `offset` (below the length).
  indexof(offset) {
    let lo = 0, hi = this.starts.length - 2;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }
  arrival(index) {
    return new Promise((resolve) => this.waiting.set(index, resolve));
  }
  // Done with everything before `index`: the page may send the one after.
  // Each is given back at once (a transfer to nothing, where the engine has
  // one), not when the collector comes: Firefox's came late enough to hold
  // hundreds of MiB of a file's slices.
  drop(index) {
    for (const [i, held] of this.held) {
      if (i >= index) continue;
      this.held.delete(i);
      if (held instanceof Uint8Array && typeof held.buffer.transfer === "function") held.buffer.transfer(0);
    }
  }
}

// How many slices are read ahead of the one scanned.
const kAhead = 2;

if (typeof module === "object" && module.exports) module.exports = { Slices, kAhead };
