// The kinds of message between the page, the worker that scans and the
// one that reads the file for it, in one place for all three.

// Gives: Msg, kChanged

const Msg = Object.freeze({
  scan: "scan",              // page to worker: the file to scan
  checksums: "checksums",    // page to worker: recordings to work out the CRC-32 of; back: those
  slice: "slice",            // to the worker: bytes of the file it asked for
  unreadable: "unreadable",  // to the worker: why those could not be read
  read: "read",              // worker to page (or reader): the bytes it asks for
  progress: "progress",      // worker to page: how much of the file the scan has read
  input: "input",            // worker to page: what the file holds, told by its first bytes
  found: "found",            // worker to page: recordings, their WAV files or headers, their peaks
  event: "event",            // worker to page: any other event of the run
  done: "done",              // worker to page: the scan is over
  failed: "failed",          // worker to page: it could not go on, and why
  checking: "checking",      // worker to page: how far the checksums are
});

// What the page and the worker say of a file changed or gone since it was
// chosen: the browser's own words for it speak of permissions.
const kChanged = "the file changed or went away after it was chosen";

if (typeof module === "object" && module.exports) module.exports = { Msg, kChanged };
