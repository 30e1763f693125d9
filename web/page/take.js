// Taking files: chosen with the button, or dropped on the zone or the page.

$("pick").addEventListener("change", () => startfirst($("pick").files));
// A folder chosen (the disc's, CDROM, DATA): the language resource files in
// it and its folders, in the order of their paths.
$("choosefolder").addEventListener("click", () => $("pickfolder").click());
$("pickfolder").addEventListener("change", () => {
  const all = Array.from($("pickfolder").files);
  const path = (f) => f.webkitRelativePath || f.name;
  const files = all.filter((f) => resourcename(f.name)).sort((a, b) => (path(a) < path(b) ? -1 : path(a) > path(b) ? 1 : 0));
  const folder = all.length > 0 ? path(all[0]).split("/")[0] : "the folder";
  $("pickfolder").value = "";
  if (files.length > 0) startfirst(files);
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

// The language resource files in the folder `entry` and the folders in it,
// in the order of their paths, as the console tool finds them in a folder.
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
  found.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  return Promise.all(found.map(([, e]) => new Promise((resolve, reject) => e.file(resolve, reject))));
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
  Promise.all(taken.map((t) => (t && t.isDirectory ? resourcesin(t) : [t]))).then((lists) => {
    const files = lists.flat().filter(Boolean);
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
