// The page's zip writer, without a browser: what it writes is read back by
// Python's zipfile (names, bytes, CRC-32s, times), and what it cannot hold
// is refused, not written wrong.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { zip, zipfits } = require("../../web/page/zip.js");

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// What Python's zipfile reads in `bytes`: the first entry whose CRC-32 is
// wrong (testzip), else each entry's name, date and time, flags, mode and
// bytes.
function readback(bytes) {
  const where = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "kv1sndx-zip-")), "test.zip");
  fs.writeFileSync(where, bytes);
  const script = `import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
print(json.dumps({"bad": bad, "entries": [[i.filename, list(i.date_time), i.flag_bits, i.external_attr >> 16,
                                           list(z.read(i))] for i in z.infolist()] if bad is None else None}))`;
  const out = execFileSync(process.env.PYTHON || "python3", ["-c", script, where], { encoding: "utf8" });
  fs.rmSync(path.dirname(where), { recursive: true });
  return JSON.parse(out);
}

test("what it writes reads back: names in UTF-8, bytes, CRC-32s and the time", async () => {
  const contents = [new Uint8Array([1, 2, 3]), new Uint8Array(0), Uint8Array.from({ length: 70000 }, (_, i) => i * 7)];
  const names = ["citalog1.wav", "2 échantillon ß (1).wav", "CDROM-DATA/gerbark12.wav"];
  // Blobs of parts, as the page's WAV files are (a header, then samples).
  const files = contents.map((c, i) => ({
    name: names[i], size: c.length, crc: crc32(c), blob: new Blob([c.subarray(0, 1), c.subarray(1)]) }));
  const when = new Date(2026, 11, 19, 18, 5, 33);
  const got = readback(new Uint8Array(await zip(files, when).arrayBuffer()));
  assert.strictEqual(got.bad, null);
  assert.deepStrictEqual(got.entries, contents.map((c, i) =>
    // Two-second steps; flagged UTF-8 (0x800); a plain file readable by all.
    [names[i], [2026, 12, 19, 18, 5, 32], 0x800, 0o100644, Array.from(c)]));
});

test("an empty zip file is one", async () => {
  assert.deepStrictEqual(readback(new Uint8Array(await zip([]).arrayBuffer())), { bad: null, entries: [] });
});

test("a wrong CRC-32 is what a reader finds", async () => {
  // The writer takes the checksums it is given: that a reader checks them
  // is what makes the page's own check of the file worth having.
  const c = new Uint8Array([9, 8, 7]);
  const got = readback(new Uint8Array(await zip([{ name: "a.wav", size: 3, crc: crc32(c) ^ 1, blob: new Blob([c]) }])
    .arrayBuffer()));
  assert.deepStrictEqual(got, { bad: "a.wav", entries: null });
});

test("more than 32 bits of sizes and offsets, or 65,535 entries, are refused", () => {
  const one = (size) => ({ name: "a.wav", size, crc: 0, blob: null });
  // One file: its local header (30 + name), its entry (46 + name) and the end (22).
  const most = 0xFFFFFFFF - (30 + 46 + 2 * 5 + 22);
  assert.strictEqual(zipfits([one(most)]), true);
  assert.strictEqual(zipfits([one(most + 1)]), false);
  assert.strictEqual(zipfits([one(2 ** 31), one(2 ** 31)]), false);
  assert.strictEqual(zipfits(Array.from({ length: 65535 }, () => one(0))), true);
  assert.strictEqual(zipfits(Array.from({ length: 65536 }, () => one(0))), false);
  assert.throws(() => zip([one(most + 1)]), RangeError);
});
