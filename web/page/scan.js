// A scan: the file read for the worker, what it reports listed, the end.

// Gives: readfor, spare, skipped, startfirst, clear, start, focusrow, complete
// Takes: $, say, webkitfamily, workerUrl (start.js); Msg, kChanged (messages.js);
//   clock, num, plural (words.js); enqueue, near, pages, playing, rowof, scan (list.js);
//   counts, withdraw (choose.js); closeplayer, mark (player.js); controls, goto (keys.js);
//   drop (take.js)
// Sets: scan (list.js)

// The file is read here, not in the worker, in slices of this size: every
// engine lets a page read a file it was given, not all let a worker (WebKit
// does not, for a page opened from disk). Large slices cost the least.
const kSlice = 32 << 20;

// Reads what a worker asks for (`from` to `to` of `blob`: a slice of the
// file, or a piece of what it checks) and hands it over, transferred, not
// copied, or why it could not be read; while `wanted()` still holds.
function readfor(worker, blob, m, wanted) {
  const file = m.file;  // which of a folder's files, where it is one
  blob.slice(m.from, m.to).arrayBuffer().then(
    (buffer) => { if (wanted()) worker.postMessage({ kind: Msg.slice, index: m.index, file, buffer }, [buffer]); },
    (e) => { if (wanted()) worker.postMessage({ kind: Msg.unreadable, index: m.index, file, name: e.name, message: e.message }); });
}

// The worker that reads the file for a scan's worker, in the slices that
// one asks for through the port it is given, and transfers them to it.
function reader() {
  onmessage = (e) => {
    const { file, port } = e.data;
    port.onmessage = (asked) => {
      const { index, from, to } = asked.data;
      file.slice(from, to).arrayBuffer().then(
        (buffer) => port.postMessage({ kind: Msg.slice, index, buffer }, [buffer]),
        () => port.postMessage({ kind: Msg.unreadable, index, from, to }));
    };
  };
}
const readerUrl = URL.createObjectURL(new Blob([`"use strict"; const Msg = ${JSON.stringify(Msg)}; (${reader})();`], { type: "text/javascript" }));

// Whether a worker of the page's reads the file for the scan's worker:
// where it reads faster than the page (Chromium; WebKit refuses it a file
// opened from disk, and the page reads then). Firefox hands a worker a
// file's bytes three times as slowly as the page (512 MiB: 3.3 s against
// 1.1 s), and the page draws no frame for 150 ms at a time meanwhile.
const readerworker = webkitfamily;

// Workers started ahead of the file, the scan's with its WebAssembly made,
// for the next scan; each serves one scan.
let spare = new Worker(workerUrl);
let sparereader = readerworker ? new Worker(readerUrl) : null;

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
  if (scan) for (const w of scan.checkers) w.terminate();
  if (near) near.disconnect();
  if (pages) pages.disconnect();
  if (playing) closeplayer();
  withdraw();
  if (scan) for (const u of scan.urls) URL.revokeObjectURL(u);
  $("list").replaceChildren();
  $("list").style.removeProperty("--longest");
  $("list").style.removeProperty("--digits");
  $("warnings").replaceChildren();
  $("nolink").hidden = true;
  $("gone").hidden = true;
  $("notesbox").open = false;
  $("results").hidden = true;
  $("notes").hidden = true;
  $("chosen").hidden = true;
  $("shownzip").hidden = true;
  $("chooseall").hidden = true;
  $("order").value = "number";
  $("order").disabled = true;
  say("shown", "");
}

// What a file that only names the disc's image is, and the image it names,
// by the worker's answer (contentkind in worker.js).
const kNamers = {
  2: ["a CUE sheet", "the .bin file beside it"],
  3: ["a CloneCD descriptor", "the .img file beside it"],
  4: ["an Alcohol descriptor", "the .mdf file beside it"],
};

