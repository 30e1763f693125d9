"""Opens the built web page from disk in Chromium, Firefox ESR and WebKitGTK
and checks it against the console tool: for each input of one table, the
list, the warnings, every WAV file and the zip; a disc image, one list for
each resource file in it; a failing worker; that the page may reach no
network. In Chromium also what needs one engine only:
the same file chosen twice, drops, a file changed after it was chosen, a
long list filling in during its scan (with its longest main-thread task
printed), the player and its keys, choosing, filtering, links to a
recording and stopping a scan. Takes the README's screenshots.

usage: webpage.py PAGE KV1SNDX MKSAMPLE SCREENSHOT [ENGINE ...]
ENGINE: chromium, firefox, webkit (default: all three; one that is not
installed fails the test). SCREENSHOT is the wide view (Chromium); the
narrow one (a 390-pixel phone, in Chromium) goes beside it as NAME-narrow.png.
"""
import base64
import datetime
import gzip
import http.server
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browsers  # noqa: E402

STATE = "return document.body.dataset.state"
ROWS = "return Array.from(document.querySelectorAll('#list li'), (li) => li.hidden ? null : li.id).filter(Boolean)"


def chunk(samples):
    """A movie chunk as the resource files hold one: its header, then the samples."""
    head = bytearray(b"MOVI" + b"\x2a" * 1026)
    head[12:16] = struct.pack("<I", len(samples) + 1)
    head[1028:1030] = struct.pack("<H", 1030)
    return bytes(head) + samples


