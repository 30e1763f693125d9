// The page: takes a resource file (dropped or chosen), has the worker scan
// it, and lists every recording with its waveform, a player and its WAV
// file; one zip holds them all.
"use strict";

const $ = (id) => document.getElementById(id);
const workerUrl = URL.createObjectURL(
  new Blob([$("worker-source").textContent], { type: "text/javascript" }));
let worker = null;
let urls = [];

// What the run reported, as the sentence a reader of the page expects.
function sentence(e) {
  switch (e.kind) {
    case "passedby":
      if (e.reason === "impossible") {
        const value = e.problem === "datalength" ? `data length ${e.datalength}` : `data offset ${e.dataoffset}`;
        return `The chunk at byte ${e.byte} is not a real recording (impossible ${value}), so it was passed by.`;
      }
      return `The chunk at byte ${e.byte} is cut off by the end of the file before its samples, so it was not extracted.`;
    case "cutsamples":
      return `The recording at byte ${e.byte} is cut off by the end of the file: ${e.file} holds ${e.have} of its ${e.need} samples.`;
    case "notshown":
      return e.reason === "impossible"
        ? `${e.count} more chunks passed by: impossible header values.`
        : `${e.count} more chunks not extracted: end of file ${e.reason === "cutheader" ? "inside a chunk header" : "before a chunk's samples"}.`;
    case "readerror":
      return `The file could not be read at byte ${e.byte}: ${e.reason}` +
        (e.file ? `; incomplete ${e.file} ${e.removed ? "removed" : "left empty"}` : "");
    default:
      return `${e.file}: ${e.reason}.`;
  }
}

// Each warning's sentences: the last one shown of its kind also says that
// the rest are counted.
function sentences(e) {
  const said = [sentence(e)];
  if (e.lastshown) said.push("More chunks not extracted for the same reason are counted, not shown.");
  return said;
}

function seconds(samples) { return (samples / 22050).toFixed(2); }

// The waveform from its peaks (the lowest and highest sample of each of
// the worker's columns), drawn `width` columns wide.
function drawwave(canvas, peaks, width, height, colour) {
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext("2d");
  g.fillStyle = colour;
  const columns = peaks.length / 2;
  if (columns === 0) return;
  for (let x = 0; x < width; x++) {
    const from = Math.floor(x * columns / width);
    const to = Math.max(from + 1, Math.floor((x + 1) * columns / width));
    let lo = 255, hi = 0;
    for (let c = from; c < to && c < columns; c++) {
      if (peaks[2 * c] < lo) lo = peaks[2 * c];
      if (peaks[2 * c + 1] > hi) hi = peaks[2 * c + 1];
    }
    if (lo > hi) continue;
    const top = (255 - hi) / 255 * height;
    g.fillRect(x, top, 1, Math.max(1, (hi - lo) / 255 * height));
  }
}

