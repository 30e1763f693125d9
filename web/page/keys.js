// The keys and links of the list: the shown row above or below, the one
// Tab stop, the arrows, and links to a recording (#42, #byte=12443).

// Gives: step, settabstop, controls, keeptabstop, goto
// Takes: $, say (start.js); num (words.js); stepin (order.js);
//   drawwave, playing, rowof, scan (list.js); counts (choose.js);
//   closeplayer, mark, play, player, toggle (player.js); focusrow (scan.js); drop (take.js)

// The shown row `by` rows on from `record` (or the first), or null, in
// the order the list is sorted in.
function step(record, by) {
  return stepin(scan ? scan.shown || scan.rows : [], record, by);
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
  if (!li || !li.record) return;
  mark(li.record);
  if (controls(li.record).includes(e.target)) settabstop(e.target);
});

// The list is one stop of the Tab key: the control last in focus there (at
// first the first recording's Play), from which the arrows move, ↑ and ↓
// to the same control of the recording above or below, ← and → between
// the controls of one recording.
function settabstop(control) {
  const s = scan;
  if (s.tabstop === control) return;
  if (s.tabstop) s.tabstop.tabIndex = -1;
  s.tabstop = control;
  if (control) control.tabIndex = 0;
}
const controls = (record) => (record.li ? [record.pick, record.li.children[1], record.play, record.li.lastChild] : []);

// The stop stays on a recording that shows.
function keeptabstop() {
  if (!scan) return;
  const li = scan.tabstop && scan.tabstop.closest("li");
  if (li && li.record && !li.record.hidden && li.isConnected) return;
  const first = step(null, 1);
  settabstop(first ? rowof(first) && first.play : null);
}

// The keys: Space plays or pauses, the arrows move, Escape closes.
document.addEventListener("keydown", (e) => {
  if (!scan || scan.rows.length === 0 || e.altKey || e.ctrlKey || e.metaKey) return;
  const t = e.target;
  if (t.isContentEditable || t.tagName === "TEXTAREA" || t.tagName === "SELECT" ||
      (t.tagName === "INPUT" && (t.type !== "checkbox" || e.key === " "))) return;
  if ((t === player && e.key !== "Escape") || t === drop) return;  // their own keys
  if (e.key === " ") {
    // Space is the list's: on a button elsewhere it does what it does on
    // a button (the player's own control has its keys, above).
    if (t !== document && t !== document.body && t !== document.documentElement && !$("list").contains(t)) return;
    e.preventDefault();
    toggle(scan.current || playing || step(null, 1));
  } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
    const current = scan.current;
    const next = step(current, e.key === "ArrowDown" ? 1 : -1);
    if (!next) return;
    e.preventDefault();
    const was = playing && !player.paused;
    const column = current ? controls(current).indexOf(t) : -1;
    focusrow(next, column);
    if (was) play(next, 0);
  } else if ((e.key === "ArrowLeft" || e.key === "ArrowRight") && scan.current &&
             controls(scan.current).includes(t)) {
    const row = controls(scan.current);
    const to = row[(row.indexOf(t) + (e.key === "ArrowRight" ? 1 : row.length - 1)) % row.length];
    e.preventDefault();
    to.focus();
  } else if (e.key === "Escape" && playing) {
    // Focus in the player that goes stays with the recording it played.
    const row = $("listen").contains(document.activeElement) ? playing : null;
    closeplayer();
    if (row) focusrow(row);
  }
});

