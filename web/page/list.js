// The list: a row for each recording, made a page of rows at a time as
// they come near the screen, with its waveform.

// Gives: scan, playing, near, drawwave, rowof, sortlist, pageheight, pages, blobof, urlof, enqueue
// Takes: $ (start.js); duration, num (words.js); address, onuse (files.js); kOrders (order.js);
//   counts, tooshort (choose.js); goto, keeptabstop, settabstop (keys.js); complete (scan.js)

// The scan under way or last made: its file, its workers, its rows, and
// the state of its list (made by start() in scan.js).
let scan = null;
// The recording in the player.
let playing = null;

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
  li.innerHTML = '<input type="checkbox" class="pick" tabindex="-1"><a class="num" tabindex="-1"></a>' +
    '<div class="wave"><canvas width="1" height="1" role="img"></canvas><span class="head"></span></div>' +
    '<span class="info"></span><button type="button" class="play" tabindex="-1">▶ Play</button>' +
    '<a class="save" href="#" tabindex="-1"></a>';
  return li;
})();

// A recording as the list holds it; its row is made when its page of the
// list comes near the screen (or the recording is gone to, played or moved
// to), and shows what the recording's own state says.
function recordof(r, batch, peaks, seq, wavhead) {
  return { ...r, batch, peaks, seq, head: wavhead, url: null, li: null, page: null,
    hidden: tooshort(r), chosen: false };
}

function makerow(record) {
  const r = record;
  const li = template.cloneNode(true);
  const [pick, number, wave, info, play, link] = li.children;
  Object.assign(record, { li, canvas: wave.firstChild, playhead: wave.lastChild, play, pick });
  // Its place in the list as found, which a link to it (#5) names: each
  // resource file of an image or folder numbers its recordings from 1.
  li.id = `r${r.seq + 1}`;
  li.dataset.offset = r.offset;
  li.dataset.samples = r.samples;
  li.style.setProperty("--len", Math.max(r.samples, 1));
  li.record = record;
  li.hidden = r.hidden;
  pick.checked = r.chosen;
  pick.setAttribute("aria-label", `Choose recording ${r.number}`);
  number.href = `#${r.seq + 1}`;
  number.title = "A link to this recording";
  number.setAttribute("aria-label", `Link to recording ${r.number}`);
  number.textContent = num(r.number);
  record.canvas.setAttribute("aria-label", `Waveform of recording ${r.number}: click to play from there`);
  info.textContent = `${duration(r.samples)} · ${num(Math.floor(r.declared / 1024))} KB · byte ${num(r.offset)}`;
  play.setAttribute("aria-label", `Play recording ${r.number}`);
  link.download = r.name;
  link.textContent = r.name;
  onuse(link, () => urlof(record), () => [record]);
  if (!scan.tabstop) settabstop(play);
  if (near) near.observe(li);
  else drawwave(record);
  return li;
}

// The rows of a page of the list, made once (a row made before the list
// was sorted moves into its new page).
function makepage(page) {
  if (page.made) return;
  page.made = true;
  if (pages) pages.unobserve(page);
  page.append(...page.records.map((r) => r.li || makerow(r)));
}

// A recording's row, made with its page's where it is not yet.
function rowof(record) {
  if (!record.page.made) makepage(record.page);
  return record.li;
}

// A page of the list for `records`, its rows not made yet.
function newpage(records) {
  const page = document.createElement("ol");
  page.className = "page";
  page.records = records;
  page.made = false;
  for (const r of records) r.page = page;
  return page;
}

// Sorts the complete list: its pages made anew in the order asked for,
// the first of each resource file's made at once and the rest as they
// come near, the rows already made moved, not made again.
function sortlist(order) {
  const s = scan;
  const by = kOrders[order];
  if (!s || !s.completed || !by) return;
  const list = $("list");
  const parts = [];  // each resource file's heading and recordings
  for (const child of list.children) {
    if (child.tagName !== "OL") parts.push({ heading: child, records: [] });
    else {
      if (parts.length === 0) parts.push({ heading: null, records: [] });
      parts[parts.length - 1].records.push(...child.records);
    }
  }
  if (pages) pages.disconnect();
  const made = [];
  for (const part of parts) {
    if (part.heading) made.push(part.heading);
    part.records.sort(by);
    for (let i = 0; i < part.records.length; i += kPageRows) {
      made.push(newpage(part.records.slice(i, i + kPageRows)));
    }
  }
  list.replaceChildren(...made);
  s.shown = parts.flatMap((p) => p.records);
  for (const page of list.children) {
    if (page.tagName !== "OL") continue;
    pageheight(page);
    if (!pages || page.previousElementSibling === null || page.previousElementSibling.tagName !== "OL") makepage(page);
    else pages.observe(page);
  }
  keeptabstop();
  const r = s.current || playing;
  if (r && !r.hidden) rowof(r).scrollIntoView({ block: "nearest" });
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
  while (s.queued < s.queue.length && (rows.length === 0 || performance.now() < until)) {
    const item = s.queue[s.queued++];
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
      page = newpage([]);
      page.made = !pages || !list.querySelector(".page");
      list.append(page);
      if (!page.made) pages.observe(page);
    }
    record.page = page;
    page.records.push(record);
    if (page.made) page.append(makerow(record));
    touched.add(page);
  }
  if (s.queued === s.queue.length) {
    s.queue = [];
    s.queued = 0;
  } else {
    requestAnimationFrame(fill);
  }
  if (rows.length > 0) {
    s.rows.push(...rows);
    const top = rows.reduce((m, r) => Math.max(m, r.samples), s.longest);
    if (top > s.longest) {
      s.longest = top;
      list.style.setProperty("--longest", s.longest);
    }
    // Every number's column as wide as the largest's, so that a waveform's
    // width is its recording's length alone.
    const digits = num(s.rows.length).length;
    if (digits !== s.digits) {
      s.digits = digits;
      list.style.setProperty("--digits", digits);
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
  if (s.queue.length === 0 && s.ended) complete(s, s.ended);
}

function enqueue(items) {
  if (items.length === 0) return;
  if (scan.queue.length === 0) requestAnimationFrame(fill);
  scan.queue.push(...items);
}
