// The page: takes a resource file (dropped or chosen), reads it for the
// worker that scans it, and lists every recording as the worker reports it,
// with its waveform, a player and its WAV file; a zip holds all of them, or
// the chosen ones.
"use strict";

const $ = (id) => document.getElementById(id);
const workerUrl = URL.createObjectURL(
  new Blob([$("worker-source").textContent], { type: "text/javascript" }));
const kRate = 22050;

// Numbers as the page writes them everywhere: 44,969.
const num = (n) => n.toLocaleString("en");
const seconds = (samples) => (samples / kRate).toFixed(2);
// A recording's length: in seconds to a hundredth under a minute, else as
// the player shows it (27:03, 1:02:03).
const duration = (samples) => (samples < 60 * kRate ? `${seconds(samples)} s` : clock(samples));
// A total as a player shows it: 0:02, 12:34, 1:02:03.
function clock(samples) {
  const all = Math.round(samples / kRate);
  const h = Math.floor(all / 3600), m = Math.floor(all / 60) % 60, s = all % 60;
  const two = (n) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}
const plural = (n, one) => `${num(n)} ${one}${n === 1 ? "" : "s"}`;

// What the run reported, as the sentence a reader of the page expects,
// naming the resource file where it was found in a disc image or archive.
function sentence(e) {
  const said = happened(e);
  return e.in ? `${e.in}: ${said}` : said;
}