// A zip file that stores the files as they are (WAV samples gain little
// from compression), made of header parts and the recordings' own Blobs,
// so that it copies none of them; the worker gave each one's CRC.
// The date and time of `when` as a zip entry holds them (MS-DOS's form,
// local time, two-second steps).
function dostime(when) {
  const date = ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
  const time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
  return { date, time };
}
const encoder = new TextEncoder();
function zip(files) {
  const { date, time } = dostime(new Date());
  const names = files.map((f) => encoder.encode(f.name));
  // The central directory and its end in one buffer, a local header per file.
  const central = new Uint8Array(names.reduce((sum, n) => sum + 46 + n.length, 0) + 22);
  const entry = new DataView(central.buffer);
  const parts = [];
  let offset = 0;
  let at = 0;
  files.forEach(({ blob, crc }, i) => {
    const n = names[i], size = blob.size;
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

function say(id, text) { $(id).textContent = text; }

// One player serves every recording: the one last asked for.
function listen(url, name) {
  const player = $("player");
  $("playing").textContent = name;
  $("listen").hidden = false;
  player.src = url;
  player.play();
}

// What the page says of the other files given with the first.
let skipped = [];

// The files given at once (dropped or chosen): the first is read, and the
// page says that it reads one at a time.
function startfirst(files) {
  if (!files || files.length === 0) return;
  skipped = Array.from(files).slice(1).map((f) => f.name);
  start(files[0]);
}

// The size of a waveform's canvas in device pixels, measured once a list.
let wavesize = null;

// A recording's row, added to the list as soon as the worker reports it;
// the page keeps its WAV file as one Blob and nothing else of its bytes.
function row(r, bytes, peaks) {
  const blob = new Blob([bytes], { type: "audio/wav" });
  const url = URL.createObjectURL(blob);
  urls.push(url);
  const li = document.createElement("li");
  li.dataset.offset = r.offset;
  li.dataset.samples = r.samples;
  const num = document.createElement("span");
  num.className = "num";
  num.textContent = r.number;
  const wave = document.createElement("canvas");
  wave.setAttribute("role", "img");
  wave.setAttribute("aria-label", `Waveform of recording ${r.number}`);
  const info = document.createElement("span");
  info.className = "info";
  info.textContent = `${seconds(r.samples)} s · byte ${r.offset.toLocaleString("en")}`;
  const play = document.createElement("button");
  play.type = "button";
  play.className = "play";
  play.textContent = "▶ Play";
  play.setAttribute("aria-label", `Play recording ${r.number}`);
  play.addEventListener("click", () => listen(url, r.name));
  const link = document.createElement("a");
  link.href = url;
  link.download = r.name;
  link.textContent = r.name;
  li.append(num, wave, info, play, link);
  pending.push([li, wave, peaks]);
  if (pending.length === 1) requestAnimationFrame(addpending);
  return { ...r, blob, crc: r.crc };
}

// The rows reported since the last frame, added to the list together: one
// layout a frame, however many recordings come in it.
let pending = [];
function addpending() {
  const rows = pending;
  pending = [];
  if (rows.length === 0) return;
  $("results").hidden = false;
  $("list").append(...rows.map(([li]) => li));
  for (const [, wave, peaks] of rows) drawrow(wave, peaks);
}

function drawrow(wave, peaks) {
  if (wavesize === null) {
    // Every canvas has the size of the first: one layout for the list.
    const ratio = window.devicePixelRatio || 1;
    wavesize = {
      width: Math.max(1, Math.round(wave.clientWidth * ratio)),
      height: Math.max(1, Math.round(wave.clientHeight * ratio)),
      colour: getComputedStyle(document.documentElement).getPropertyValue("--wave"),
    };
  }
  drawwave(wave, peaks, wavesize.width, wavesize.height, wavesize.colour);
}

// The file is read here, not in the worker, in slices of this size: every
// engine lets a page read a file it was given, not all let a worker (WebKit
// does not, for a page opened from disk). Large slices cost the least.
const kSlice = 32 << 20;

// Reads the slice the worker asks for and hands it over (transferred, not
// copied), or why it could not be read.
function send(to, file, m) {
  file.slice(m.from, m.to).arrayBuffer().then(
    (buffer) => { if (worker === to) to.postMessage({ kind: "slice", index: m.index, buffer }, [buffer]); },
    (e) => { if (worker === to) to.postMessage({ kind: "unreadable", index: m.index, name: e.name, message: e.message }); });
}

function start(file) {
  if (!file) return;
  // The same file chosen again is read again.
  $("pick").value = "";
  if (worker) worker.terminate();
  for (const u of urls) URL.revokeObjectURL(u);
  urls = [];
  $("list").replaceChildren();
  $("warnings").replaceChildren();
  $("results").hidden = true;
  $("notes").hidden = true;
  $("listen").hidden = true;
  $("player").removeAttribute("src");
  $("status").hidden = false;
  $("progress").hidden = false;
  $("progress").value = 0;
  document.body.dataset.state = "scanning";
  say("what", `Looking for recordings in ${file.name} …`);
  const records = [];
  const events = [];
  wavesize = null;
  pending = [];
  worker = new Worker(workerUrl);
  const me = worker;
  worker.onerror = (e) => finish(file, records, events, { complete: false, failure: e.message });
  worker.onmessage = (e) => {
    const m = e.data;
    if (m.kind === "progress") $("progress").value = m.total ? m.done / m.total : 1;
    else if (m.kind === "event" && m.event.kind === "recording") records.push(row(m.event, m.bytes, m.peaks));
    else if (m.kind === "event") events.push(m.event);
    else if (m.kind === "done") finish(file, records, events, m);
    else if (m.kind === "failed") finish(file, records, events, { complete: false, failure: m.message });
    else if (m.kind === "read") send(me, file, m);
  };
  worker.postMessage({ kind: "scan", name: file.name, size: file.size, slice: kSlice });
}

function finish(file, rows, events, m) {
  worker.terminate();
  worker = null;
  addpending();
  const notes = events.flatMap(sentences);
  if (m.failure) notes.push(`${file.name} could not be read: ${m.failure}`);
  if (skipped.length > 0) {
    notes.push(`The page reads one file at a time: ${skipped.join(", ")} ${skipped.length === 1 ? "was" : "were"} not read. Drop or choose ${skipped.length === 1 ? "it" : "them"} on its own.`);
    skipped = [];
  }
  $("progress").hidden = true;
  const total = rows.reduce((s, r) => s + r.samples, 0);
  if (!m.complete && rows.length === 0) {
    say("what", `${file.name} could not be read to its end.`);
  } else if (rows.length === 0 && file.size === 0) {
    say("what", `${file.name} is empty.`);
  } else if (rows.length === 0) {
    say("what", `No recordings were found in the ${file.size.toLocaleString("en")} bytes of ${file.name}.`);
  } else if (!m.complete) {
    say("what", `${file.name}: ${rows.length} recording${rows.length === 1 ? "" : "s"}, ${seconds(total)} seconds, before the file could not be read any further: the list is incomplete.`);
  } else {
    say("what", `${file.name}: ${rows.length} recording${rows.length === 1 ? "" : "s"}, ${seconds(total)} seconds in all.`);
  }
  for (const n of notes) {
    const li = document.createElement("li");
    li.textContent = n;
    $("warnings").append(li);
  }
  $("notes").hidden = notes.length === 0;
  $("results").hidden = rows.length === 0;
  if (rows.length > 0) {
    // The zip is made when it is asked for (the link taken into focus,
    // pressed or clicked), not at the end of every scan.
    const all = $("all");
    all.href = "#";
    all.download = file.name.replace(/\.[^.]*$/, "") + ".zip";
    let made = false;
    const make = () => {
      if (made) return;
      made = true;
      const url = URL.createObjectURL(zip(rows));
      urls.push(url);
      all.href = url;
    };
    all.onfocus = make;
    all.onpointerdown = make;
    all.onclick = make;
    say("summary", "Recordings");
  }
  document.body.dataset.state = "done";
}

$("pick").addEventListener("change", () => startfirst($("pick").files));
const drop = $("drop");
drop.addEventListener("keydown", (e) => {
  if (e.key === "Enter" || e.key === " ") { e.preventDefault(); $("pick").click(); }
});
for (const kind of ["dragenter", "dragover"]) {
  drop.addEventListener(kind, (e) => { e.preventDefault(); drop.classList.add("over"); });
}
for (const kind of ["dragleave", "drop"]) {
  drop.addEventListener(kind, () => drop.classList.remove("over"));
}
// A file dropped on the zone is taken there, and goes no further: the
// window would start the scan a second time.
drop.addEventListener("drop", (e) => { e.preventDefault(); e.stopPropagation(); startfirst(e.dataTransfer.files); });
// A file dropped anywhere else on the page is taken too, not opened by the browser.
window.addEventListener("dragover", (e) => e.preventDefault());
window.addEventListener("drop", (e) => { e.preventDefault(); startfirst(e.dataTransfer.files); });
