"""--json through the built tool, read back with Python's json module: the
same sounds as the listing's table, the same files and the same standard
error as a run without it, names whatever their bytes as valid UTF-8, and
the exit status in the document.

usage: json_test.py KV1SNDX MKSAMPLE ARCHIVES(0|1)
"""
import io
import json
import os
import subprocess
import sys
import tarfile
import tempfile

problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def run(tool, args, cwd):
    """The tool's status, standard output and standard error (bytes): the
    program given, or KV1SNDX_EXE through KV1SNDX_RUNNER (the Windows build
    under Wine, as the wine test preset runs it)."""
    runner = [os.environ["KV1SNDX_RUNNER"]] if os.environ.get("KV1SNDX_RUNNER") else []
    exe = os.environ.get("KV1SNDX_EXE") or tool
    r = subprocess.run(runner + [exe] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=120)
    return r.returncode, r.stdout, r.stderr


def document(out, what):
    """The one JSON document `out` holds, read as strict UTF-8."""
    try:
        return json.loads(out.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        problems.append("%s: not one JSON document in valid UTF-8: %s" % (what, e))
        return None


def table(out):
    """The -l table as {resource name: [(number, offset, samples, seconds,
    file)]}, the name a found resource file's line gives, else ""."""
    found, current = {}, ""
    for line in out.decode("utf-8", "replace").splitlines():
        cells = line.split()
        if cells[:2] == ["#", "offset"]:
            found[current] = []
        elif len(cells) >= 5 and cells[0].isdigit() and current in found:
            found[current].append((int(cells[0]), int(cells[1]), int(cells[2]),
                                   cells[3], line.split("  ")[-1].strip()))
        elif not line.startswith(" ") and ": " not in line[-30:]:
            current = line
    return found


def sounds(doc, key):
    """The same of --json's document, named by `key` of each resource."""
    got = {}
    for f in doc["files"]:
        for r in f["resources"]:
            got[r[key] or ""] = [(s["number"], s["offset"], s["samples"],
                                  "%.2f" % s["seconds"], s["file"]) for s in r["sounds"]]
    return got


def listing_is_the_tables(tool, work, archives):
    # A folder that holds the game's path, a name whose byte is no UTF-8
    # and one with a tab in it; the same in a tar where archives are read.
    data = open(os.path.join(work, "sample.res"), "rb").read()
    names = [b"CDROM/DATA/CITALOG.RES", b"x\xffy/GERBARK.RES", b"tab\tdir/ENGALOG.RES"]
    # Under Wine the Windows build sees no file of a name with a tab, and
    # reads the byte 0xFF of a name in a tar as the letter it is in Latin-1.
    wine = bool(os.environ.get("KV1SNDX_RUNNER"))
    if wine:
        names = [names[0], b"xy/GERBARK.RES", b"tabdir/ENGALOG.RES"]
    disc = os.path.join(work, "disc").encode()
    for n in names:
        os.makedirs(os.path.join(disc, os.path.dirname(n)), exist_ok=True)
        with open(os.path.join(disc, n), "wb") as f:
            f.write(data)
    inputs = [["sample.res"], ["disc"]]
    if archives:
        with tarfile.open(os.path.join(work, "game.tar"), "w", format=tarfile.GNU_FORMAT,
                          encoding="utf-8", errors="surrogateescape") as t:
            for n in names:
                info = tarfile.TarInfo(n.decode("utf-8", "surrogateescape"))
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))
        inputs.append(["game.tar"])
    # Inside an archive, a name as printable() shows it; on disk, as it is.
    inside = {"disc": {"CDROM/DATA/CITALOG.RES", "x\ufffdy/GERBARK.RES", "tab\tdir/ENGALOG.RES"},
              "game.tar": {"CDROM/DATA/CITALOG.RES", "x\ufffdy/GERBARK.RES",
                           "$'tab\\tdir/ENGALOG.RES'"}}
    if wine:
        inside = {k: {"CDROM/DATA/CITALOG.RES", "xy/GERBARK.RES", "tabdir/ENGALOG.RES"} for k in inside}
    for args in inputs:
        status, out, err = run(tool, ["-l"] + args, work)
        jstatus, jout, jerr = run(tool, ["-l", "--json"] + args, work)
        doc = document(jout, args[0])
        if doc is None:
            continue
        check(status == jstatus == doc["status"] == 0, "%s: status %d, %d, %d" %
              (args[0], status, jstatus, doc["status"]))
        check(doc["meaning"] == "every FILE was read to its end", "%s: meaning" % args[0])
        check(doc["listing"] is True, "%s: not a listing" % args[0])
        check(err == jerr, "%s: standard error differs: %r, %r" % (args[0], err, jerr))
        want = table(out)
        got = sounds(doc, "name")
        if args[0] == "sample.res":
            want = {"sample.res": want.get("")}
        check(got == want, "%s: the document's sounds %r, the table's %r" % (args[0], got, want))
        check(len(got) == (1 if args[0] == "sample.res" else 3),
              "%s: %d resource files" % (args[0], len(got)))
        if args[0] != "sample.res":
            check(set(sounds(doc, "inside")) == inside[args[0]],
                  "%s: inside %r" % (args[0], sorted(sounds(doc, "inside"))))
        check(doc["files"][0]["file"] == args[0], "%s: the FILE's name" % args[0])
        totals = [(r["chunks"], r["seconds"], r["complete"])
                  for f in doc["files"] for r in f["resources"]]
        check(all(t == (4, 1.79, True) for t in totals), "%s: totals %r" % (args[0], totals))
        check(not os.path.exists(os.path.join(work, "sample1.wav")), "a listing wrote")