function happened(e) {
  switch (e.kind) {
    case "passedby":
      if (e.reason === "impossible") {
        const value = e.problem === "datalength" ? `data length ${num(e.datalength)}` : `data offset ${num(e.dataoffset)}`;
        return `The chunk at byte ${num(e.byte)} is not a real recording (impossible ${value}), so it was passed by.`;
      }
      return `The chunk at byte ${num(e.byte)} is cut off by the end of the file before its samples, so it was not extracted.`;
    case "cutsamples":
      return `The recording at byte ${num(e.byte)} is cut off by the end of the file: ${e.file} holds ${num(e.have)} of its ${num(e.need)} samples.`;
    case "notshown":
      return e.reason === "impossible"
        ? `${num(e.count)} more chunks passed by: impossible header values.`
        : `${num(e.count)} more chunks not extracted: end of file ${e.reason === "cutheader" ? "inside a chunk header" : "before a chunk's samples"}.`;
    case "searchfailed":
      return `${e.file} could not be read: ${e.reason}.`;
    case "noresources":
      return "No language resource file (XXXalog.res or XXXbark.res) is in it" +
        (e.otherres ? `; the .res files in it: ${e.otherres}${e.more > 0 ? ` and ${num(e.more)} more` : ""}.` : ".");
    case "toolarge":
      return `Recording ${num(e.number)} at byte ${num(e.offset)} (${duration(e.samples)}) is too large for this browser's memory, so it is not in the list; the console tool extracts it.`;
    case "clash":
      return `Recording ${num(e.number)} was not extracted: ${e.file} is recording ${num(e.theirs)} of ${e.earlier}, found before it, so the rest is not read.`;
    case "movedaside":
      return `${e.file} has the name of ${e.first}, found before it: its recordings are named ${e.folder}/….`;
    case "zeroed":
      return `${e.file}: bytes ${num(e.from)} to ${num(e.to)} were read as zeros: ${e.reason}` +
        (e.touched ? `; the recordings there hold wrong bytes: ${e.touched}.` : ".");
    case "readerror":
      // The page writes no file: the recording it was reading is not listed.
      return `The file could not be read at byte ${num(e.byte)}: ${e.reason}` +
        (e.file ? `; the recording being read there (${e.file}) is not in the list.` : ".");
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

function say(id, text) { $(id).textContent = text; }

// The date and time of `when` as a zip entry holds them (MS-DOS's form,
// local time, two-second steps).
function dostime(when) {
  const date = ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
  const time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
  return { date, time };
}
const encoder = new TextEncoder();

// A zip file that stores the files as they are (WAV samples gain little
// from compression), made of header parts and the recordings' own Blobs,
// so that it copies none of them; a worker worked out each one's CRC.
function zip(files) {
  const { date, time } = dostime(new Date());
  const names = files.map((f) => encoder.encode(f.name));
  // The central directory and its end in one buffer, a local header per file.
  const central = new Uint8Array(names.reduce((sum, n) => sum + 46 + n.length, 0) + 22);
  const entry = new DataView(central.buffer);
  const parts = [];
  let offset = 0;
  let at = 0;
  files.forEach((record, i) => {
    const n = names[i], size = record.size, crc = record.crc, blob = blobof(record);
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

// Every address the page made for a Blob, given back when the list goes.
let urls = [];
function address(blob) {
  const url = URL.createObjectURL(blob);
  urls.push(url);
  return url;
}

// A link whose address is made when it is about to be used (taken into
// focus, pressed or clicked), from what `make` gives then: a list of
// thousands of recordings makes none up front.
// Where what it saves is taken from the chosen file (`fromfile`), that file
// is first seen to be still there: a browser refuses to read one moved,
// changed or deleted since, and its download would fail without a word.
function onuse(link, make, fromfile) {
  let gone = false;
  const ready = () => {
    if (fromfile && scan) {
      const s = scan;
      stillthere(s).then((there) => {
        gone = !there;
        if (gone) saygone(s);
      });
    }
    if (link.dataset.made !== "1") {
      link.dataset.made = "1";
      link.href = make();
    }
  };
  link.onfocus = ready;
  link.onpointerdown = ready;
  link.onclick = (e) => {
    if (gone) e.preventDefault();
    ready();
  };
}

// Whether the chosen file of the scan `s` can still be read.
function stillthere(s) {
  return s.file.slice(0, 1).arrayBuffer().then(() => true, () => false);
}

function saygone(s) {
  if (scan !== s) return;
  say("what", `${s.file.name} can no longer be read: it was moved, changed or deleted; choose it again`);
}

// The scan under way or last made: its file, its worker and its rows.
let scan = null;
// The recording the keys act on, and the one in the player.
let current = null;
let playing = null;

// --- The list -------------------------------------------------------------

// The longest recording listed: the waveforms are drawn to its scale, so a
// short one looks short.
let longest = 1;

// Waveforms are drawn when their row comes near the screen and forgotten
// when it leaves, so that a long list holds canvases only for what shows.
const near = typeof IntersectionObserver === "function"
  ? new IntersectionObserver((seen) => {
    for (const s of seen) {
      const r = s.target.record;
      if (s.isIntersecting) drawwave(r);
      else if (r.canvas.width > 1) { r.canvas.width = 1; r.canvas.height = 1; }
    }
  }, { rootMargin: "600px 0px" })
  : null;

// The waveform from its peaks (the lowest and highest sample of each of
// the worker's columns), drawn as wide as the canvas shows.
function drawwave(r) {
  const canvas = r.canvas;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width === width && canvas.height === height) return;
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext("2d");
  g.fillStyle = wavecolour || (wavecolour = getComputedStyle(document.documentElement).getPropertyValue("--wave"));
  const peaks = r.peaks;
  const columns = peaks.length / 2;
  for (let x = 0; x < width && columns > 0; x++) {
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
let wavecolour = "";

// A recording's row, made from a copy of the one below. The page keeps
// its WAV file once, in the Blob of the recordings found with it; its own
// Blob (a slice of that one, no copy) and its address are made when it is
// first used.
const template = (() => {
  const li = document.createElement("li");
  li.innerHTML = '<input type="checkbox" class="pick"><a class="num"></a>' +
    '<div class="wave"><canvas width="1" height="1" role="img"></canvas><span class="head"></span></div>' +
    '<span class="info"></span><button type="button" class="play">▶ Play</button><a class="save" href="#"></a>';
  return li;
})();

// A recording as the list holds it; its row is made when its page of the
// list comes near the screen (or the recording is gone to, played or moved
// to), and shows what the recording's own state says.
function recordof(r, batch, peaks, seq, wavhead) {
  return { ...r, batch, peaks, seq, head: wavhead, url: null, li: null, page: null,
    hidden: r.samples / kRate < minimum, chosen: false };
}

function makerow(record) {
  const r = record;
  const li = template.cloneNode(true);
  const [pick, number, wave, info, play, link] = li.children;
  Object.assign(record, { li, canvas: wave.firstChild, playhead: wave.lastChild, play, pick });
  li.id = `r${r.number}`;
  li.dataset.offset = r.offset;
  li.dataset.samples = r.samples;
  li.style.setProperty("--len", Math.max(r.samples, 1));
  li.record = record;
  li.hidden = r.hidden;
  pick.checked = r.chosen;
  pick.setAttribute("aria-label", `Choose recording ${r.number}`);
  number.href = `#${r.number}`;
  number.title = "A link to this recording";
  number.textContent = num(r.number);
  record.canvas.setAttribute("aria-label", `Waveform of recording ${r.number}: click to play from there`);
  info.textContent = `${duration(r.samples)} · ${num(Math.floor(r.declared / 1024))} KB · byte ${num(r.offset)}`;
  play.setAttribute("aria-label", `Play recording ${r.number}`);
  link.download = r.name;
  link.textContent = r.name;
  onuse(link, () => urlof(record), !!record.head);
  if (near) near.observe(li);
  else drawwave(record);
  return li;
}

// The rows of a page of the list, made once.
function makepage(page) {
  if (page.made) return;
  page.made = true;
  if (pages) pages.unobserve(page);
  page.append(...page.records.map(makerow));
}

// A recording's row, made with its page's where it is not yet.
function rowof(record) {
  if (!record.li) makepage(record.page);
  return record.li;
}

// A page's height before its rows are made: its recordings that show.
function pageheight(page) {
  page.style.setProperty("--rows", page.records.reduce((n, r) => n + (r.hidden ? 0 : 1), 0));
}

// Pages of the list are made when they come near the screen.
const pages = typeof IntersectionObserver === "function"
  ? new IntersectionObserver((seen) => { for (const s of seen) if (s.isIntersecting) makepage(s.target); },
    { rootMargin: "1000px 0px" })
  : null;

// A recording's WAV file: a slice of its batch's Blob, or its header before
// its samples in the file itself.
function blobof(record) {
  if (record.head) return new Blob([record.head, record.batch.slice(record.from, record.to)], { type: "audio/wav" });
  return record.batch.slice(record.at, record.at + record.size, "audio/wav");
}

function urlof(record) {
  if (!record.url) record.url = address(blobof(record));
  return record.url;
}

// The recordings reported and not listed yet. Each frame turns as many of
// them into rows as a few milliseconds allow and adds those together: one
// layout a frame, and no task long enough to be felt, however many
// recordings come at once.
let queue = [];
let queued = 0;  // the first of queue not taken yet
const kFrameBudget = 12;
const kPageRows = 100;
function fill() {
  const s = scan;
  if (!s) return;
  const until = performance.now() + kFrameBudget;
  const list = $("list");
  const rows = [];
  const touched = new Set();
  let group = null;  // a resource file of a disc image begins after these rows
  while (queued < queue.length && (rows.length === 0 || performance.now() < until)) {
    const item = queue[queued++];
    if (item.group) {
      group = item.group;
      break;
    }
    const record = recordof(item.event, item.blob, item.peaks, s.rows.length + rows.length, item.head);
    rows.push(record);
    // The recordings go into pages of kPageRows: a page far from the screen
    // has no rows made, and one off the screen is not laid out at all, so
    // that a list of any length costs each frame the same. The first page
    // is made at once.
    let page = list.lastElementChild;
    if (!page || page.tagName !== "OL" || page.records.length >= kPageRows) {
      page = document.createElement("ol");
      page.className = "page";
      page.records = [];
      page.made = !pages || !list.querySelector(".page");
      list.append(page);
      if (!page.made) pages.observe(page);
    }
    record.page = page;
    page.records.push(record);
    if (page.made) page.append(makerow(record));
    touched.add(page);
  }
  if (queued === queue.length) {
    queue = [];
    queued = 0;
  } else {
    requestAnimationFrame(fill);
  }
  if (rows.length > 0) {
    s.rows.push(...rows);
    const top = rows.reduce((m, r) => Math.max(m, r.samples), longest);
    if (top > longest) {
      longest = top;
      list.style.setProperty("--longest", longest);
    }
    for (const page of touched) pageheight(page);
    $("results").hidden = false;
    counts();
    goto(location.hash);
  }
  if (group !== null) {
    // Its heading, and its rows in pages of their own after it.
    const heading = document.createElement("h3");
    heading.className = "group";
    heading.textContent = group;
    $("results").hidden = false;
    $("list").append(heading);
  }
  if (queue.length === 0 && s.ended) complete(s, s.ended);
}

function enqueue(items) {
  if (items.length === 0) return;
  if (queue.length === 0) requestAnimationFrame(fill);
  queue.push(...items);
}

// --- Choosing, filtering and the zips ---------------------------------------

let minimum = 0;

// How many rows show and how many are chosen, and the link for the chosen.
function counts() {
  if (!scan) return;
  const rows = scan.rows;
  const shown = minimum > 0 ? rows.filter((r) => !r.hidden).length : rows.length;
  say("shown", minimum > 0 ? `${num(shown)} of ${num(rows.length)} shown` : "");
  const chosen = rows.filter((r) => r.chosen);
  const link = $("chosen");
  link.hidden = chosen.length === 0;
  if (chosen.length === 0) return;
  link.textContent = scan.crcs ? `Download the ${plural(chosen.length, "chosen recording")} as a zip file`
    : preparing(scan);
  link.download = `${scan.base} (${num(chosen.length)}).zip`;
  // A new choice makes a new zip, when it is asked for.
  ziplink(link, () => address(zip(chosen)));
}

// A zip link: made when it is used, once the checksums have come; until
// then it says so and does nothing.
function ziplink(link, make) {
  link.dataset.made = "";
  link.href = "#";
  const ready = scan && scan.crcs;
  link.classList.toggle("waiting", !ready);
  if (ready) {
    link.removeAttribute("aria-disabled");
    onuse(link, make, scan.rows.some((r) => r.head));
  } else {
    link.setAttribute("aria-disabled", "true");
    link.onfocus = link.onpointerdown = null;
    link.onclick = (e) => e.preventDefault();
  }
}

// The zip links of a list that goes: they hand out nothing of it, and say
// that the next list's zip is being prepared until it can be made.
function withdraw() {
  for (const link of [$("all"), $("chosen")]) {
    link.dataset.made = "";
    link.href = "#";
    link.download = "";
    link.classList.add("waiting");
    link.setAttribute("aria-disabled", "true");
    link.onfocus = link.onpointerdown = null;
    link.onclick = (e) => e.preventDefault();
  }
  $("all").textContent = "Preparing the zip file …";
}

function preparing(s) {
  return `Preparing the zip file … ${Math.floor(100 * s.checked)} %`;
}

$("longer").addEventListener("input", () => {
  const v = parseFloat($("longer").value);
  minimum = Number.isFinite(v) && v > 0 ? v : 0;
  if (!scan) return;
  for (const r of scan.rows) {
    r.hidden = r.samples / kRate < minimum;
    if (r.li) r.li.hidden = r.hidden;
  }
  for (const page of $("list").querySelectorAll(".page")) pageheight(page);
  counts();
});

// --- Playing ----------------------------------------------------------------

const player = $("player");

function mark(record) {
  if (current && current.li) current.li.classList.remove("current");
  current = record;
  if (record) rowof(record).classList.add("current");
}

// Plays `record` from `fraction` of its length (or goes on where it is,
// when it is the one in the player already).
function play(record, fraction) {
  mark(record);
  if (playing !== record) {
    if (playing) stopped(playing);
    playing = record;
    rowof(record);
    player.src = urlof(record);
    record.li.classList.add("playing");
    record.li.setAttribute("aria-current", "true");
    $("playing").textContent = record.name;
    $("listen").hidden = false;
  }
  if (fraction !== undefined) {
    const seek = () => { player.currentTime = fraction * record.samples / kRate; };
    if (player.readyState >= 1) seek();
    else player.addEventListener("loadedmetadata", seek, { once: true });
  }
  const started = player.play();
  if (started && started.catch) started.catch(shownstate);
}

function stopped(record) {
  record.li.classList.remove("playing");
  record.li.removeAttribute("aria-current");
  record.play.textContent = "▶ Play";
  record.play.setAttribute("aria-label", `Play recording ${record.number}`);
  record.playhead.style.transform = "";
}

function toggle(record) {
  if (record === playing && !player.paused) player.pause();
  else play(record);
}

function closeplayer() {
  player.pause();
  if (playing) stopped(playing);
  playing = null;
  player.removeAttribute("src");
  player.load();
  $("listen").hidden = true;
}

// The play buttons and the toggle say what a press does next; the playing
// row's playhead follows the sound.
function shownstate() {
  const paused = player.paused;
  $("toggle").textContent = paused ? "▶ Play" : "❚❚ Pause";
  $("toggle").setAttribute("aria-label", paused ? "Play" : "Pause");
  if (!playing) return;
  playing.play.textContent = paused ? "▶ Play" : "❚❚ Pause";
  playing.play.setAttribute("aria-label", `${paused ? "Play" : "Pause"} recording ${playing.number}`);
}
function playhead() {
  if (!playing) return;
  const length = playing.samples / kRate;
  const at = length > 0 ? Math.min(1, player.currentTime / length) : 0;
  playing.playhead.style.transform = `translateX(${(at * playing.canvas.clientWidth).toFixed(1)}px)`;
  if (!player.paused) requestAnimationFrame(playhead);
}
player.addEventListener("play", () => { shownstate(); requestAnimationFrame(playhead); });
player.addEventListener("pause", shownstate);
player.addEventListener("seeked", playhead);
// A recording that will not play, taken from the chosen file: the file may
// be gone (the browser's own error says nothing of why).
player.addEventListener("error", () => {
  const s = scan;
  if (!s || !playing || !playing.head) return;
  stillthere(s).then((there) => { if (!there) saygone(s); });
});
player.addEventListener("ended", () => {
  shownstate();
  const next = $("next").checked && playing ? step(playing, 1) : null;
  if (next && next !== playing) play(next, 0);
});
$("toggle").addEventListener("click", () => { if (playing) toggle(playing); });
$("close").addEventListener("click", closeplayer);

// The shown row `by` rows on from `record` (or the first), or null.
function step(record, by) {
  const rows = scan ? scan.rows : [];
  let i = record ? rows.indexOf(record) : (by > 0 ? -1 : rows.length);
  for (i += by; i >= 0 && i < rows.length; i += by) if (!rows[i].hidden) return rows[i];
  return null;
}

// The rows' controls, one listener for the whole list.
$("list").addEventListener("click", (e) => {
  const li = e.target.closest("li");
  if (!li || !li.record) return;
  const r = li.record;
  if (e.target === r.play) toggle(r);
  else if (e.target === r.canvas) {
    const box = r.canvas.getBoundingClientRect();
    play(r, box.width > 0 ? Math.min(1, Math.max(0, (e.clientX - box.left) / box.width)) : 0);
  } else if (e.target === r.pick) {
    r.chosen = r.pick.checked;
    counts();
  }
  else if (e.target.classList.contains("num")) mark(r);
});
$("list").addEventListener("focusin", (e) => {
  const li = e.target.closest("li");
  if (li && li.record) mark(li.record);
});

// The keys: Space plays or pauses, the arrows move, Escape closes.
document.addEventListener("keydown", (e) => {
  if (!scan || scan.rows.length === 0 || e.altKey || e.ctrlKey || e.metaKey) return;
  const t = e.target;
  if (t.isContentEditable || t.tagName === "TEXTAREA" || t.tagName === "SELECT" ||
      (t.tagName === "INPUT" && (t.type !== "checkbox" || e.key === " "))) return;
  if ((t === player && e.key !== "Escape") || t === drop) return;  // their own keys
  if (e.key === " ") {
    e.preventDefault();
    toggle(current || playing || step(null, 1));
  } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
    const next = step(current, e.key === "ArrowDown" ? 1 : -1);
    if (!next) return;
    e.preventDefault();
    const was = playing && !player.paused;
    focusrow(next);
    if (was) play(next, 0);
  } else if (e.key === "Escape" && playing) {
    // Focus in the player that goes stays with the recording it played.
    const row = $("listen").contains(document.activeElement) ? playing : null;
    closeplayer();
    if (row) focusrow(row);
  }
});

// A link to a recording (#42, or #byte=12443 for the one that starts
// there) scrolls to it once the list holds it.
let went = "";
function goto(hash) {
  if (!scan || !hash || hash === went) return;
  const m = /^#(?:(\d+)|byte=(\d+))$/.exec(hash);
  if (!m) return;
  const found = m[1] ? scan.rows[Number(m[1]) - 1] : scan.rows.find((r) => r.offset === Number(m[2]));
  if (!found) return;
  went = hash;
  mark(found);
  rowof(found).scrollIntoView({ block: "center" });
  found.play.focus({ preventScroll: true });
}
window.addEventListener("hashchange", () => goto(location.hash));

// --- A scan -----------------------------------------------------------------

// The file is read here, not in the worker, in slices of this size: every
// engine lets a page read a file it was given, not all let a worker (WebKit
// does not, for a page opened from disk). Large slices cost the least.
const kSlice = 32 << 20;

// Reads what a worker asks for (`from` to `to` of `blob`: a slice of the
// file, or a piece of what it checks) and hands it over, transferred, not
// copied, or why it could not be read; while `wanted()` still holds.
function readfor(worker, blob, m, wanted) {
  blob.slice(m.from, m.to).arrayBuffer().then(
    (buffer) => { if (wanted()) worker.postMessage({ kind: "slice", index: m.index, buffer }, [buffer]); },
    (e) => { if (wanted()) worker.postMessage({ kind: "unreadable", index: m.index, name: e.name, message: e.message }); });
}

// The worker that reads the file for a scan's worker, in the slices that
// one asks for through the port it is given, and transfers them to it.
function reader() {
  onmessage = (e) => {
    const { file, port } = e.data;
    port.onmessage = (asked) => {
      const { index, from, to } = asked.data;
      file.slice(from, to).arrayBuffer().then(
        (buffer) => port.postMessage({ kind: "slice", index, buffer }, [buffer]),
        () => port.postMessage({ kind: "unreadable", index, from, to }));
    };
  };
}
const readerUrl = URL.createObjectURL(new Blob([`"use strict"; (${reader})();`], { type: "text/javascript" }));

// Workers started ahead of the file, the scan's with its WebAssembly made,
// for the next scan; each serves one scan.
let spare = new Worker(workerUrl);
let sparereader = new Worker(readerUrl);

// What the page says of the other files given with the first.
let skipped = [];

// The files given at once (dropped or chosen): the first is read, and the
// page says that it reads one at a time.
function startfirst(files) {
  if (!files || files.length === 0) return;
  skipped = Array.from(files).slice(1).map((f) => f.name);
  start(files[0]);
}

function clear() {
  if (scan && scan.worker) scan.worker.terminate();
  if (scan && scan.reader) scan.reader.terminate();
  if (scan && scan.checker) scan.checker.terminate();
  if (near) near.disconnect();
  if (pages) pages.disconnect();
  if (playing) closeplayer();
  withdraw();
  for (const u of urls) URL.revokeObjectURL(u);
  urls = [];
  current = null;
  queue = [];
  queued = 0;
  longest = 1;
  went = "";
  $("list").replaceChildren();
  $("list").style.removeProperty("--longest");
  $("warnings").replaceChildren();
  $("results").hidden = true;
  $("notes").hidden = true;
  $("chosen").hidden = true;
  say("shown", "");
}

// What a file that only names the disc's image is, and the image it names,
// by the worker's answer (contentkind in worker.js).
const kNamers = {
  2: ["a CUE sheet", "the .bin file beside it"],
  3: ["a CloneCD descriptor", "the .img file beside it"],
  4: ["an Alcohol descriptor", "the .mdf file beside it"],
};

function start(file) {
  if (!file) return;
  // The same file chosen again is read again.
  $("pick").value = "";
  clear();
  const s = { file, base: file.name.replace(/\.[^.]*$/, ""), rows: [], events: [], resources: [], found: 0, samples: 0,
    checks: [], crcs: null, checked: 0, checker: null, ended: null, worker: spare || new Worker(workerUrl),
    reader: sparereader || new Worker(readerUrl) };
  spare = null;
  sparereader = null;
  scan = s;
  $("status").hidden = false;
  $("progress").hidden = false;
  $("stop").hidden = false;
  $("progress").value = 0;
  $("progress").setAttribute("aria-label", `Reading ${file.name}`);
  document.body.dataset.state = "scanning";
  say("what", `Looking for recordings in ${file.name} …`);
  // The browser's words for a script that failed are for developers.
  s.worker.onerror = () => finish(s, { complete: false,
    failure: "the page's extraction stopped unexpectedly: reload the page and choose the file again, or use the console tool" });
  s.worker.onmessage = (e) => {
    const m = e.data;
    if (scan !== s || !s.worker) return;  // nothing of a scan that is over
    if (m.kind === "read") readfor(s.worker, s.file, m, () => scan === s && s.worker);
    else if (m.kind === "progress") $("progress").value = m.total ? m.done / m.total : 1;
    else if (m.kind === "input" && kNamers[m.what]) {
      // It only names its image, which the page cannot open by name.
      const [what, image] = kNamers[m.what];
      finish(s, { complete: true,
        named: `${file.name} is ${what}, which only names the disc's image: drop or choose the image itself (${image}).` });
    } else if (m.kind === "input") s.container = m.what === 1;
    else if (m.kind === "found") {
      const items = m.events.map((event) => ({
        event, blob: event.from !== undefined ? s.file : m.blob,
        head: event.from !== undefined ? m.heads.subarray(event.at, event.at + 44) : null,
        peaks: m.peaks.subarray(event.peaksat, event.peaksat + event.peakslength) }));
      // What the zip file's checksums are worked out from, in the list's order.
      for (const item of items) {
        const last = s.checks[s.checks.length - 1];
        const check = item.head ? { head: item.head, from: item.event.from, to: item.event.to }
          : { head: null, from: item.event.at, to: item.event.at + item.event.size };
        if (last && last.blob === item.blob) last.recordings.push(check);
        else s.checks.push({ blob: item.blob, recordings: [check] });
      }
      s.found += m.events.length;
      for (const e of m.events) s.samples += e.samples;
      enqueue(items);
    } else if (m.kind === "event" && m.event.kind === "resource") {
      s.resources.push(m.event.name);
      enqueue([{ group: m.event.name }]);
    } else if (m.kind === "event") s.events.push(m.event);
    else if (m.kind === "done") finish(s, m);
    else if (m.kind === "failed") finish(s, { complete: false, failure: m.message });
  };
  // The recordings' samples are taken from the file itself where the engine
  // is one that refuses to read a file changed after it was chosen
  // (Chromium's and WebKit's), rather than give other bytes: that holds
  // nothing in memory. Elsewhere, and for what a disc image or an archive
  // holds, the page keeps each WAV file.
  const keep = !/\bAppleWebKit\//.test(navigator.userAgent);
  const channel = new MessageChannel();
  s.reader.postMessage({ file, port: channel.port2 }, [channel.port2]);
  // What the file holds is told by its first bytes (the worker looks at
  // them), never by its name.
  file.slice(0, 1 << 20).arrayBuffer().then((head) => {
    if (scan !== s || !s.worker) return;
    s.worker.postMessage({ kind: "scan", name: file.name, size: file.size, slice: kSlice, keep, head,
      reader: channel.port1 }, [channel.port1, head]);
  }, (e) => finish(s, { complete: false,
    // As the worker says it of a slice it cannot read (kChanged there).
    failure: e && (e.name === "NotReadableError" || e.name === "NotFoundError")
      ? "the file changed or went away after it was chosen" : (e && e.message) || "the file could not be read" }));
}

$("stop").addEventListener("click", () => {
  if (!scan || !scan.worker) return;
  finish(scan, { complete: false, stopped: true });
  // The button goes: focus moves to the first recording found, or to the
  // place to choose another file.
  if (scan.rows.length > 0) focusrow(scan.rows[0]);
  else drop.focus();
});

// Moves the keyboard to a recording's row.
function focusrow(record) {
  rowof(record);
  record.play.focus({ preventScroll: true });
  record.li.scrollIntoView({ block: "nearest" });
  mark(record);
}

// The scan is over (the worker said so, failed, or was stopped): the list
// is complete once the rows still queued are in it.
function finish(s, m) {
  if (scan !== s || !s.worker) return;
  s.worker.terminate();
  s.worker = null;
  s.reader.terminate();
  setTimeout(() => {
    if (!spare) spare = new Worker(workerUrl);
    if (!sparereader) sparereader = new Worker(readerUrl);
  }, 0);
  s.ended = m;
  $("progress").hidden = true;
  $("stop").hidden = true;
  if (queue.length === 0) complete(s, m);
}

function complete(s, m) {
  if (scan !== s || s.completed) return;
  s.completed = true;
  const file = s.file, rows = s.rows;
  const notes = s.events.flatMap(sentences);
  // A failure is said among the notes, and is the headline where it left
  // no list.
  const failed = m.failure ? `${file.name} could not be read: ${m.failure}.` : "";
  if (failed) notes.push(failed);
  if (skipped.length > 0) {
    notes.push(`The page reads one file at a time: ${skipped.join(", ")} ${skipped.length === 1 ? "was" : "were"} not read. Drop or choose ${skipped.length === 1 ? "it" : "them"} on its own.`);
    skipped = [];
  }
  const total = rows.reduce((sum, r) => sum + r.samples, 0);
  const found = `${plural(rows.length, "recording")}, ${clock(total)}`;
  if (m.stopped && rows.length === 0) {
    say("what", `The scan of ${file.name} was stopped before a recording was found.`);
  } else if (m.stopped) {
    say("what", `${file.name}: ${found}, before the scan was stopped: the list is incomplete.`);
  } else if (s.resources.length > 0 && m.complete) {
    say("what", `${file.name}: ${plural(s.resources.length, "resource file")}, ${found} in all.`);
  } else if (m.named) {
    say("what", m.named);
  } else if (s.resources.length === 0 && s.container && m.complete) {
    say("what", `No language resource file was found in ${file.name}.`);
  } else if (failed && rows.length === 0) {
    say("what", failed);
  } else if (!m.complete && rows.length === 0) {
    say("what", `${file.name} could not be read to its end.`);
  } else if (rows.length === 0 && file.size === 0) {
    say("what", `${file.name} is empty.`);
  } else if (rows.length === 0) {
    say("what", `No recordings were found in the ${num(file.size)} bytes of ${file.name}.`);
  } else if (!m.complete) {
    say("what", `${file.name}: ${found}, before the file could not be read any further: the list is incomplete.`);
  } else {
    say("what", `${file.name}: ${found} in all.`);
  }
  for (const n of notes) {
    const li = document.createElement("li");
    li.textContent = n;
    $("warnings").append(li);
  }
  $("notes").hidden = notes.length === 0;
  $("results").hidden = rows.length === 0;
  if (rows.length > 0) {
    const all = $("all");
    all.download = `${s.base}.zip`;
    all.dataset.made = "";
    all.href = "#";
    all.textContent = preparing(s);
    ziplink(all, () => address(zip(rows)));
    checksums(s);
  }
  document.body.dataset.state = "done";
}

// The zip file's checksum of every recording listed, worked out by a worker
// once the list is complete (the list shows sooner, and each recording
// plays and downloads meanwhile); then the zip links work.
function checksums(s) {
  const worker = spare || new Worker(workerUrl);
  spare = null;
  setTimeout(() => { if (!spare) spare = new Worker(workerUrl); }, 0);
  s.checker = worker;
  const ended = (sentence) => {
    worker.terminate();
    s.checker = null;
    if (scan !== s) return;
    if (sentence) {
      const li = document.createElement("li");
      li.textContent = sentence;
      $("warnings").append(li);
      $("notes").hidden = false;
      $("all").textContent = "No zip file: see above";
      return;
    }
    $("all").textContent = "Download all as a zip file";
    ziplink($("all"), () => address(zip(s.rows)));
    counts();
  };
  worker.onerror = (e) => ended(`The zip file could not be made: ${e.message || "its checksums failed"}.`);
  worker.onmessage = (e) => {
    const m = e.data;
    if (scan !== s) return;
    if (m.kind === "read") {
      readfor(worker, s.checks[m.item].blob, m, () => s.checker === worker);
    } else if (m.kind === "checking") {
      s.checked = m.total ? m.done / m.total : 1;
      $("all").textContent = preparing(s);
      counts();
    } else if (m.kind === "checksums" && m.crcs.length !== s.rows.length) {
      ended(`The zip file could not be made: ${num(m.crcs.length)} checksums came for ${num(s.rows.length)} recordings.`);
    } else if (m.kind === "checksums") {
      s.rows.forEach((r, i) => { r.crc = m.crcs[i]; });
      s.crcs = m.crcs;
      ended("");
    } else if (m.kind === "failed") {
      ended(`The zip file could not be made: ${m.message}.`);
    }
  };
  worker.postMessage({ kind: "checksums", items: s.checks });
}

// --- Taking files -----------------------------------------------------------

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
