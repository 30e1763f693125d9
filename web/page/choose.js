// Choosing recordings, the filter by length, and the zip links.

// Gives: tooshort, counts, withdraw, checkinglabel
// Takes: $, say (start.js); kRate, num, plural (words.js); zip, zipfits (zip.js);
//   address, onuse (files.js); blobof, pageheight, scan, sortlist (list.js); keeptabstop (keys.js)

let minimum = 0;
// Whether a recording is hidden by it: one of exactly that length is not longer.
const tooshort = (r) => minimum > 0 && r.samples / kRate <= minimum;

// The zip links: all the recordings listed; those the filter shows, while
// it hides any; those chosen that show. Each says what it holds, and works
// once the list is complete (the chosen one at once): every recording comes
// with its checksum from the scan.
const zips = [
  { id: "all", records: (rows) => rows, text: () => "Download all as a zip file", name: (s) => `${s.base}.zip`,
    whole: true },
  { id: "shownzip", records: (rows) => rows.filter((r) => !r.hidden),
    text: (n) => `Download the ${plural(n, "shown recording")} as a zip file`,
    name: (s, n) => `${s.base} (${num(n)} shown).zip`, whole: true, filtered: true },
  { id: "chosen", records: (rows) => rows.filter((r) => r.chosen && !r.hidden),
    text: (n) => `Download the ${plural(n, "chosen recording")} as a zip file`,
    name: (s, n) => `${s.base} (${num(n)}).zip`, whole: false },
];

// How many rows show and how many are chosen, and the zip links for them.
function counts() {
  if (!scan) return;
  const s = scan, rows = s.rows;
  const shown = minimum > 0 ? rows.filter((r) => !r.hidden).length : rows.length;
  const hiddenchosen = minimum > 0 ? rows.filter((r) => r.chosen && r.hidden).length : 0;
  say("shown", minimum > 0 ? `${num(shown)} of ${num(rows.length)} shown` +
    (hiddenchosen > 0 ? `; ${plural(hiddenchosen, "chosen recording")} hidden, not in the zip of the chosen` : "") : "");
  const chooser = $("chooseall");
  chooser.hidden = rows.length === 0;
  const all = shown > 0 && rows.every((r) => r.hidden || r.chosen);
  chooser.textContent = all ? "Choose none" : minimum > 0 ? "Choose all shown" : "Choose all";
  chooser.setAttribute("aria-pressed", all ? "true" : "false");
  for (const z of zips) {
    const link = $(z.id);
    const records = z.records(rows);
    link.hidden = z.filtered ? minimum === 0 || !s.completed || rows.length === 0 : !z.whole && records.length === 0;
    if (link.hidden || (z.whole && !s.completed)) continue;
    const key = records.length === 0 ? "" : `${records.length} ${records[0].number} ${records[records.length - 1].number}`;
    if (link.dataset.holds === key && !link.classList.contains("waiting")) continue;
    link.dataset.holds = key;
    const fits = zipfits(records);
    link.textContent = fits ? z.text(records.length)
      : `${z.text(records.length).replace(/ as a zip file$/, "")}: too large for one zip file (over 4 GiB, or over 65,535 recordings); choose fewer`;
    link.download = z.name(s, records.length);
    // A new choice makes a new zip, when it is asked for.
    ziplink(link, () => address(zip(records.map(zipentry))), () => records, fits && records.length > 0);
  }
}

// What the zip writer takes of a recording.
const zipentry = (r) => ({ name: r.name, size: r.size, crc: r.crc, blob: blobof(r) });

// A zip link: made when it is used (`ready`); until then it does nothing.
function ziplink(link, make, taken, ready) {
  link.dataset.made = "";
  link.href = "#";
  link.classList.toggle("waiting", !ready);
  if (ready) {
    link.removeAttribute("aria-disabled");
    onuse(link, make, taken);
  } else {
    link.setAttribute("aria-disabled", "true");
    link.onfocus = link.onpointerdown = null;
    link.onclick = (e) => e.preventDefault();
  }
}

// The zip links of a list that goes: they hand out nothing of it, and say
// that the next list's zip is ready once its file is read.
function withdraw() {
  for (const z of zips) {
    const link = $(z.id);
    ziplink(link, null, null, false);
    link.download = "";
    link.dataset.holds = "";
    link.classList.add("waiting");
  }
  $("all").textContent = "Download all: ready when the file is read";
}

// A zip link while the recordings it takes from the file are checked.
function checkinglabel(link, done) {
  link.textContent = `Checking the recordings in the file … ${Math.floor(100 * done)} %`;
}

$("longer").addEventListener("input", () => {
  const v = parseFloat($("longer").value);
  minimum = Number.isFinite(v) && v > 0 ? v : 0;
  if (!scan) return;
  for (const r of scan.rows) {
    r.hidden = tooshort(r);
    if (r.li) r.li.hidden = r.hidden;
  }
  for (const page of $("list").querySelectorAll(".page")) pageheight(page);
  counts();
  keeptabstop();
});

$("order").addEventListener("change", () => sortlist($("order").value));

// Chooses every recording shown, or none where all are chosen.
$("chooseall").addEventListener("click", () => {
  if (!scan) return;
  const rows = scan.rows;
  const all = rows.some((r) => !r.hidden) && rows.every((r) => r.hidden || r.chosen);
  for (const r of rows) {
    if (r.hidden) continue;
    r.chosen = !all;
    if (r.pick) r.pick.checked = r.chosen;
  }
  counts();
});