def extraction_is_as_without(tool, work):
    # The same FILEs extracted with and without --json, in two folders:
    # the same files, the same standard error, and the document's
    # messages saying it all, as values.
    data = open(os.path.join(work, "sample.res"), "rb").read()
    runs = {}
    for mode in ("plain", "json"):
        here = os.path.join(work, mode)
        os.makedirs(here)
        for name, bytes_ in (("whole.res", data), ("cut.res", data[:30000])):
            with open(os.path.join(here, name), "wb") as f:
                f.write(bytes_)
        args = (["--json"] if mode == "json" else []) + ["whole.res", "cut.res", "gone.res"]
        runs[mode] = run(tool, args, here)
        runs[mode] += ({n: open(os.path.join(here, n), "rb").read()
                        for n in sorted(os.listdir(here)) if n.endswith(".wav")},)
    status, out, err, files = runs["plain"]
    jstatus, jout, jerr, jfiles = runs["json"]
    check(status == jstatus == 1, "extraction: status %d, %d" % (status, jstatus))
    check(err == jerr, "extraction: standard error differs: %r, %r" % (err, jerr))
    check(files == jfiles and len(files) == 7, "extraction: files %r, %r" %
          (sorted(files), sorted(jfiles)))
    check(out.startswith(b"File: whole1.wav"), "extraction: progress %r" % out[:40])
    doc = document(jout, "extraction")
    if doc is None:
        return
    check(doc["status"] == 1 and doc["meaning"] == "a run failed", "extraction: status in it")
    check(doc["listing"] is False, "extraction: called a listing")
    written = {s["file"]: s["samples"] for f in doc["files"] for r in f["resources"]
               for s in r["sounds"]}
    check(written == {n: len(b) - 44 for n, b in jfiles.items()},
          "extraction: sounds %r, files %r" % (written, {n: len(b) for n, b in jfiles.items()}))
    said = [m for f in doc["files"] for m in f["messages"]] + \
           [m for f in doc["files"] for r in f["resources"] for m in r["messages"]]
    check(sorted(m["message"] + "\n" for m in said) == sorted(jerr.decode().splitlines(True)),
          "extraction: messages %r" % said)
    cut = doc["files"][1]["resources"][0]["messages"]
    check(cut and {k: cut[0][k] for k in ("kind", "about", "byte", "file", "have", "need")} ==
          {"kind": "cut_samples", "about": "cut.res", "byte": 18986, "file": "cut3.wav",
           "have": 9914, "need": 22050}, "extraction: the cut sound %r" % cut)
    gone = doc["files"][2]
    check(gone["resources"] == [] and [m["kind"] for m in gone["messages"]] == ["cannot_open"],
          "extraction: the missing FILE %r" % gone)


def refused_and_misused(tool, work):
    here = os.path.join(work, "refused")
    os.makedirs(here)
    with open(os.path.join(here, "a.res"), "wb") as f:
        f.write(open(os.path.join(work, "sample.res"), "rb").read())
    status, out, err = run(tool, ["a.res", "./a.res"], here)
    jstatus, jout, jerr = run(tool, ["--json", "a.res", "./a.res"], here)
    check(status == jstatus == 2 and err == jerr and out == b"",
          "refused: %d %d %r %r" % (status, jstatus, err, jerr))
    doc = document(jout, "refused")
    if doc is not None:
        check(doc["status"] == 2 and doc["meaning"] == "the command line is wrong" and
              [m["kind"] for m in doc["messages"]] == ["refused"] and doc["files"] == [],
              "refused: %r" % doc)
    check(os.listdir(here) == ["a.res"], "refused: wrote %r" % os.listdir(here))
    # A run that stops (its output cannot be made) is not complete.
    status, out, err = run(tool, ["--json", "-o", "missing/s", "a.res"], here)
    doc = document(out, "stopped")
    if doc is not None:
        r = doc["files"][0]["resources"][0]
        check(status == doc["status"] == 1 and r["complete"] is False and r["sounds"] == [] and
              [m["kind"] for m in r["messages"]] == ["cannot_write"],
              "stopped: status %d, %r" % (status, r))
    # A command line the tool cannot read says so and prints no document.
    status, out, err = run(tool, ["--json", "--bogus", "a.res"], here)
    check(status == 2 and out == b"" and b"unrecognized option '--bogus'" in err,
          "misuse: %d %r %r" % (status, out, err))


def main(tool, mksample, archives):
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([mksample, os.path.join(work, "sample.res")], check=True,
                       capture_output=True)
        listing_is_the_tables(tool, work, archives)
        extraction_is_as_without(tool, work)
        refused_and_misused(tool, work)
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3] == "1"))
