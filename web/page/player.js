// The player: one recording at a time, its row marked, its playhead drawn.

// Gives: player, mark, play, toggle, closeplayer
// Takes: $ (start.js); duration, kRate (words.js);
//   asbefore, refuseschanged, saygone, stillthere (files.js);
//   playing, rowof, scan, urlof (list.js); controls, step (keys.js); focusrow (scan.js)
// Sets: playing (list.js)

const player = $("player");

// The player stays at the bottom of the window: what is scrolled into view
// (by the keys, a link or the browser's own focus) stops above it.
// When the player grows (its control drawn, a line more), the recording
// the keys are on comes out from under it.
const listen = $("listen");
function padforplayer() {
  document.documentElement.style.scrollPaddingBottom = listen.hidden ? "" : `${listen.offsetHeight}px`;
  const r = scan && (scan.current || playing);
  if (listen.hidden || !r || !r.li) return;
  const row = r.li.getBoundingClientRect(), top = listen.getBoundingClientRect().top;
  if (row.bottom > top && row.top < innerHeight) r.li.scrollIntoView({ block: "nearest" });
}
if (typeof ResizeObserver === "function") new ResizeObserver(padforplayer).observe(listen);

function mark(record) {
  const s = scan;
  if (s.current && s.current.li) s.current.li.classList.remove("current");
  s.current = record;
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
    // Where the engine would play a changed file's new bytes, the player
    // stops once they are found changed.
    if (record.head && !refuseschanged) {
      const s = scan;
      asbefore(s, [record], () => {}).then((same) => {
        if (same || playing !== record) return;
        closeplayer();
        saygone(s);
      });
    }
    record.li.classList.add("playing");
    record.li.setAttribute("aria-current", "true");
    $("playing").textContent = record.name;
    player.setAttribute("aria-label", `Player: recording ${record.number}, ${record.name}`);
    when();
    $("listen").hidden = false;
    padforplayer();
    // The player that came, or the next recording it went on to, does not
    // cover the row.
    record.li.scrollIntoView({ block: "nearest" });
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
  player.setAttribute("aria-label", "Player");
  player.removeAttribute("src");
  player.load();
  $("listen").hidden = true;
  padforplayer();
}

// The playing row's button says what a press does next (the player's own
// control is its other one); its playhead follows the sound.
function shownstate() {
  const paused = player.paused;
  if (!playing) return;
  playing.play.textContent = paused ? "▶ Play" : "❚❚ Pause";
  playing.play.setAttribute("aria-label", `${paused ? "Play" : "Pause"} recording ${playing.number}`);
}
function playhead() {
  if (!playing) return;
  const length = playing.samples / kRate;
  const at = length > 0 ? Math.min(1, player.currentTime / length) : 0;
  playing.playhead.style.transform = `translateX(${(at * playing.canvas.clientWidth).toFixed(1)}px)`;
  when();
  if (!player.paused) requestAnimationFrame(playhead);
}
// Where the player is in the recording, and its length, as the list writes
// lengths: the browser's own control shows whole seconds, 0:00 / 0:00 for
// a recording shorter than one.
function when() {
  if (!playing) return;
  const at = player.ended ? playing.samples : Math.min(playing.samples, Math.round(player.currentTime * kRate));
  const said = `${duration(at)} / ${duration(playing.samples)}`;
  // Called each frame while it plays: the text changes a hundred times a
  // second at most, and is written only then.
  if ($("when").textContent !== said) $("when").textContent = said;
}
player.addEventListener("play", () => { shownstate(); requestAnimationFrame(playhead); });
player.addEventListener("pause", () => { shownstate(); when(); });
player.addEventListener("seeked", playhead);
// A recording that will not play, taken from the chosen file: the file may
// be gone (the browser's own error says nothing of why).
player.addEventListener("error", () => {
  const s = scan;
  if (!s || !playing || !playing.head) return;
  stillthere(s).then((there) => { if (!there) saygone(s); });
});
// The next recording, where "then the next" is ticked; the keys go with
// it where they were in the list (on the same control of its row).
player.addEventListener("ended", () => {
  shownstate();
  when();
  const was = playing;
  const next = $("next").checked && was ? step(was, 1) : null;
  if (!next || next === was) return;
  const at = document.activeElement;
  const inlist = at && $("list").contains(at);
  const column = inlist && at.closest("li") ? controls(at.closest("li").record).indexOf(at) : -1;
  play(next, 0);
  if (inlist) focusrow(next, column);
});
$("close").addEventListener("click", closeplayer);
