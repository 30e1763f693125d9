// The zip writer: a zip file of WAV files stored as they are, put together
// from Blobs without copying them.

// Gives: zipfits, zip

// The date and time of `when` as a zip entry holds them (MS-DOS's form,
// local time, two-second steps).
function dostime(when) {
  const date = ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
  const time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
  return { date, time };
}
const encoder = new TextEncoder();

// Whether `files` fit in a zip file as this writer makes them: sizes and
// offsets of 32 bits, at most 65,535 entries (it writes no Zip64).
const kZipMost = 0xFFFFFFFF;
function zipfits(files) {
  let end = 22;
  for (const f of files) end += 30 + 46 + 2 * encoder.encode(f.name).length + f.size;
  return files.length <= 0xFFFF && end <= kZipMost;
}

// A zip file that stores the files as they are (WAV samples gain little
// from compression), made of header parts and the files' own Blobs, so
// that it copies none of them: each of `files` is its name, size, CRC-32
// and Blob; `when` is the time its entries carry.
function zip(files, when = new Date()) {
  if (!zipfits(files)) throw new RangeError("too large for a zip file");
  const { date, time } = dostime(when);
  const names = files.map((f) => encoder.encode(f.name));
  // The central directory and its end in one buffer, a local header per file.
  const central = new Uint8Array(names.reduce((sum, n) => sum + 46 + n.length, 0) + 22);
  const entry = new DataView(central.buffer);
  const parts = [];
  let offset = 0;
  let at = 0;
  files.forEach((record, i) => {
    const n = names[i], size = record.size, crc = record.crc, blob = record.blob;
    const head = new Uint8Array(30 + n.length);
    const local = new DataView(head.buffer);
    local.setUint32(0, 0x04034B50, true); local.setUint16(4, 20, true); local.setUint16(6, 0x0800, true);
    local.setUint16(10, time, true); local.setUint16(12, date, true);
    local.setUint32(14, crc, true); local.setUint32(18, size, true); local.setUint32(22, size, true);
    local.setUint16(26, n.length, true);
    head.set(n, 30);
    // Made on Unix (3), so that an unzip takes the names as the UTF-8 they
    // are flagged to be, and as plain files readable by all.
    entry.setUint32(at, 0x02014B50, true); entry.setUint16(at + 4, (3 << 8) | 20, true);
    entry.setUint16(at + 6, 20, true); entry.setUint16(at + 8, 0x0800, true);
    entry.setUint16(at + 12, time, true); entry.setUint16(at + 14, date, true);
    entry.setUint32(at + 16, crc, true); entry.setUint32(at + 20, size, true);
    entry.setUint32(at + 24, size, true); entry.setUint16(at + 28, n.length, true);
    entry.setUint32(at + 38, 0o100644 * 0x10000, true); entry.setUint32(at + 42, offset, true);
    central.set(n, at + 46);
    at += 46 + n.length;
    parts.push(head, blob);
    offset += head.length + size;
  });
  entry.setUint32(at, 0x06054B50, true); entry.setUint16(at + 8, files.length, true);
  entry.setUint16(at + 10, files.length, true); entry.setUint32(at + 12, at, true);
  entry.setUint32(at + 16, offset, true);
  parts.push(central);
  return new Blob(parts, { type: "application/zip" });
}

if (typeof module === "object" && module.exports) module.exports = { dostime, zip, zipfits };
