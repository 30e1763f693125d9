// Taking files: chosen with the button, or dropped on the zone or the page.

$("pick").addEventListener("change", () => startfirst($("pick").files));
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
// A file dropped on the zone is taken there, and goes no further: the
// window would start the scan a second time.
drop.addEventListener("drop", (e) => { e.preventDefault(); e.stopPropagation(); startfirst(e.dataTransfer.files); });
// A file dropped anywhere else on the page is taken too, not opened by the browser.
window.addEventListener("dragover", (e) => e.preventDefault());
window.addEventListener("drop", (e) => { e.preventDefault(); startfirst(e.dataTransfer.files); });
