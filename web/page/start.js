// The page: takes a resource file (dropped or chosen), reads it for the
// worker that scans it, and lists every recording as the worker reports it,
// with its waveform, a player and its WAV file; a zip holds all of them, or
// the chosen ones. Its parts follow this one (assemble.py joins them in
// one script): words.js, zip.js, files.js, order.js, list.js, choose.js, player.js,
// keys.js, scan.js and take.js.

// Gives: $, webkitfamily, workerUrl, say

const $ = (id) => document.getElementById(id);

// Chromium and WebKit (both say AppleWebKit): they refuse to read a file
// changed after it was chosen, and a worker of theirs reads one as fast as
// the page (WebKit refuses a worker a file opened from disk: the page reads
// then). Firefox reads a changed file's new bytes, and reads for a worker
// three times as slowly as for the page.
const webkitfamily = /\bAppleWebKit\//.test(navigator.userAgent);
const workerUrl = URL.createObjectURL(
  new Blob([$("worker-source").textContent], { type: "text/javascript" }));

// Puts `text` in the element `id`.
function say(id, text) { $(id).textContent = text; }
