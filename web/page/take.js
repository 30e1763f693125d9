// Taking files: chosen with the button, or dropped on the zone or the page.

// Gives: drop
// Takes: $, say (start.js); scan (list.js); clear, skipped, start, startfirst (scan.js)
// Sets: scan (list.js); skipped (scan.js)

$("pick").addEventListener("change", () => startfirst($("pick").files));
// A folder chosen (the disc's, CDROM, DATA): the language resource files in
// it and its folders, in the order of their paths.
$("choosefolder").addEventListener("click", () => $("pickfolder").click());
$("pickfolder").addEventListener("change", () => {
  const all = Array.from($("pickfolder").files);
  // Each file's path in the folder chosen, which its own name begins.
  const path = (f) => (f.webkitRelativePath || f.name).split("/").slice(1).join("/") || f.name;
  const found = all.filter((f) => resourcename(f.name)).map((f) => [path(f), f]).sort(bypath);
  const folder = all.length > 0 ? (all[0].webkitRelativePath || "").split("/")[0] || "the folder" : "the folder";
  $("pickfolder").value = "";
  if (found.length > 0) startfolder(folder, found);
  else nonein([folder]);
});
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
// A language resource file's name, in any case: XXXalog.res or XXXbark.res.
const resourcename = (name) => /^[a-z]{3}(alog|bark)\.res$/i.test(name);

const bypath = (a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);

// A folder's language resource files, each with its path in it, in the
// order of their paths: read whole, as the console tool reads a folder,
// one list under each file's name.
function startfolder(name, found) {
  skipped = [];
  const files = found.map(([, f]) => f);
  start({ name, size: files.reduce((n, f) => n + f.size, 0) }, { files, paths: found.map(([p]) => p) });
}

// The language resource files in the folder `entry` and the folders in it,
// each with its path there, in the order of their paths, as the console
// tool finds them in a folder.
async function resourcesin(entry) {
  const found = [];
  const walk = async (folder, path) => {
    const reader = folder.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const e of batch) {
        if (e.isDirectory) await walk(e, `${path}${e.name}/`);
        else if (e.isFile && resourcename(e.name)) found.push([`${path}${e.name}`, e]);
      }
    }
  };
  await walk(entry, "");
  found.sort(bypath);
  return Promise.all(found.map(([path, e]) => new Promise((resolve, reject) => e.file((f) => resolve([path, f]), reject))));
}

// What is dropped: its files, and in place of a folder (the disc's, CDROM,
// DATA) the language resource files in it. The entries are taken while the
// drop lasts; their folders are read after.
function dropped(transfer) {
  const items = Array.from(transfer.items || []).filter((i) => i.kind === "file");
  const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
  if (!entries.some((e) => e && e.isDirectory)) {
    startfirst(transfer.files);
    return;
  }
  const taken = items.map((i, n) => (entries[n] && entries[n].isDirectory ? entries[n] : i.getAsFile()));
  Promise.all(taken.map((t) => (t && t.isDirectory ? resourcesin(t) : [["", t]]))).then((lists) => {
    // One folder alone is read whole; else the first file, the others named.
    if (taken.length === 1 && lists[0].length > 0) {
      startfolder(taken[0].name, lists[0]);
      return;
    }
    const files = lists.flat().map(([, f]) => f).filter(Boolean);
    if (files.length > 0) {
      startfirst(files);
      return;
    }
    nonein(taken.filter((t) => t && t.isDirectory).map((t) => t.name));
  }, () => say("what", "The folder dropped could not be read: drop the files in it instead."));
}

// Says that the folders `names` hold no language resource file.
function nonein(names) {
  clear();
  scan = null;
  $("status").hidden = false;
  $("progress").hidden = true;
  $("stop").hidden = true;
  $("sofar").hidden = true;
  say("what", `No language resource file (XXXalog.res or XXXbark.res) is in ${names.join(", ")}.`);
  document.body.dataset.state = "done";
}

// A file dropped on the zone is taken there, and goes no further: the
// window would start the scan a second time.
drop.addEventListener("drop", (e) => { e.preventDefault(); e.stopPropagation(); dropped(e.dataTransfer); });
// A file dropped anywhere else on the page is taken too, not opened by the browser.
window.addEventListener("dragover", (e) => e.preventDefault());
window.addEventListener("drop", (e) => { e.preventDefault(); dropped(e.dataTransfer); });