// Scans `file`; or, where `folder` is given, the folder of that name whose
// language resource files are `folder.files`, each at its path there
// (`folder.paths`), as the console tool scans a folder: `file` then stands
// for the folder (its name and all their bytes).
function start(file, folder = null) {
  if (!file) return;
  // The same file chosen again is read again.
  $("pick").value = "";
  clear();
  // Everything of this scan and its list: nothing of it outlives the next.
  const s = {
    file, files: folder ? folder.files : [file],
    // What the zips are named after: the file without its extension, or
    // the folder, as the console tool names the folder for their sounds.
    base: folder ? file.name : file.name.replace(/\.[^.]*$/, ""),
    worker: spare || new Worker(workerUrl),
    // A folder's files are read by the page (the reader takes one file).
    reader: readerworker && !folder ? sparereader || new Worker(readerUrl) : null,
    checkers: new Set(),  // the workers checking recordings against the file
    rows: [], events: [], resources: [], found: 0, samples: 0, container: false,
    queue: [], queued: 0,  // recordings reported, not listed yet; the first not taken
    longest: 1,            // the longest listed: the waveforms are drawn to its scale
    digits: 0,             // the characters of the largest number listed
    current: null,         // the recording the keys act on
    tabstop: null,         // the list's one stop of the Tab key
    went: "",              // the link to a recording last gone to
    urls: [],              // the addresses made for its Blobs
    ended: null, completed: false,
    began: performance.now(), told: 0,  // when the scan began, and its progress was last said
  };
  spare = null;
  if (s.reader) sparereader = null;
  scan = s;
  $("status").hidden = false;
  $("progress").hidden = false;
  $("stop").hidden = false;
  $("progress").value = 0;
  $("progress").setAttribute("aria-label", `Reading ${file.name}`);
  $("sofar").hidden = false;
  say("sofar", "");
  // The introduction and the zone fold into one line: the list comes next.
  document.body.classList.add("chosen");
  say("again", `${file.name} · Choose another file`);
  document.body.dataset.state = "scanning";
  say("what", `Looking for recordings in ${file.name} …`);
  // The browser's words for a script that failed are for developers.
  s.worker.onerror = () => finish(s, { complete: false,
    failure: "the page's extraction stopped unexpectedly (the browser may have run out of memory): " +
      "choose the file again, or use the console tool" });
  s.worker.onmessage = (e) => {
    const m = e.data;
    if (scan !== s || !s.worker) return;  // nothing of a scan that is over
    if (m.kind === Msg.read) readfor(s.worker, s.files[m.file || 0], m, () => scan === s && s.worker);
    else if (m.kind === Msg.progress) progressed(s, m.total ? m.done / m.total : 1);
    else if (m.kind === Msg.input && kNamers[m.what]) {
      // It only names its image, which the page cannot open by name.
      const [what, image] = kNamers[m.what];
      finish(s, { complete: true,
        named: `${file.name} is ${what}, which only names the disc's image: drop or choose the image itself (${image}).` });
    } else if (m.kind === Msg.input) s.container = m.what === 1;
    else if (m.kind === Msg.found) {
      const items = m.events.map((event) => ({
        event, blob: event.from !== undefined ? s.files[event.file || 0] : m.blob,
        head: event.from !== undefined ? m.heads.subarray(event.at, event.at + 44) : null,
        peaks: m.peaks.subarray(event.peaksat, event.peaksat + event.peakslength) }));
      s.found += m.events.length;
      for (const e of m.events) s.samples += e.samples;
      enqueue(items);
    } else if (m.kind === Msg.event && m.event.kind === "resource") {
      s.resources.push(m.event.name);
      enqueue([{ group: m.event.name }]);
    } else if (m.kind === Msg.event) s.events.push(m.event);
    else if (m.kind === Msg.done) finish(s, m);
    else if (m.kind === Msg.failed) finish(s, { complete: false, failure: m.message });
  };
  // The recordings' samples are taken from the file itself, which holds
  // nothing of them in memory: what is played or saved of them is first
  // found in the file as the scan saw it (onuse). For what a disc image or
  // an archive holds, the page keeps each WAV file.
  const keep = false;
  if (folder) {
    s.worker.postMessage({ kind: Msg.scan, name: file.name, slice: kSlice,
      files: folder.files.map((f, k) => ({ path: folder.paths[k], size: f.size })) });
    return;
  }
  const channel = s.reader ? new MessageChannel() : null;
  if (channel) s.reader.postMessage({ file, port: channel.port2 }, [channel.port2]);
  // What the file holds is told by its first bytes (the worker looks at
  // them), never by its name.
  file.slice(0, 1 << 20).arrayBuffer().then((head) => {
    if (scan !== s || !s.worker) return;
    s.worker.postMessage({ kind: Msg.scan, name: file.name, size: file.size, slice: kSlice, keep, head,
      reader: channel ? channel.port1 : null }, channel ? [channel.port1, head] : [head]);
  }, (e) => finish(s, { complete: false,
    // As the worker says it of a slice it cannot read.
    failure: e && (e.name === "NotReadableError" || e.name === "NotFoundError")
      ? kChanged : (e && e.message) || "the file could not be read" }));
}

// The share of the file read, and what that says: the recordings found so
// far and, once it can be told, about how long the rest takes; said four
// times a second at most.
function progressed(s, done) {
  $("progress").value = done;
  const now = performance.now();
  if (now - s.told < 250 && done < 1) return;
  s.told = now;
  const spent = (now - s.began) / 1000;
  let left = "";
  if (spent > 1 && done > 0.02 && done < 1) {
    const rest = spent * (1 - done) / done;
    left = ` · about ${rest < 90 ? `${Math.max(1, Math.round(rest))} s` : `${Math.round(rest / 60)} min`} left`;
  }
  say("sofar", `${Math.floor(100 * done)} % read · ${plural(s.found, "recording")} so far${left}`);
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
function focusrow(record, column) {
  rowof(record);
  const control = column >= 0 ? controls(record)[column] : record.play;
  control.focus({ preventScroll: true });
  record.li.scrollIntoView({ block: "nearest" });
  mark(record);
}

// The scan is over (the worker said so, failed, or was stopped): the list
// is complete once the rows still queued are in it.
function finish(s, m) {
  if (scan !== s || !s.worker) return;
  s.worker.terminate();
  s.worker = null;
  if (s.reader) s.reader.terminate();
  setTimeout(() => {
    if (!spare) spare = new Worker(workerUrl);
    if (!sparereader && readerworker) sparereader = new Worker(readerUrl);
  }, 0);
  s.ended = m;
  $("progress").hidden = true;
  $("stop").hidden = true;
  $("sofar").hidden = true;
  if (s.queue.length === 0) complete(s, m);
}

function complete(s, m) {
  if (scan !== s || s.completed) return;
  s.completed = true;
  // The list can be sorted once it holds every recording.
  $("order").disabled = s.rows.length < 2;
  const file = s.file, rows = s.rows;
  const notes = s.events.flatMap((e) => e.said);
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
  // The notes as a count that opens them, open where there is no list.
  say("notecount", plural(notes.length, "warning"));
  $("notesbox").open = rows.length === 0;
  $("notes").hidden = notes.length === 0;
  say("again", rows.length > 0 ? `${file.name} · ${plural(rows.length, "recording")} · ${clock(total)} · Choose another file`
    : `${file.name} · Choose another file`);
  $("results").hidden = rows.length === 0;
  counts();
  document.body.dataset.state = "done";
  goto(location.hash);
}
