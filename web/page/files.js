// What the page hands out of the chosen file: addresses made when used,
// and the check that the file is still as the scan saw it.

// Gives: address, onuse, stillthere, refuseschanged, asbefore, saygone
// Takes: $, say, webkitfamily, workerUrl (start.js); Msg (messages.js); playing, scan (list.js);
//   checkinglabel (choose.js); closeplayer (player.js); readfor, spare (scan.js)
// Sets: spare (scan.js)

// An address for a Blob of the scan's list, given back when the list goes.
function address(blob) {
  const url = URL.createObjectURL(blob);
  scan.urls.push(url);
  return url;
}

// A link whose address is made when it is about to be used (taken into
// focus, pressed or clicked), from what `make` gives then: a list of
// thousands of recordings makes none up front.
// Where what it saves is taken from the chosen file (the recordings
// `taken()` gives, where any is), the file is first seen to be as it was:
// Chromium and WebKit refuse to read one moved, changed or deleted since
// (and the download would fail without a word), so a byte of it is read;
// Firefox reads its new bytes, so no address is handed out before the
// recordings' bytes there are checked against the scan's checksums.
function onuse(link, make, taken) {
  let gone = false;
  let checking = null, checkedat = -Infinity, passing = false;
  const made = () => {
    if (link.dataset.made !== "1") {
      link.dataset.made = "1";
      link.href = make();
    }
  };
  const ready = () => {
    const s = scan;
    const records = taken && s ? taken().filter((r) => r.head) : [];
    if (records.length === 0) return made();
    if (refuseschanged) {
      made();
      stillthere(s).then((there) => {
        gone = !there;
        if (gone) saygone(s);
      });
      return;
    }
    // One check for the focus, press and click of one use.
    if (checking || performance.now() - checkedat < 300) return;
    link.href = "#";
    link.dataset.made = "";
    // A zip link says how far the check is; a recording's keeps its name.
    const label = link.classList.contains("button") ? link.textContent : null;
    checking = asbefore(s, records, (done) => { if (label !== null) checkinglabel(link, done); })
      .then((same) => {
        checking = null;
        gone = !same;
        if (label !== null) link.textContent = label;
        if (gone) return saygone(s);
        checkedat = performance.now();
        made();
      });
  };
  link.onfocus = ready;
  link.onpointerdown = ready;
  link.onclick = (e) => {
    if (passing) return;
    if (gone) e.preventDefault();
    ready();
    if (!checking) return;
    // The download goes once the bytes are found as they were.
    e.preventDefault();
    checking.then(() => {
      if (gone) return;
      passing = true;
      link.click();
      passing = false;
    });
  };
}

// Whether the chosen file of the scan `s` (each of a folder's) can still
// be read.
function stillthere(s) {
  return Promise.all(s.files.map((f) => f.slice(0, 1).arrayBuffer())).then(() => true, () => false);
}

// Whether the engine refuses to read a file changed since it was chosen
// (Chromium's and WebKit's do), rather than read its new bytes.
const refuseschanged = webkitfamily;

// Whether the samples of `records` in the chosen file of the scan `s` are
// still those the scan saw: their WAV files' CRC-32 as a worker works it out
// from the file now, against the scan's. `progress` is told the part done.
function asbefore(s, records, progress) {
  const items = [];
  for (const r of records) {
    const last = items[items.length - 1];
    const recording = { head: r.head, from: r.from, to: r.to };
    if (last && last.blob === r.batch) last.recordings.push(recording);
    else items.push({ blob: r.batch, recordings: [recording] });
  }
  const worker = spare || new Worker(workerUrl);
  spare = null;
  setTimeout(() => { if (!spare) spare = new Worker(workerUrl); }, 0);
  s.checkers.add(worker);
  return new Promise((resolve) => {
    const ended = (same) => {
      worker.terminate();
      s.checkers.delete(worker);
      resolve(same);
    };
    worker.onerror = () => ended(false);
    worker.onmessage = (e) => {
      const m = e.data;
      if (m.kind === Msg.read) readfor(worker, items[m.item].blob, m, () => s.checkers.has(worker));
      else if (m.kind === Msg.checking) progress(m.total ? m.done / m.total : 1);
      else if (m.kind === Msg.checksums) ended(m.crcs.length === records.length && records.every((r, i) => r.crc === m.crcs[i]));
      else if (m.kind === Msg.failed) ended(false);
    };
    worker.postMessage({ kind: Msg.checksums, items });
  });
}

// The chosen file can no longer be read: said at the top and in the
// window, wherever the reader is in the list (a click puts it away), and
// the player, which would play nothing more of it, is closed.
function saygone(s) {
  if (scan !== s) return;
  const said = `${s.file.name} can no longer be read: it was moved, changed or deleted; choose it again`;
  say("what", said);
  say("gone", said);
  $("gone").hidden = false;
  if (playing) closeplayer();
}
$("gone").addEventListener("click", () => { $("gone").hidden = true; });