// A link to a recording (#42, or #byte=12443 for the one that starts
// there) scrolls to it once the list holds it; once the list is complete
// without it, the page says what the link asked for and what it holds.
function goto(hash, asked = `The link ${hash}`) {
  if (!scan || !hash || hash === scan.went) return;
  const m = /^#(?:(\d+)|byte=(\d+))$/.exec(hash);
  if (!m) return;
  const rows = scan.rows;
  const found = m[1] ? rows[Number(m[1]) - 1] : rows.find((r) => r.offset === Number(m[2]));
  if (!found) {
    if (!scan.completed) return;
    scan.went = hash;
    const none = m[1] ? `there is no recording ${num(Number(m[1]))}` : `no recording starts at byte ${num(Number(m[2]))}`;
    const last = rows[rows.length - 1];
    const holds = rows.length === 0 ? "the list is empty"
      : rows.length === 1 ? `the list holds recording 1, at byte ${num(last.offset)}`
        : `the list holds recordings 1 to ${num(rows.length)}, at bytes ${num(rows[0].offset)} to ${num(last.offset)}`;
    say("nolink", `${asked}: ${none}; ${holds}.`);
    $("nolink").hidden = false;
    // Said where the reader is taken: the link moved them nowhere else.
    $("nolink").scrollIntoView({ block: "nearest" });
    return;
  }
  $("nolink").hidden = true;
  scan.went = hash;
  mark(found);
  found.play.focus({ preventScroll: true });
  land(found);
}

// Scrolls to a recording's row and keeps it in the middle of the window
// while the pages of rows around it are laid out (their heights are
// guessed until then), until it has stayed there for a few frames, or the
// reader scrolls, types or touches. Its page is laid out meanwhile: an
// engine that skips the layout of what is off the screen may not know
// where a row is inside such a page.
let landing = null;
function land(record) {
  if (landing) landing();
  const li = rowof(record), page = record.page;
  page.classList.add("landing");
  let frames = 0, steady = 0, frame = 0;
  const inputs = ["wheel", "touchstart", "keydown", "pointerdown"];
  const stop = () => {
    cancelAnimationFrame(frame);
    for (const kind of inputs) window.removeEventListener(kind, stop, true);
    page.classList.remove("landing");
    if (landing === stop) landing = null;
    // The waveforms drawn while the page was laid out for the landing are
    // drawn again once it is not: WebKit shows those drawn before blank.
    requestAnimationFrame(() => {
      for (const row of page.children) {
        const r = row.record;
        if (r && r.canvas.width > 1) {
          r.canvas.width = 1;
          drawwave(r);
        }
      }
    });
  };
  for (const kind of inputs) window.addEventListener(kind, stop, true);
  landing = stop;
  const look = () => {
    const box = li.getBoundingClientRect();
    const bottom = $("listen").hidden ? innerHeight : Math.min(innerHeight, $("listen").getBoundingClientRect().top);
    if (box.top < 0 || box.bottom > bottom) {
      window.scrollBy(0, box.top - Math.max(0, (bottom - box.height) / 2));
      steady = 0;
    } else {
      steady++;
    }
    if (steady >= 10 || ++frames > 300 || !li.isConnected) stop();
    else frame = requestAnimationFrame(look);
  };
  look();
}
window.addEventListener("hashchange", () => goto(location.hash));

// Find: a recording's number (42), or the byte it starts at (byte 12443),
// typed in and gone to as its link goes there, the link kept in the
// address.
$("find").addEventListener("keydown", (e) => {
  if (e.key !== "Enter" || !scan) return;
  e.preventDefault();
  const typed = $("find").value.trim();
  const m = /^(?:#?(\d+)|(?:byte|#byte=|@)\s*(\d+))$/i.exec(typed.replace(/,/g, ""));
  if (!m) {
    say("nolink", `Find ${typed}: type a recording's number (42) or the byte it starts at (byte 12443).`);
    $("nolink").hidden = false;
    return;
  }
  const hash = m[1] ? `#${Number(m[1])}` : `#byte=${Number(m[2])}`;
  history.replaceState(null, "", hash);
  scan.went = "";
  goto(hash, `Find ${typed}`);
});

// Play all: from the recording the keys are on (the first shown where
// none is), each after the other.
$("playall").addEventListener("click", () => {
  if (!scan) return;
  const from = scan.current && !scan.current.hidden ? scan.current : step(null, 1);
  if (!from) return;
  $("next").checked = true;
  play(from, 0);
});