def pixels(path):
    """The pixels of a PNG screenshot (8 bits a channel, RGB or RGBA, not
    interlaced): its width, height and rows of bytes, and bytes a pixel."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                raise browsers.Failed(f"a screenshot of a kind not read here: {depth} bits, colour {colour}")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    bpp = 4 if colour == 6 else 3
    raw, stride, rows, prior = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prior[i], prior[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prior = line
    return width, height, rows, bpp


def choose(page, path, seconds=120):
    """Gives the page a file through its file button and waits for the scan to end."""
    page.run("document.body.dataset.state = ''")
    page.choose("#pick", path)
    if page.wait(STATE + " === 'done'", seconds) is not True:
        raise browsers.Failed(f"the scan of {os.path.basename(path)} did not end")


def fetched(page, url):
    """The bytes behind a blob address of the page."""
    data = page.run_async(
        """const done = arguments[arguments.length - 1];
        fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {
          let s = ""; const u = new Uint8Array(b);
          for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode(...u.subarray(i, i + 0x8000));
          done(btoa(s));
        }, (e) => done("!" + e));""", url)
    if data.startswith("!"):
        raise browsers.Failed(f"{url} could not be fetched: {data[1:]}")
    return base64.b64decode(data)


def used(page, css):
    """The address of a link the page makes when it is about to be used (a
    zip link once its list is complete)."""
    if page.wait("return !document.querySelector(arguments[0]).hasAttribute('aria-disabled')", 60, css) is not True:
        raise browsers.Failed(f"{css} is never ready")
    page.run("document.querySelector(arguments[0]).dispatchEvent(new Event('focus'))", css)
    # Where the page first checks the file's bytes, the address comes after.
    url = page.wait("const h = document.querySelector(arguments[0]).href; return h.startsWith('blob:') && h ||"
                    " document.getElementById('what').textContent.includes('can no longer be read') && 'gone'", 30, css)
    if not url or url == "gone":
        raise browsers.Failed(f"{css} hands out no address" + (": the file is gone" if url else ""))
    return url


class Check:
    def __init__(self, engine):
        self.engine, self.problems = engine, []

    def __call__(self, ok, what):
        if not ok:
            self.problems.append(f"{self.engine}: {what}")
        return ok


def toolrun(tool, work, path):
    """What the console tool lists and writes for `path`, in a folder of its own."""
    name = os.path.basename(path)
    out = tempfile.mkdtemp(prefix="tool-", dir=work)
    shutil.copy(path, out)
    ran = subprocess.run([tool, name], cwd=out, capture_output=True, text=True)
    listed = subprocess.run([tool, "--list", name], cwd=out, capture_output=True, text=True).stdout
    rows = [line.split(None, 4) for line in listed.splitlines()[1:-1]]
    return out, rows, ran.stderr.splitlines()


def clock(samples):
    s = round(samples / 22050)
    return f"{s // 3600}:{s // 60 % 60:02}:{s % 60:02}" if s >= 3600 else f"{s // 60}:{s % 60:02}"


def against_tool(page, check, tool, work, path, headline):
    """The page's list, warnings, files and zip for `path` against the tool's."""
    name = os.path.basename(path)
    out, rows, warnings = toolrun(tool, work, path)
    choose(page, path)
    if headline is None:
        total = sum(int(r[2]) for r in rows)
        headline = f"{name}: {len(rows)} recording{'s' * (len(rows) != 1)}, {clock(total)} in all."
    said = page.run("return document.getElementById('what').textContent")
    check(said == headline, f"{name}: the page says {said!r}, not {headline!r}")
    listed = page.run("""return Array.from(document.querySelectorAll('#list li'), (li) =>
        [li.querySelector('.num').textContent, li.dataset.offset, li.dataset.samples,
         li.querySelector('a.save').getAttribute('download')])""")
    want = [[f"{int(r[0]):,}", r[1], r[2], r[4]] for r in rows]
    check(listed == want, f"{name}: the page lists {listed}, the tool {want}")
    notes = page.run("return Array.from(document.querySelectorAll('#warnings li'), (li) => li.textContent)")
    check(len(notes) == len(warnings), f"{name}: warnings {notes}; the tool gave {warnings}")
    for i, r in enumerate(rows):
        with open(os.path.join(out, r[4]), "rb") as f:
            check(fetched(page, used(page, f"#r{i + 1} a.save")) == f.read(), f"{r[4]} differs from the tool's")
    if not rows:
        return
    everything = fetched(page, used(page, "#all"))
    with zipfile.ZipFile(io.BytesIO(everything)) as z:
        check(z.testzip() is None and z.namelist() == [r[4] for r in rows], f"the zip of {name} holds {z.namelist()}")
        for r in rows:
            with open(os.path.join(out, r[4]), "rb") as f:
                check(r[4] not in z.namelist() or z.read(r[4]) == f.read(), f"{r[4]} in the zip differs")
        # Entries dated today, made on Unix, their names UTF-8, as unzip shows them.
        for info in z.infolist():
            dated = datetime.date(*info.date_time[:3]) if info.date_time[1] > 0 else None
            check(dated is not None and abs((dated - datetime.date.today()).days) <= 1
                  and info.create_system == 3 and info.flag_bits & 0x800,
                  f"zip entry {info.filename}: date {info.date_time}, system {info.create_system}, "
                  f"flags {info.flag_bits:#x}")
    if shutil.which("unzip"):
        saved = os.path.join(work, "saved.zip")
        with open(saved, "wb") as f:
            f.write(everything)
        names = subprocess.run(["unzip", "-Z1", saved], capture_output=True).stdout.decode("utf-8", "replace")
        check(names.split("\n")[:-1] == [r[4] for r in rows], f"unzip shows the names as {names!r}")


def discimage(page, check, tool, work, mksample):
    """A disc image: one list for each resource file in it, as the tool lists and writes them."""
    tree = os.path.join(work, "disc", "CDROM", "DATA")
    os.makedirs(tree, exist_ok=True)
    subprocess.run([mksample, os.path.join(tree, "CITALOG.RES")], check=True)
    subprocess.run([mksample, "--faults", os.path.join(tree, "GERBARK.RES")], check=True)
    iso = os.path.join(work, "game.iso")
    if not os.path.exists(iso):
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-o", iso, os.path.join(work, "disc")],
                       check=True, capture_output=True)
    out = tempfile.mkdtemp(prefix="tool-", dir=work)
    shutil.copy(iso, out)
    ran = subprocess.run([tool, "game.iso"], cwd=out, capture_output=True, text=True)
    listed = subprocess.run([tool, "--list", "game.iso"], cwd=out, capture_output=True, text=True).stdout
    want, rows = [], []
    for line in listed.splitlines():
        words = line.split(None, 4)
        if line.startswith("game.iso:") and not line.endswith("seconds"):
            want.append(line)
        elif words and words[0].isdigit():
            want.append(os.path.basename(words[4]))
            rows.append(words)
    choose(page, iso)
    got = page.run("""return Array.from(document.querySelectorAll('#list h3, #list li'), (e) =>
        e.tagName === 'H3' ? e.textContent : e.querySelector('a.save').getAttribute('download'))""")
    check(got == want, f"game.iso lists {got}, the tool {want}")
    notes = page.run("return document.querySelectorAll('#warnings li').length")
    check(notes == len(ran.stderr.splitlines()), f"game.iso: {notes} warnings; the tool gave {ran.stderr!r}")
    # Each names the resource file in the image it comes from, as the tool's do.
    said = page.run("return Array.from(document.querySelectorAll('#warnings li'), (e) => e.textContent)")
    named = [line.split(": ", 2)[1] for line in ran.stderr.splitlines()]
    check([s.split(": ", 1)[0] for s in said] == named, f"game.iso's warnings say {said}; the tool names {named}")
    for i, r in enumerate(rows):
        with open(os.path.join(out, r[4]), "rb") as f:
            check(fetched(page, used_nth(page, i)) == f.read(), f"game.iso: {r[4]} differs from the tool's")
    # What a file is, is told by what it holds, as the tool tells it: the
    # same image under a name no image has, and a resource file named as one.
    renamed = os.path.join(work, "disc.dat")
    shutil.copy(iso, renamed)
    choose(page, renamed)
    got = page.run("""return Array.from(document.querySelectorAll('#list h3'), (e) => e.textContent)""")
    heads = [w.replace("game.iso:", "disc.dat:", 1) for w in want if w.startswith("game.iso:")]
    check(got == heads, f"disc.dat lists {got}, the tool {heads}")
    # What an unpacked stream holds is told by its content too: the image
    # behind a header of zeros, gzipped; and names beyond ASCII in a 7z.
    nrg = os.path.join(work, "game.nrg.gz")
    with open(iso, "rb") as f, gzip.open(nrg, "wb") as g:
        g.write(bytes(300 * 1024) + f.read())
    french = os.path.join(work, "fr", "Donn\u00e9es")
    os.makedirs(french, exist_ok=True)
    shutil.copy(os.path.join(tree, "GERBARK.RES"), french)
    subprocess.run(["bsdtar", "--format", "7zip", "-cf", os.path.join(work, "fr.7z"), "Donn\u00e9es"],
                   cwd=os.path.dirname(french), check=True)
    for path in (nrg, os.path.join(work, "fr.7z")):
        leaf = os.path.basename(path)
        lines = subprocess.run([tool, "--list", leaf], cwd=work, capture_output=True, text=True).stdout
        heads = [line for line in lines.splitlines() if line.startswith(leaf + ":") and not line.endswith("seconds")]
        choose(page, path)
        got = page.run("""return Array.from(document.querySelectorAll('#list h3'), (e) => e.textContent)""")
        check(heads and got == heads, f"{leaf} lists {got}, the tool {heads}")
    named = os.path.join(work, "citalog.bin")
    shutil.copy(os.path.join(tree, "CITALOG.RES"), named)
    choose(page, named)
    count = page.run("return document.querySelectorAll('#list li').length")
    check(count == 4, f"citalog.bin, a resource file, lists {count} recordings")
    sheet = os.path.join(work, "sheet.txt")
    with open(sheet, "w") as f:
        f.write('FILE "game.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n')
    choose(page, sheet)
    said = page.run("return document.getElementById('what').textContent")
    check(said == "sheet.txt is a CUE sheet, which only names the disc's image: drop or choose the image "
          "itself (the .bin file beside it).", f"a CUE sheet is answered with {said!r}")


def changedafter(page, check, work, sample):
    """A file changed after its list was made: a recording's download is the
    recording as listed, or fails (where the page takes it from the file);
    never the changed bytes."""
    path = os.path.join(work, "changing.res")
    shutil.copy(sample, path)
    choose(page, path)
    want = fetched(page, used(page, "#r2 a.save"))
    time.sleep(1.1)  # a modification time of its own
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        f.seek(0)
        f.write(bytes(b ^ 0x55 for b in data))
    try:
        got = fetched(page, used(page, "#r2 a.save"))
    except browsers.Failed:
        got = None
    check(got in (want, None), "a recording of a file changed after its list was made gave the changed bytes")


def stalezip(page, check, work, sample):
    """From the moment a file is chosen, no zip link hands out the list before it."""
    big = os.path.join(work, "big.res")
    if not os.path.exists(big):
        with open(big, "wb") as f:
            f.write(chunk(bytes(range(256)) * 64) * 4096)  # 64 MiB of recordings
    # What the zip link is when the first rows of a scan show.
    watch = """window.linkwhile = null;
        new MutationObserver((records, observer) => {
          if (document.body.dataset.state !== "scanning" || !document.querySelector("#list li")) return;
          const a = document.getElementById("all");
          window.linkwhile = [a.getAttribute("aria-disabled"), a.getAttribute("href"), a.download, a.textContent];
          observer.disconnect();
        }).observe(document.getElementById("list"), { childList: true, subtree: true });"""
    page.open(page.run("return location.href"))
    for path, before in ((big, "a fresh page"), (sample, None), (big, "another file listed")):
        page.run(watch)
        choose(page, path)
        seen = page.run("return window.linkwhile")
        check(before is None or (seen is not None and seen[0] == "true" and seen[1] == "#" and
                                 seen[2] == "" and seen[3] == "Download all: ready when the file is read"),
              f"after {before}, the zip link during the scan of {os.path.basename(path)} is {seen}")
        ready = page.wait("return document.getElementById('all').textContent === 'Download all as a zip file'", 60)
        check(ready, f"the zip of {os.path.basename(path)} is never ready")


AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "axe", "node_modules", "axe-core",
                   "axe.min.js")


def longscan(work):
    """A file whose scan lasts a while in every engine: one recording, then
    4 GiB of zeros (a sparse file, which costs the disk nothing)."""
    path = os.path.join(work, "long.res")
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(chunk(bytes(range(256)) * 16))
            f.truncate(4 << 30)
    return path


def longestrecording(page, check, tool, work):
    """The longest recording a chunk can hold in memory's terms, 2^31 - 1
    samples (over 27 hours, a sparse file): listed as the tool lists it."""
    path = os.path.join(work, "longest.res")
    samples = (1 << 31) - 1
    with open(path, "wb") as f:
        f.write(chunk(b"\x80" * 4096))
        f.seek(f.tell() - 4096 - 1030 + 12)
        f.write(struct.pack("<I", samples + 1))
        f.truncate(1030 + samples)
    listed = subprocess.run([tool, "--list", path], capture_output=True, text=True).stdout.splitlines()
    choose(page, path, seconds=300)
    said = page.run("return [document.getElementById('what').textContent,"
                    "Array.from(document.querySelectorAll('#warnings li'), (li) => li.textContent),"
                    "Array.from(document.querySelectorAll('#list li'), (li) => li.dataset.samples)]")
    want = [f"longest.res: 1 recording, {clock(samples)} in all.", [], [str(samples)]]
    check(len(listed) == 3 and listed[1].split()[2] == str(samples) and said == want,
          f"a recording of {samples:,} samples ({listed[1:2]} in the tool's list) gives {said}")
    os.remove(path)


def axeclean(page, check, state):
    """axe-core finds nothing critical or serious in the page as it is now
    (where axe-core is installed: main() says where it is not)."""
    if not os.path.exists(AXE):
        return
    with open(AXE, encoding="utf-8") as f:
        axe = f.read()
    page.run(axe + """; window.axefound = null;
        axe.run(document).then((r) => { window.axefound = r.violations
          .filter((v) => v.impact === "critical" || v.impact === "serious")
          .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target).join(", ")}`); },
          (e) => { window.axefound = [`axe failed: ${e}`]; });""")
    # An object, which is true even where axe-core found nothing.
    done = page.wait("return window.axefound && { found: window.axefound }", 60)
    found = done["found"] if done else "axe-core did not finish in 60 s"
    check(found == [], f"axe-core in the {state} page: {found}")


def accessible(page, check, work, sample):
    """axe-core finds nothing critical or serious in the page as it is
    empty, scanning, listed and playing."""
    big = longscan(work)

    def violations(state):
        axeclean(page, check, state)

    page.open(page.run("return location.href"))
    violations("empty")
    page.run("document.body.dataset.state = ''")
    page.choose("#pick", big)
    page.wait("return document.querySelector('#list li')", 60)
    violations("scanning")
    page.run("document.getElementById('stop').click()")
    page.wait(STATE + " === 'done'", 120)
    choose(page, sample)
    violations("listed")
    # Recordings of half a minute, which go on playing while they are looked at.
    slow = os.path.join(work, "slow.res")
    with open(slow, "wb") as f:
        f.write(chunk(bytes(range(96, 160)) * 10000) * 2)
    choose(page, slow)
    page.run("document.querySelector('#r2 button.play').click()")
    page.wait("return !document.getElementById('player').paused", 10)
    violations("playing")
    # The keys still act while the player's own control has the focus:
    # Escape closes the player, and the focus stays with its recording.
    # (Played again and held, however fast the engine plays without a sound card.)
    page.run("document.querySelector('#r2 button.play').click()")
    page.wait("return !document.getElementById('player').paused", 10)
    page.run("const p = document.getElementById('player'); p.pause(); p.focus(); "
             "p.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))")
    was = "r2"
    gone = page.wait("return document.getElementById('listen').hidden", 5)
    at = page.run("return document.activeElement && document.activeElement.closest('li') "
                  "&& document.activeElement.closest('li').id")
    check(gone and at == was, f"Escape in the player's control while {was} plays: closed {gone}, "
          f"the focus is on {at}")
    said = page.run("return document.getElementById('longer').labels[0].textContent.trim()")
    check(said == "Longer than  seconds" or said == "Longer than seconds",
          f"the filter's label reads {said!r}")


def stopped(page, check, work):
    """Stop during a scan leaves the keyboard on what was found, not on the page's body."""
    page.run("document.body.dataset.state = ''")
    page.choose("#pick", longscan(work))
    page.wait("return document.querySelector('#list li') && !document.getElementById('stop').hidden", 60)
    page.run("document.getElementById('stop').focus(); document.getElementById('stop').click()")
    page.wait(STATE + " === 'done'", 60)
    at = page.run("const a = document.activeElement; return a === document.body ? 'body' : "
                  "(a.closest('li') ? a.closest('li').id : a.id)")
    check(at not in ("body", "", None), f"after Stop the focus is on {at}")


def progressline(page, check, work):
    """While a file is read the page says how much of it, the recordings
    found so far and, after a moment, how long the rest may take; the zip
    link says when it will be ready, and the line goes with the scan."""
    page.run("document.body.dataset.state = ''")
    page.choose("#pick", longscan(work))
    told = page.wait("""const t = document.getElementById('sofar').textContent;
        return /^\\d+ % read · 1 recording so far · about \\d+ (s|min) left$/.test(t) &&
          [t, document.getElementById('all').textContent]""", 30)
    page.run("document.getElementById('stop').click()")
    page.wait(STATE + " === 'done'", 60)
    gone = page.run("return document.getElementById('sofar').hidden")
    check(told and told[1] == "Download all: ready when the file is read" and gone,
          f"during a scan the page says {told}; the line is {'gone' if gone else 'still there'} after")


def firstscreen(page, check, work, name):
    """Once a file is chosen the introduction and the zone fold into one
    line, and the warnings into a count that opens them: the first
    recording is on the first screen of a laptop and of a phone."""
    faults = os.path.join(work, "faults.res")
    before = page.command("window/rect", None)
    for width, height in ((1280, 720), (390, 844)):
        if name == "chromium" and width < 1000:
            page.phone(width, height)
        else:
            page.resize(width, height)
        choose(page, faults)
        page.run("scrollTo(0, 0)")
        got = page.run("""const top = document.querySelector('#list li').getBoundingClientRect().top;
            const n = document.querySelectorAll('#warnings li').length;
            return [top >= 0 && top < innerHeight, Math.round(top), innerWidth, innerHeight,
                    document.getElementById('again').textContent,
                    document.getElementById('notecount').textContent === `${n} warning${n === 1 ? '' : 's'}` && n > 0,
                    document.getElementById('notesbox').open,
                    getComputedStyle(document.querySelector('header p')).display]""")
        check(got[0] and got[4] == "faults.res · 5 recordings · 0:02 · Choose another file" and got[5]
              and got[6] is False and got[7] == "none",
              f"at {width} × {height}: the first row's top at {got[1]} of {got[2]} × {got[3]}, the fold says "
              f"{got[4]!r}, the warnings counted: {got[5]}, open: {got[6]}, the introduction {got[7]}")
    if name == "chromium":
        page.command("goog/cdp/execute", {"cmd": "Emulation.clearDeviceMetricsOverride", "params": {}})
    page.resize(before["width"], before["height"])


def plainwords(page, check, work, sample):
    """Where the page cannot read a file, it says what happened and what to
    do, in words for its users: without WebAssembly, and built without the
    reader of disc images, given one."""
    here = page.run("return location.href")
    with open(here[len("file://"):], encoding="utf-8") as f:
        built = f.read()
    start = '<script id="worker-source" type="text/plain">'
    at = built.index(start) + len(start)
    end = built.index("</script>", at)
    variants = [("nowasm", built[:at] + "self.WebAssembly = undefined;\n" + built[at:], sample,
                 "this browser runs no WebAssembly, which the page needs to read it")]
    iso = os.path.join(work, "game.iso")
    if os.path.exists(iso):
        variants.append(("noarchives", built[:end] + "\ncreateKv1sndxArchive = undefined;\n" + built[end:],
                         iso, "it is a disc image or an archive, and this page was built without their reader"))
    for name, html, path, says in variants:
        variant = os.path.join(work, name + ".html")
        with open(variant, "w", encoding="utf-8") as f:
            f.write(html)
        page.open("file://" + variant)
        choose(page, path)
        said = page.run("return document.getElementById('what').textContent + ' | ' + "
                        "Array.from(document.querySelectorAll('#warnings li'), (li) => li.textContent).join(' | ')")
        want = f"{os.path.basename(path)} could not be read: {says}"
        developer = [w for w in ("initialization", "Script error", "Aborted", "ASSERTIONS", "undefined")
                     if w in said]
        check(said.startswith(want) and not developer, f"{name}: the page says {said!r}")
    page.open(here)


def goneafter(page, check, work, sample):
    """The chosen file deleted after its list was made: what plays or saves
    from it says so."""
    gone = os.path.join(work, "gone.res")
    said = "gone.res can no longer be read: it was moved, changed or deleted; choose it again"
    for act in ("document.querySelector('#r1 button.play').click()",
                "const a = document.querySelector('#r2 a.save'); "
                "a.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })); a.click()"):
        shutil.copy(sample, gone)
        choose(page, gone)
        os.remove(gone)
        page.run(act)
        what = page.wait(f"const w = document.getElementById('what').textContent; return w === {said!r} && w", 10)
        check(what, f"after gone.res was deleted, {act.split('(')[0]}... leaves the page saying "
                    f"{page.run('return document.getElementById(' + repr('what') + ').textContent')!r}")
    page.run("document.getElementById('close').click()")
    # Far down a long list, it is said in the window, and the player it
    # stopped is closed, its row's button as before.
    shutil.copy(manyfile(work), gone)
    choose(page, gone)
    page.run("location.hash = '#5000'")
    page.wait(INVIEW, 10, "r5000")
    os.remove(gone)
    page.run("document.querySelector('#r5000 button.play').click()")
    shown = page.wait("""const g = document.getElementById('gone'), b = g.getBoundingClientRect();
        return !g.hidden && b.top >= 0 && b.bottom <= innerHeight && document.getElementById('listen').hidden &&
          [g.textContent, document.querySelector('#r5000 button.play').textContent]""", 10)
    check(shown == [said, "▶ Play"], f"far down the list, a deleted file's player leaves {shown}: "
          + repr(page.run("const g = document.getElementById('gone'); return [g.hidden, g.getBoundingClientRect().top,"
                          " document.getElementById('listen').hidden, document.getElementById('what').textContent]")))
    page.run("history.replaceState(null, '', location.pathname)")


def durations(page, check, work):
    """A recording's length reads as the player shows it from a minute on."""
    path = os.path.join(work, "lengths.res")
    with open(path, "wb") as f:
        f.write(chunk(bytes(range(100, 164)) * 20) + chunk(bytes(range(100, 164)) * (2 * 60 * 22050 // 64)))
    choose(page, path)
    got = page.run("return Array.from(document.querySelectorAll('#list li .info'), "
                   "(e) => e.textContent.split(' · ')[0])")
    check(got == ["0.06 s", "2:00"], f"the lengths of 1,280 samples and of two minutes read {got}")
    # "Longer than 0.5" shows what is longer than half a second, not what is as long.
    with open(path, "wb") as f:
        f.write(chunk(bytes(128 for _ in range(11025))) + chunk(bytes(128 for _ in range(11026))))
    choose(page, path)
    page.run("const f = document.getElementById('longer'); f.value = '0.5'; f.dispatchEvent(new Event('input'))")
    shown = page.run("return Array.from(document.querySelectorAll('#list li'), (li) => li.hidden ? '' : li.id).filter(Boolean)")
    page.run("const f = document.getElementById('longer'); f.value = '0'; f.dispatchEvent(new Event('input'))")
    check(shown == ["r2"], f"longer than 0.5 s shows {shown} of recordings of 0.5 s and a sample more")
    # Names that say which recording: its link, and the player playing it.
    page.run("player.muted = true; document.querySelector('#r2 button.play').click()")
    names = page.run("return [document.querySelector('#r1 .num').getAttribute('aria-label'),"
                     " document.getElementById('player').getAttribute('aria-label')]")
    closeplayer(page)
    check(names == ["Link to recording 1", "Player: recording 2, lengths2.wav"],
          f"a recording's link and the player are named {names}")


def closeplayer(page):
    """Closes the player once the recording it plays has ended, then
    unmutes it and leaves "then the next" as it was: WebKitGTK, its player
    stopped mid-play where the machine has no sound device (Xvfb), may
    never answer again."""
    page.run("window.nextwas = document.getElementById('next').checked;"
             "document.getElementById('next').checked = false")
    page.wait("return player.ended || player.paused", 20)
    page.run("document.getElementById('close').click(); player.muted = false;"
             "document.getElementById('next').checked = window.nextwas")


def manyfile(work):
    """10,000 recordings of 3,000 samples, made once."""
    many = os.path.join(work, "many.res")
    if not os.path.exists(many):
        with open(many, "wb") as f:
            for i in range(10000):
                f.write(b"between" * (i % 5) + chunk(bytes((128 + (j * (i % 7 + 1)) % 64) for j in range(3000))))
    return many


INVIEW = """const li = document.getElementById(arguments[0]);
    if (!li || document.activeElement.closest('li') !== li) return false;
    const b = li.getBoundingClientRect(), listen = document.getElementById('listen');
    const bottom = listen.hidden ? innerHeight : listen.getBoundingClientRect().top;
    return b.top >= 0 && b.bottom <= bottom + 1"""


def landing(page, check, url, work):
    """A link to a recording far down a long list lands on its row: the page
    opened at #9999 before the list is made, then the address changed to
    #5000 once it is complete; the row stays in the window."""
    page.open("about:blank")
    page.open(url + "#9999")
    choose(page, manyfile(work))
    for row in ("r9999", "r5000"):
        if row == "r5000":
            page.run("location.hash = '#5000'")
        there = page.wait(INVIEW, 10, row) is True
        time.sleep(1)
        stays = page.run(INVIEW, row) is True
        where = page.run("const li = document.getElementById(arguments[0]);"
                         "return li && [Math.round(li.getBoundingClientRect().top), innerHeight]", row)
        check(there and stays, f"#{row[1:]} leaves its row at {where} (top, window's height), "
              f"{'in the window' if there else 'never in it'}, {'then still' if stays else 'then not'}")
        if row == "r9999":
            # Recordings of one length, numbers and names of 4 and 5 digits:
            # waveforms of one width.
            widths = page.run("""return [9996, 9997, 9998, 9999, 10000].map((n) => {
                const c = document.querySelector('#r' + n + ' canvas');
                return c ? Math.round(c.getBoundingClientRect().width * 10) / 10 : null; })""")
            check(None not in widths and len(set(widths)) == 1, f"rows 9,996 to 10,000, each as long, have waveforms {widths} wide")
            # The row landed on shows its waveform: blue on the screen where it is.
            time.sleep(1)
            shot = os.path.join(work, "landed.png")
            page.screenshot(shot)
            box = page.run("""const b = document.querySelector('#r9999 canvas').getBoundingClientRect();
                return [b.left, b.top, b.right, b.bottom].map((v) => Math.round(v * devicePixelRatio))""")
            width, height, rows, bpp = pixels(shot)
            blue = sum(1 for y in range(max(0, box[1]), min(height, box[3]))
                       for x in range(max(0, box[0]), min(width, box[2]))
                       if rows[y][x * bpp + 2] > rows[y][x * bpp] + 60)
            check(blue > 200, f"the row landed on shows {blue} pixels of its waveform in {box}")
    # A link to no recording is said, in the window, from wherever the reader was.
    each = len(chunk(bytes(3000)))
    last = sum(len(b"between") * (i % 5) + each for i in range(9999)) + len(b"between") * (9999 % 5)
    holds = f"the list holds recordings 1 to 10,000, at bytes 0 to {last:,}."
    for link, asked in (("#10001", "there is no recording 10,001"), ("#0", "there is no recording 0"),
                        ("#byte=1", "no recording starts at byte 1")):
        page.run("location.hash = arguments[0]", link)
        said = page.wait("""const n = document.getElementById('nolink'), b = n.getBoundingClientRect();
            return !n.hidden && b.top > -1 && b.bottom < innerHeight + 1 && n.textContent""", 10)
        check(said == f"The link {link}: {asked}; {holds}", f"{link} says {said!r}")
    page.run("location.hash = '#2'")
    gone = page.wait("return document.getElementById('nolink').hidden", 10)
    check(gone is True, "the sentence of a link to no recording stays after a link to one")
    page.open(url)


def onetabstop(page, check, sample):
    """The list is one stop of the Tab key, moved by the arrows: down to the
    same control of the next recording, right to the next control of one."""
    choose(page, sample)
    stops = """return Array.from(document.querySelectorAll('#list a, #list button, #list input'))
        .filter((e) => e.tabIndex >= 0).map((e) => e.closest('li').id + ' ' + e.className)"""
    before = page.run(stops)
    page.run("document.querySelector('#list [tabindex=\"0\"]').focus()")
    key = ("document.activeElement.dispatchEvent(new KeyboardEvent('keydown',"
           " { key: arguments[0], bubbles: true, cancelable: true }))")
    focused = "const e = document.activeElement; return e.closest('li') ? e.closest('li').id + ' ' + e.className : e.id"
    went = []
    for k in ("ArrowDown", "ArrowRight", "ArrowDown", "ArrowLeft", "ArrowLeft"):
        page.run(key, k)
        went.append(page.run(focused))
    after = page.run(stops)
    check(before == ["r1 play"] and went == ["r2 play", "r2 save", "r3 save", "r3 play", "r3 num"]
          and after == ["r3 num"], f"the list's Tab stops {before}, the arrows go to {went}, then the stops {after}")


def filterzips(page, check, sample):
    """With a filter on, a zip of what it shows; the chosen zip holds the
    chosen recordings that show, and says where a chosen one is hidden;
    all that show can be chosen at once."""
    choose(page, sample)
    base = os.path.splitext(os.path.basename(sample))[0]
    page.run("document.querySelector('#r2 .pick').click()")
    page.run("const f = document.getElementById('longer'); f.value = '0.3';"
             "f.dispatchEvent(new Event('input', { bubbles: true }))")
    texts = "return ['all', 'shownzip', 'chosen', 'chooseall', 'shown'].map((id) => { const e = document.getElementById(id);" \
            " return e.hidden ? null : e.textContent; })"

    def held(css):
        with zipfile.ZipFile(io.BytesIO(fetched(page, used(page, css)))) as z:
            return z.namelist()
    said = page.run(texts)
    zips = [held("#all"), held("#shownzip")]
    page.run("document.getElementById('chooseall').click()")
    chosen = page.run(texts), held("#chosen")
    names = [f"{base}{n}.wav" for n in (1, 2, 3, 4)]
    check(said == ["Download all as a zip file", "Download the 2 shown recordings as a zip file", None,
                   "Choose all shown", "2 of 4 shown; 1 chosen recording hidden, not in the zip of the chosen"]
          and zips == [names, [names[0], names[2]]],
          f"a filter showing 2 of 4, the second chosen: {said}, zips {zips}")
    check(chosen[0][2:4] == ["Download the 2 chosen recordings as a zip file", "Choose none"]
          and chosen[1] == [names[0], names[2]], f"all shown chosen: {chosen}")
    page.run("const f = document.getElementById('longer'); f.value = '0';"
             "f.dispatchEvent(new Event('input', { bubbles: true }))")


def clicked(page, check, sample):
    """A click on a recording's link, or on the zip of all, with nothing
    before it (no focus, no press), ends in a click the page lets through
    to a Blob's address: where the page first checks the file, once that
    is done."""
    choose(page, sample)
    page.run("""window.through = [];
        window.addEventListener('click', (e) => { const a = e.target.closest('a');
          if (a && !e.defaultPrevented) through.push([a.id || a.className, a.href.slice(0, 5)]); });""")
    went = []
    for css, name in (("#r2 a.save", "save"), ("#all", "all")):
        page.run("document.querySelector(arguments[0]).click()", css)
        went.append(page.wait("return through.find((t) => t[0] === arguments[0])", 20, name))
    check(went == [["save", "blob:"], ["all", "blob:"]], f"a click on a recording's link and on the zip of all went {went}")


def spaceonbuttons(page, check, work):
    """Space is the list's own only: on "Choose all" or the player's ✕ it is
    left to the button (which the engine then presses), and plays nothing
    and pauses nothing; on a recording's Play it plays."""
    # Not long.res, the long scan's, which the next engine run in this
    # process would take for that one.
    path = os.path.join(work, "twotones.res")
    with open(path, "wb") as f:
        for hz in (220, 330):
            f.write(chunk(bytes(128 + int(60 * ((i * hz // 22050) % 2)) for i in range(22050 * 5))))
    choose(page, path)
    # Whether the page took the key from the button.
    space = """const e = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true });
        const to = document.getElementById(arguments[0]) || document.querySelector(arguments[0]);
        to.focus();
        to.dispatchEvent(e);
        return e.defaultPrevented"""
    got = {"chooseall": page.run(space, "chooseall")}
    played = page.run("return document.querySelector('#list li.playing') !== null")
    page.run("document.querySelector('#r1 button.play').click()")
    page.wait("return !document.getElementById('player').paused", 10)
    got["close"] = page.run(space, "close")
    got["r1"] = page.run(space, "#r1 button.play")
    page.run("document.getElementById('close').click()")
    check(not played and got == {"chooseall": False, "close": False, "r1": True},
          f"Space taken by the page on Choose all, the player's close and a recording's Play: "
          f"{got}{'; Choose all played one' if played else ''}")


def discfolder(work, sample, faults):
    """The disc's DATA folder on disk: two language resource files, one of
    them again in a folder of its own (whose sounds the tool puts aside),
    and a file that is none."""
    data = os.path.join(work, "dropped", "DATA")
    os.makedirs(os.path.join(data, "X"), exist_ok=True)
    for name, source in (("CITALOG.RES", sample), ("X/GERBARK.RES", faults), ("X/CITALOG.RES", faults)):
        shutil.copy(source, os.path.join(data, name))
    with open(os.path.join(data, "README.TXT"), "w") as f:
        f.write("not a resource file\n")
    return data


def folderagainsttool(page, check, tool, work, data):
    """The page's lists of the folder `data`, read whole, against what the
    tool writes of it: a heading for each resource file, the rows under it
    named as the tool names its files (without the folder it makes), each
    WAV file and the zip of all, named as that folder."""
    elsewhere = tempfile.mkdtemp(prefix="tool-", dir=work)
    subprocess.run([tool, data], cwd=elsewhere, capture_output=True)
    report = json.loads(subprocess.run([tool, "--list", "--json", data], cwd=elsewhere,
                                       capture_output=True).stdout)
    folder = os.path.basename(data)
    resources = report["files"][0]["resources"]
    sounds = [s for r in resources for s in r["sounds"]]
    total = sum(s["samples"] for s in sounds)
    want = {"headline": f"{folder}: {len(resources)} resource files, {len(sounds):,} recordings, {clock(total)} in all.",
            "headings": [f"{folder}/{r['inside']}" for r in resources],
            "rows": [[str(s["offset"]), s["file"].split("/", 1)[1]] for s in sounds], "zip": f"{folder}.zip"}
    got = page.run("""return { headline: document.getElementById('what').textContent,
        headings: Array.from(document.querySelectorAll('#list h3'), (h) => h.textContent),
        rows: Array.from(document.querySelectorAll('#list li'), (li) => [li.dataset.offset,
          li.querySelector('a.save').getAttribute('download')]),
        zip: document.getElementById('all').getAttribute('download') }""")
    check(got == want, f"the folder {folder} read whole gives {got}; the tool's files: {want}")
    if got["rows"] != want["rows"]:
        return
    # Each row's link names its own place in the list, where every resource
    # file numbers its recordings from 1, and goes there.
    links = page.run("return Array.from(document.querySelectorAll('#list li'), (li) => [li.id, "
                     "li.querySelector('.num').getAttribute('href'), li.querySelector('.num').textContent])")
    second = len(resources[0]["sounds"])
    check([[i, h] for i, h, _ in links] == [[f"r{k + 1}", f"#{k + 1}"] for k in range(len(sounds))]
          and links[second][2] == "1", f"the rows' ids and links: {links}")
    page.run("location.hash = arguments[0]", f"#{second + 1}")
    landed = page.wait("const c = document.querySelector('#list li.current'); return c && c.id", 5)
    page.run("history.replaceState(null, '', location.pathname)")
    check(landed == f"r{second + 1}", f"#{second + 1} lands on {landed}")
    # Sorted, each resource file's recordings stay under its heading.
    parts = """const o = document.getElementById('order'); o.value = arguments[0];
        o.dispatchEvent(new Event('change', { bubbles: true }));
        const got = []; for (const e of document.querySelectorAll('#list > *')) {
          if (e.tagName === 'H3') got.push([e.textContent, []]);
          else got[got.length - 1][1].push(...Array.from(e.querySelectorAll('li'), (li) => Number(li.dataset.samples)));
        }
        return got"""
    longest = page.run(parts, "length-down")
    page.run(parts, "number")
    want = [[f"{folder}/{r['inside']}", sorted((s["samples"] for s in r["sounds"]), reverse=True)]
            for r in resources]
    check(longest == want, f"sorted longest first, the folder's lists read {longest}")
    # The first recording and the last, each taken from its own file.
    for i in (0, len(sounds) - 1):
        page.run("document.querySelectorAll('#list li')[arguments[0]].dataset.pick = '1'", i)
        with open(os.path.join(elsewhere, sounds[i]["file"]), "rb") as f:
            check(fetched(page, used(page, "#list li[data-pick] a.save")) == f.read(),
                  f"{sounds[i]['file']} differs from the tool's")
        page.run("delete document.querySelector('#list li[data-pick]').dataset.pick")
    with zipfile.ZipFile(io.BytesIO(fetched(page, used(page, "#all")))) as z:
        names = [s["file"].split("/", 1)[1] for s in sounds]
        check(z.namelist() == names, f"the zip of {folder} holds {z.namelist()}, not {names}")
        for s in sounds:
            with open(os.path.join(elsewhere, s["file"]), "rb") as f:
                name = s["file"].split("/", 1)[1]
                check(name not in z.namelist() or z.read(name) == f.read(), f"{name} in the zip differs")


def droppedfolder(page, check, tool, work, sample, faults):
    """A folder dropped (the disc's DATA) is read whole, as the tool reads
    a folder: each language resource file in it and in its folders, in the
    order of their paths, a list under each; one that holds none says so.
    The drop is made in the page, with entries as the engines give them."""
    data = discfolder(work, sample, faults)
    tree = []
    for root, _, names in os.walk(data):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                tree.append([os.path.relpath(path, data), base64.b64encode(f.read()).decode()])
    make = """const file = (name, b64) => { const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
          return { isFile: true, isDirectory: false, name, file: (ok) => ok(new File([bytes], name)) }; };
        const folder = (name, children) => ({ isFile: false, isDirectory: true, name, children, createReader: () => {
          let given = false;
          return { readEntries: (ok) => { ok(given ? [] : children); given = true; } }; } });
        const root = folder(arguments[2], []);
        for (const [path, b64] of arguments[0]) {
          const parts = path.split('/');
          let at = root;
          for (const p of parts.slice(0, -1)) {
            let sub = at.children.find((c) => c.name === p);
            if (!sub) { sub = folder(p, []); at.children.push(sub); }
            at = sub;
          }
          at.children.push(file(parts[parts.length - 1], b64));
        }
        const data = arguments[1] ? root : folder('EMPTY', [file('README.TXT', '')]);
        const e = new Event('drop', { bubbles: true, cancelable: true });
        Object.defineProperty(e, 'dataTransfer', { value: { files: [],
          items: [{ kind: 'file', webkitGetAsEntry: () => data, getAsFile: () => null }] } });
        document.body.dataset.state = '';
        document.getElementById('drop').dispatchEvent(e);"""
    page.run(make, tree, True, "DATA")
    page.wait(STATE + " === 'done'", 60)
    folderagainsttool(page, check, tool, work, data)
    axeclean(page, check, "dropped folder's")
    page.run(make, tree, False, "DATA")
    said = page.wait("const w = document.getElementById('what').textContent; return w.startsWith('No language') && w", 10)
    check(said == "No language resource file (XXXalog.res or XXXbark.res) is in EMPTY.", f"a dropped folder of none says {said!r}")


def abovetheplayer(page, check, work):
    """The recording the down arrow moves to while one plays is not hidden
    behind the player at the bottom of the window, in a window as narrow as a
    phone's, where the player takes two or three lines."""
    page.resize(480, 760)
    path = os.path.join(work, "twenty.res")
    with open(path, "wb") as f:
        for i in range(20):
            f.write(chunk(bytes(128 + (j * (i + 1)) % 64 for j in range(22050))))
    choose(page, path)
    page.run("document.querySelector('#r1 button.play').click()")
    page.wait("return !document.getElementById('player').paused", 10)
    key = "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }))"
    hidden = []
    for n in range(2, 15):
        page.run(key)
        if page.wait(INVIEW, 3, f"r{n}") is not True:
            hidden.append(n)
    page.run("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))")
    width = page.run("return innerWidth")
    page.resize(1000, 900)
    check(not hidden, f"after the down arrow, {width} pixels wide, recordings {hidden} are behind the player "
                      "or out of the window")


def used_nth(page, i):
    """The address of the download link of the list's row `i` (from 0)."""
    return page.run("const a = document.querySelectorAll('#list li a.save')[arguments[0]];"
                    "a.dispatchEvent(new Event('focus')); return a.href", i)


def nonetwork(page, check, original, sample):
    """The page as it is built: it works, and reaches nothing outside itself."""
    seen = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            seen.append(self.path)
            self.send_response(200)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        page.open("file://" + original)
        choose(page, sample)
        check(len(page.run(ROWS)) == 4, "the page as built lists nothing: its policy stops it")
        url = f"http://127.0.0.1:{server.server_port}/upload"
        answer = page.run_async("""const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then(() => done("fetched"), () => done("refused"))""", url)
        check(answer == "refused" and not seen, f"a request to the network was {answer}, the server saw {seen}")
    finally:
        server.shutdown()


def failingworker(page, check):
    """A worker that fails says so, as a message the page can tell."""
    try:
        failed = page.run_async("""const done = arguments[arguments.length - 1];
            const source = document.getElementById("worker-source").textContent;
            const w = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
            w.onmessage = (e) => { if (e.data.kind === "failed") { w.terminate(); done(e.data.message); } };
            w.onerror = (e) => done("error event: " + e.message);
            w.postMessage({});""", seconds=30)
    except browsers.Failed:
        failed = None  # it never said anything: the page would wait for ever
    check(failed and not failed.startswith("error event"), f"a failing worker says {failed!r}")


def workerdied(page, check, work):
    """A scan whose worker dies says what may help: not reloading the page,
    which helps no more than choosing the file again."""
    page.run("document.body.dataset.state = ''")
    page.choose("#pick", longscan(work))
    page.wait("return document.querySelector('#list li') && !document.getElementById('stop').hidden", 60)
    page.run("scan.worker.dispatchEvent(new Event('error'))")
    page.wait(STATE + " === 'done'", 60)
    said = page.run("return Array.from(document.querySelectorAll('#warnings li'), (li) => li.textContent)")
    check(said == ["long.res could not be read: the page's extraction stopped unexpectedly (the browser may have "
                   "run out of memory): choose the file again, or use the console tool."],
          f"a worker that died leaves the notes {said}")


def narrow(page, check, sample, screenshot):
    """A 390-pixel phone: nothing wider than the screen, numbers and player whole."""
    page.phone(390, 844)
    width = page.run("return innerWidth")
    choose(page, sample)
    page.run("document.querySelector('#r3 button.play').click()")
    page.wait("return !document.getElementById('player').paused", 10)
    sizes = page.run("""const n = document.querySelector('#r4 .num');
        return [document.documentElement.scrollWidth, innerWidth, n.scrollWidth, n.clientWidth,
                document.getElementById('player').getBoundingClientRect().width]""")
    check(sizes[0] <= sizes[1] and sizes[2] <= sizes[3] and sizes[4] >= 200,
          f"at {width} pixels: page {sizes[0]} wide, a number {sizes[2]} in {sizes[3]}, the player {sizes[4]}")
    # Check boxes a finger can take: 24 pixels at least each way.
    boxes = page.run("""return ['#r1 .pick', '#next'].map((css) => {
        const b = document.querySelector(css).getBoundingClientRect(); return [Math.round(b.width), Math.round(b.height)]; })""")
    check(all(w >= 24 and h >= 24 for w, h in boxes), f"at {width} pixels the check boxes are {boxes}")
    if screenshot:
        page.run("document.getElementById('status').scrollIntoView()")
        page.screenshot(screenshot)


def tinyslices(page, check, tool, work, path):
    """Both builds, with SIMD and without (as an engine without it runs), given
    the file in slices so small that every kind of read waits for the next:
    the same WAV files and warnings as the tool's."""
    out, rows, warnings = toolrun(tool, work, path)
    want = []
    for r in rows:
        with open(os.path.join(out, r[4]), "rb") as f:
            data = f.read()
        want.append([r[4], zlib.crc32(data), base64.b64encode(data).decode()])
    with open(path, "rb") as f:
        bytes64 = base64.b64encode(f.read()).decode()
    for simd, slice_ in ((True, 1000), (False, 4093)):
        got = page.run_async("""const done = arguments[arguments.length - 1];
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const source = (arguments[1] ? "" : "WebAssembly.validate = () => false;\\n") +
              document.getElementById("worker-source").textContent;
            const w = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
            const found = [], said = [], items = [];
            let simd = null;
            w.onmessage = async (e) => {
              const m = e.data;
              if (m.kind === "read") {
                const b = bytes.slice(m.from, m.to).buffer;
                w.postMessage({ kind: "slice", index: m.index, buffer: b }, [b]);
              } else if (m.kind === "found") {
                items.push({ blob: m.blob, recordings: m.events.map((r) => ({ head: null, from: r.at, to: r.at + r.size })) });
                for (const r of m.events) {
                  found.push(m.blob.slice(r.at, r.at + r.size).arrayBuffer().then((b) => {
                    let s = ""; for (const c of new Uint8Array(b)) s += String.fromCharCode(c);
                    return [r.name, r.crc, btoa(s)];
                  }));
                }
              } else if (m.kind === "event") said.push(m.event.kind);
              else if (m.kind === "done") { simd = m.simd; w.postMessage({ kind: "checksums", items }); }
              else if (m.kind === "checksums") {
                w.terminate();
                const got = await Promise.all(found);
                // The scan's CRC-32 of each, and the one worked out again.
                got.forEach((g, i) => { if (g[1] !== m.crcs[i]) g[1] = [g[1], m.crcs[i]]; });
                done([simd, got, said]);
              }
              else if (m.kind === "failed") done([m.message, [], said]);
            };
            w.postMessage({ kind: "scan", name: arguments[2], size: bytes.length, slice: arguments[3] });""",
                             bytes64, simd, os.path.basename(path), slice_)
        check(got[:2] == [simd, want] and len(got[2]) == len(warnings),
              f"the build {'with' if simd else 'without'} SIMD, in slices of {slice_} bytes, gives {got[0]!r}, "
              f"{[g[:2] for g in got[1]]} and {got[2]}, not {[w[:2] for w in want]} and {warnings}")


def finished(page, check, sample):
    """A recording of a quarter of a second played to its end: the player
    says where it is and how long it is in the list's words (the browser's
    own control says 0:00 / 0:00 of one shorter than a second). Muted:
    WebKit plays no sound the user did not ask for."""
    choose(page, sample)
    length = page.run("return document.querySelector('#r2 .info').textContent.split(' · ')[0]")
    page.run("player.muted = true; document.getElementById('next').checked = false;"
             "document.querySelector('#r2 button.play').click()")
    # The player says so once its end is told (WebKit says `ended` a moment
    # before it fires the event).
    said = "(document.getElementById('when') || { textContent: 'none' }).textContent"
    page.wait(f"return player.ended && {said} === arguments[0]", 10, f"{length} / {length}")
    ended = page.run(f"return player.ended ? {said} : 'not ended'")
    check(length == "0.25 s" and ended == f"{length} / {length}",
          f"a recording of {length} played to its end says {ended!r}")
    page.run("player.muted = false; document.getElementById('next').checked = true;"
             "document.getElementById('close').click()")


def followed(page, check, sample):
    """The keys go with the player when it moves on by itself: the focus on
    a recording's Play goes to the next one's, which the arrows then move
    from."""
    choose(page, sample)
    page.run("player.muted = true; document.getElementById('next').checked = true;"
             "const b = document.querySelector('#r1 button.play'); b.focus(); b.click()")
    went = page.wait("""const on = document.querySelector('#list li.playing');
        return on && on.id !== 'r1' && [on.id, document.activeElement.closest('li') &&
          document.activeElement.closest('li').id, document.activeElement.className]""", 10)
    closeplayer(page)
    check(went == ["r2", "r2", "play"], f"the player moved on to, and the focus went to (row, control): {went}")


def findandplayall(page, check, sample):
    """A recording found by its number or the byte it starts at, typed in,
    as its link finds it; Play all plays on from the recording the keys
    are on, each after the other."""
    choose(page, sample)
    got = []
    for typed in ("byte 12,443", "99", "x", "3"):
        page.run("""const f = document.getElementById('find'); f.value = arguments[0]; f.focus();
            f.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }))""",
                 typed)
        got.append(page.wait("""const c = document.querySelector('#list li.current'), n = document.getElementById('nolink');
            return [c && c.id, n.hidden ? '' : n.textContent, location.hash]""", 5))
    holds = "the list holds recordings 1 to 4, at bytes 331 to 43,136"
    want = [["r2", "", "#byte=12443"], ["r2", f"Find 99: there is no recording 99; {holds}.", "#99"],
            ["r2", "Find x: type a recording's number (42) or the byte it starts at (byte 12443).", "#99"],
            ["r3", "", "#3"]]
    check(got == want, f"Find gives {got}")
    page.run("player.muted = true; document.getElementById('next').checked = false;"
             "document.getElementById('playall').click()")
    playing = page.wait("""const on = document.querySelector('#list li.playing');
        return on && !player.paused && [on.id, document.getElementById('next').checked]""", 10)
    check(playing == ["r3", True], f"Play all from recording 3 plays {playing}")
    closeplayer(page)
    page.run("history.replaceState(null, '', location.pathname)")


def sortedlist(page, check, work):
    """The complete list sorted by number or by length, both ways: its rows
    in that order (ties by number), the arrows and "then the next" going
    by it, and back by number as the disc has them."""
    path = os.path.join(work, "sorted.res")
    lengths = [3000, 800, 5000, 800, 2000]
    with open(path, "wb") as f:
        for n in lengths:
            f.write(chunk(bytes(100 + i % 50 for i in range(n))))
    choose(page, path)
    rows = "return Array.from(document.querySelectorAll('#list li'), (li) => li.id)"
    sort = """const o = document.getElementById('order'); o.value = arguments[0];
        o.dispatchEvent(new Event('change', { bubbles: true })); return o.disabled"""
    got = {}
    for order in ("length-down", "length", "number-down", "number"):
        disabled = page.run(sort, order)
        got[order] = page.run(rows) if not disabled else "disabled"
    want = {"length-down": ["r3", "r1", "r5", "r2", "r4"], "length": ["r2", "r4", "r5", "r1", "r3"],
            "number-down": ["r5", "r4", "r3", "r2", "r1"], "number": ["r1", "r2", "r3", "r4", "r5"]}
    check(got == want, f"sorted, the rows read {got}")
    # ↓ from the longest goes to the next longest; the player moves on to it too.
    page.run(sort, "length-down")
    page.run("""const b = document.querySelector('#r3 button.play'); b.focus();
        b.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }))""")
    down = page.run("return document.querySelector('#list li.current').id")
    page.run("player.muted = true; document.getElementById('next').checked = true;"
             "document.querySelector('#r5 button.play').click()")
    went = page.wait("""const on = document.querySelector('#list li.playing');
        return on && on.id !== 'r5' && on.id""", 10)
    closeplayer(page)
    page.run(sort, "number")
    check(down == "r1" and went == "r2", f"sorted longest first, ↓ from recording 3 goes to {down}, "
          f"and the player from recording 5 on to {went}")


def chosenfolder(page, check, tool, work, sample, faults):
    """A folder chosen through the chooser is read whole, as a dropped one
    is; one with none says so."""
    data = discfolder(work, sample, faults)
    page.run("document.body.dataset.state = ''")
    page.choose("#pickfolder", data)
    page.wait(STATE + " === 'done'", 60)
    folderagainsttool(page, check, tool, work, data)
    empty = os.path.join(work, "nothing")
    os.makedirs(empty, exist_ok=True)
    with open(os.path.join(empty, "README.TXT"), "w") as f:
        f.write("x\n")
    page.choose("#pickfolder", empty)
    none = page.wait("""const w = document.getElementById('what').textContent;
        return w.startsWith('No language resource file') && w""", 10)
    check(none == "No language resource file (XXXalog.res or XXXbark.res) is in nothing.",
          f"a folder chosen with none says {none!r}")


def chromiumonly(page, check, work, sample):
    """What one engine shows as well as three."""
    # The same file chosen again is read again.
    odd = os.path.join(work, "again.res")
    shutil.copy(sample, odd)
    choose(page, odd)
    try:
        choose(page, odd, seconds=10)
        check(len(page.run(ROWS)) == 4, "the same file chosen again lists nothing")
    except browsers.Failed:
        check(False, "the same file chosen again is not read")

    # A file changed after it was chosen is one the browser will not read:
    # the page is given the File it was given before again.
    plain = os.path.join(work, "changed.res")
    with open(plain, "wb") as f:
        f.write(b"MOV MOVE no chunk here " * 100)
    page.run("document.getElementById('pick').addEventListener('change', "
             "(e) => { window.lastpicked = e.target.files[0]; }, true)")
    choose(page, plain)
    with open(plain, "ab") as f:
        f.write(b"changed")
    os.utime(plain, (time.time() + 5, time.time() + 5))
    page.run("document.body.dataset.state = ''; start(window.lastpicked)")
    page.wait(STATE + " === 'done'", 60)
    said = page.run("return document.getElementById('what').textContent")
    notes = page.run("return Array.from(document.querySelectorAll('#warnings li'), (li) => li.textContent)")
    check("could not be read" in said and any("changed or went away" in n for n in notes)
          and not any("permission" in n for n in notes), f"a file changed while read says {said!r}, {notes}")

    # Dropped on the zone: one scan. Two files at once: the first is read,
    # and the page says the other was not.
    with open(sample, "rb") as f:
        bytes64 = base64.b64encode(f.read()).decode()
    page.run("""window.scans = 0;
        const post = Worker.prototype.postMessage;
        Worker.prototype.postMessage = function (m, t) {
          if (m && m.kind === "scan") window.scans++;
          return post.call(this, m, t);
        };
        window.dropfiles = (names) => {
          const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
          const dt = new DataTransfer();
          for (const n of names) dt.items.add(new File([bytes], n));
          document.body.dataset.state = "";
          document.getElementById("drop").dispatchEvent(
            new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
        };""", bytes64)
    for names in (["one.res"], ["first.res", "second.res"]):
        page.run("window.scans = 0; window.dropfiles(arguments[0])", names)
        page.wait(STATE + " === 'done'", 60)
        made, rows = page.run("return window.scans"), len(page.run(ROWS))
        notes = page.run("return Array.from(document.querySelectorAll('#warnings li'), (li) => li.textContent)")
        check(made == 1 and rows == 4, f"a drop of {names} started {made} scans and listed {rows}")
        told = any("one file at a time" in n and "second.res" in n for n in notes)
        check(told == (len(names) == 2), f"a drop of {names} says {notes}")

    # A long list fills in while it is scanned, and can be stopped.
    many = manyfile(work)
    page.run("""window.longtask = 0;
        window.during = 0;
        new PerformanceObserver((l) => { for (const e of l.getEntries()) longtask = Math.max(longtask, e.duration); })
          .observe({ entryTypes: ["longtask"] });
        new MutationObserver(() => { if (document.body.dataset.state === "scanning" && during === 0)
          during = document.querySelectorAll("#list li").length; })
          .observe(document.getElementById("list"), { childList: true });""")
    started = time.monotonic()
    choose(page, many)
    took = time.monotonic() - started
    during, longest, said = page.run("return [during, longtask, document.getElementById('what').textContent]")
    # The rows of a page of the list are made as it comes near the screen.
    page.run("document.querySelector('#list .page:last-child').scrollIntoView()")
    last = page.wait("const li = document.getElementById('r10000');"
                     "return li && li.querySelector('a.save').getAttribute('download')", 10)
    check(said.startswith("many.res: 10,000 recordings") and last == "many10000.wav" and 0 < during < 10000,
          f"10,000 recordings: {said!r}, the last row {last!r}, {during} in the first rows shown")
    print(f"chromium: 10,000 recordings in {took:.1f} s, the longest main-thread task {longest:.0f} ms")
    # Stopped as soon as the first rows show.
    page.run("""document.body.dataset.state = '';
        const seen = new MutationObserver(() => {
          if (document.body.dataset.state !== 'scanning' || !document.querySelector('#list li')) return;
          seen.disconnect();
          document.getElementById('stop').click();
        });
        seen.observe(document.getElementById('list'), { childList: true });""")
    page.choose("#pick", many)
    page.wait(STATE + " === 'done'", 60)
    said = page.run("return [document.body.dataset.state, document.getElementById('what').textContent,"
                    "document.querySelectorAll('#list li').length]")
    check(said[0] == "done" and "stopped" in said[1] and "incomplete" in said[1] and 0 < said[2] < 10000,
          f"a stopped scan says {said}")

    # The player: play and pause, the playing row marked, the keys, a click
    # on the waveform seeks, and the next one plays when one ends; four
    # recordings of 3 seconds, long enough to act on while they play.
    tones = os.path.join(work, "tones.res")
    with open(tones, "wb") as f:
        for hz in (220, 330, 440, 550):
            f.write(b"between" + chunk(bytes(128 + int(60 * ((i * hz // 22050) % 2)) for i in range(66150))))
    choose(page, tones)
    made = used(page, "#r3 a.save")
    page.run("document.querySelector('#r3 button.play').click()")
    playing = page.wait("return !player.paused && player.src === arguments[0] &&"
                        " document.querySelector('#list li.playing').id", 10, made)
    check(playing == "r3", f"the play button plays {playing}, not r3 from {made}")
    # One play control in the player: the browser's own.
    labels = page.run("return [document.querySelector('#r3 button.play').textContent,"
                      "document.querySelectorAll('#listen button.play').length,"
                      "document.querySelector('#r3').getAttribute('aria-current')]")
    check(labels == ["❚❚ Pause", 0, "true"], f"while it plays the row, the player's buttons and state say {labels}")
    key = "document.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true }))"
    page.run(key, " ")
    check(page.wait("return player.paused", 5), "Space does not pause")
    page.run(key, " ")
    check(page.wait("return !player.paused", 5), "Space does not play again")
    page.run(key, "ArrowDown")
    moved = page.wait("return !player.paused && document.querySelector('#list li.playing').id === 'r4'", 5)
    check(moved, "the down arrow does not play the next recording")
    page.run(key, "ArrowUp")
    page.run(key, "ArrowUp")
    moved = page.wait("return document.querySelector('#list li.playing').id === 'r2'", 5)
    check(moved, "the up arrow does not go back")
    page.run("""const c = document.querySelector('#r3 canvas'), b = c.getBoundingClientRect();
        c.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: b.left + b.width / 2, clientY: b.top + 5 }))""")
    at = page.wait("return document.querySelector('#list li.playing').id === 'r3' && player.currentTime >= 1.3"
                   " && player.currentTime", 5)
    check(at and at < 2.2, f"a click in the middle of a 3 s waveform plays from {at}")
    head = page.wait("const t = document.querySelector('#r3 .head').style.transform;"
                     "return t !== '' && t !== 'translateX(0.0px)' && t", 5)
    check(head and head.startswith("translateX("), f"the playhead is at {head!r}")
    page.run("player.currentTime = 2.8")
    nextone = page.wait("return document.querySelector('#list li.playing').id === 'r4' && !player.paused", 10)
    check(nextone, "the next recording does not play when one ends")
    page.run(key, "Escape")
    check(page.wait("return document.getElementById('listen').hidden && player.paused", 5), "Escape leaves the player")

    # Choosing two recordings, and their zip; a filter by length.
    page.run("document.querySelector('#r1 .pick').click(); document.querySelector('#r3 .pick').click()")
    text = page.run("return document.getElementById('chosen').textContent")
    check(text == "Download the 2 chosen recordings as a zip file", f"two chosen say {text!r}")
    with zipfile.ZipFile(io.BytesIO(fetched(page, used(page, "#chosen")))) as z:
        check(z.namelist() == ["tones1.wav", "tones3.wav"], f"the chosen zip holds {z.namelist()}")
    choose(page, sample)
    page.run("const f = document.getElementById('longer'); f.value = '0.3';"
             "f.dispatchEvent(new Event('input', { bubbles: true }))")
    shown = page.run(ROWS), page.run("return document.getElementById('shown').textContent")
    check(shown == (["r1", "r3"], "2 of 4 shown"), f"longer than 0.3 s shows {shown}")
    page.run("const f = document.getElementById('longer'); f.value = '0';"
             "f.dispatchEvent(new Event('input', { bubbles: true }))")

    # A link to a recording: the page opened at #3 or #byte=43136 shows that one.
    for hash, want in (("#3", "r3"), ("#byte=43136", "r4")):
        page.run("location.hash = arguments[0]", hash)
        got = page.wait("return document.querySelector('#list li.current') &&"
                        " document.querySelector('#list li.current').id", 5)
        focused = page.run("return document.activeElement.closest('li') && document.activeElement.closest('li').id")
        check(got == want and focused == want, f"{hash} shows {got}, focus on {focused}")

    # Everything can be reached without a mouse, in the order it shows.
    order = page.run("""return [document.getElementById('pick').tabIndex,
        document.querySelectorAll('[tabindex]:not([tabindex="0"]):not([tabindex="-1"])').length,
        document.getElementById('progress').getAttribute('aria-label'),
        document.getElementById('player').getAttribute('aria-label')]""")
    check(order[0] == -1 and order[1] == 0 and order[2] and order[3], f"keyboard and names: {order}")


def main(page_html, tool, mksample, screenshot, *engines):
    tool, mksample = os.path.abspath(tool), os.path.abspath(mksample)
    engines = engines or browsers.ENGINES
    work = tempfile.mkdtemp(prefix="kv1sndx-web-")
    problems = []
    try:
        faults, sample = os.path.join(work, "faults.res"), os.path.join(work, "sample.res")
        subprocess.run([mksample, "--faults", faults], check=True)
        subprocess.run([mksample, sample], check=True)
        # A name as a browser gives a second download of a file, with a
        # blank, digits and letters outside ASCII.
        odd = os.path.join(work, "2 échantillon ß (1).res")
        shutil.copy(sample, odd)
        plain, empty = os.path.join(work, "plain.res"), os.path.join(work, "empty.res")
        with open(plain, "wb") as f:
            f.write(b"MOV MOVE no chunk here " * 100)
        open(empty, "wb").close()
        table = [(faults, None), (odd, None),
                 (plain, "No recordings were found in the 2,300 bytes of plain.res."),
                 (empty, "empty.res is empty.")]
        # The page the test reads: the one built, except that it may fetch
        # its own blob: addresses, to compare their bytes with the tool's.
        with open(page_html, encoding="utf-8") as f:
            built = f.read()
        policy = "connect-src 'none'; form-action"
        if policy not in built:
            problems.append("the page's policy does not forbid the network")
        tested = os.path.join(work, "page.html")
        with open(tested, "w", encoding="utf-8") as f:
            f.write(built.replace(policy, "connect-src blob:; form-action"))
        for name in engines:
            missing = browsers.available(name)
            if missing:
                problems.append(f"{name}: {missing}")
                continue
            check = Check(name)
            try:
                with browsers.engine(name) as page:
                    page.open("file://" + tested)
                    for path, headline in table:
                        against_tool(page, check, tool, work, path, headline)
                    failingworker(page, check)
                    stalezip(page, check, work, sample)
                    if os.path.exists(AXE):
                        accessible(page, check, work, sample)
                    else:
                        problems.append(f"{name}: axe-core is not installed (npm ci --prefix tests/axe)")
                    stopped(page, check, work)
                    if name != "firefox":  # Marionette's scripts see none of the page's own names
                        workerdied(page, check, work)
                    progressline(page, check, work)
                    firstscreen(page, check, work, name)
                    goneafter(page, check, work, sample)
                    durations(page, check, work)
                    landing(page, check, "file://" + tested, work)
                    longestrecording(page, check, tool, work)
                    abovetheplayer(page, check, work)
                    spaceonbuttons(page, check, work)
                    droppedfolder(page, check, tool, work, sample, faults)
                    finished(page, check, sample)
                    followed(page, check, sample)
                    findandplayall(page, check, sample)
                    sortedlist(page, check, work)
                    onetabstop(page, check, sample)
                    filterzips(page, check, sample)
                    clicked(page, check, sample)
                    changedafter(page, check, work, sample)
                    if shutil.which("xorriso"):
                        discimage(page, check, tool, work, mksample)
                    else:
                        problems.append("xorriso is not installed: no disc image was tried")
                    plainwords(page, check, work, sample)
                    if name == "chromium":
                        chromiumonly(page, check, work, sample)
                        chosenfolder(page, check, tool, work, sample, faults)
                        tinyslices(page, check, tool, work, faults)
                        # The README's pictures: a laptop's 1280 pixels, then a phone's 390.
                        page.resize(1280, 1000)
                        choose(page, sample)
                        page.run("document.querySelector('#r3 button.play').click()")
                        page.wait("return !player.paused", 10)
                        # From the top, once the row played has been brought into view.
                        time.sleep(0.5)
                        page.run("scrollTo(0, 0)")
                        page.wait("return scrollY === 0", 5)
                        page.screenshot(screenshot)
                        page.open("file://" + tested)
                        narrow(page, check, sample, os.path.splitext(screenshot)[0] + "-narrow.png")
                    nonetwork(page, check, os.path.abspath(page_html), sample)
            except browsers.Failed as e:
                check(False, str(e))
            problems += check.problems
            print(f"{name}: {'checked' if not check.problems else 'FAILED'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if problems:
        print("\n".join(problems))
        return 1
    print("the page lists, plays and saves what the console tool extracts, in " + ", ".join(engines))
    return 0


if __name__ == "__main__":
    if not os.path.isfile(sys.argv[1]):
        print(f"{sys.argv[1]} is not built: skipped")
        sys.exit(77)
    sys.exit(main(*sys.argv[1:]))
