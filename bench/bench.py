"""Times kv1sndx against what the operating system itself needs for the same
work, in alternation, and prints the median ratio of each pair and the
tool's peak memory. Ratios are printed as the median with the first and
third quartiles around it, so that the spread shows.

usage: bench.py BUILD_DIR [--tool EXE] [--against CMD] [--cold] [--rounds N] [--scale F]
                [--only W ...] [--workdir DIR] [--present]

--workdir DIR puts the inputs and outputs in DIR (default /dev/shm, tmpfs,
where there is one): give a folder on a real disk to time the disk too.
--against CMD times the tool against CMD doing the same job instead of the
floors below: another build, or the same one with other options (CMD is put
in front of the job's arguments as it stands and runs in the work folder, so
give it a full path: "$PWD/build/kv1sndx --no-read-ahead"). The tool runs as
`TOOL in.res -o out/s`.
--present times every command with its outputs already there, as a run
over an earlier one's folder finds them: each row's folder is filled by one
untimed run of the tool and of its reference, and kept between rounds.
--cold drops the input file's pages from the page cache before each timed
command, where the file system has a cache apart from the file (not tmpfs).
The two commands of a round run in turns: the tool first in one round, the
reference first in the next.

Workloads (sizes times --scale):
  dense   512 MiB of ~500 KiB chunks      vs  cat in.res > out.bin
          (dense+files: a plain read/write copy of the input into as many
          files as the tool writes, of their average size, to show what
          creating the files costs by itself; a kind floor: it reads on
          the same thread as it writes, where the tool reads ahead.
          dense+write: the same files written from memory, no input read,
          which does not move with how the input sits in the page cache)
  sparse  1 GiB of random bytes, no chunk vs  cat in.res > /dev/null
  many    10,000 chunks of 3000 samples   vs  writefiles: as many files of that size
          (written from memory: a strict floor, since the tool must also
          read its 40 MB input)
          (many+read: the same, plus cat of the input to /dev/null, to show
          what reading the input costs by itself; with --present, also
          many+replace: writefiles --replace, each file written under a
          hidden name and renamed over the earlier one, what keeping that
          file until the new one is whole costs by itself)
  disc    the dense input as two resource files on a disc, against the
          tool extracting the same two files copied out (-d out A.res B.res):
          disc+iso as an ISO 9660 image, disc+bin as raw 2,352-byte sectors,
          disc+zip in a zip that stores them, disc+deflate in one that
          deflates them; disc+inflate: the deflated zip against bsdtar
          unpacking it to /dev/null (what inflating costs by itself).
          voice+deflate, voice+inflate: the same two rows on recordings
          like speech (mkbench voice), which deflate as the game's do,
          where the others' random samples do not pack at all.
          padded+iso, padded+bin, padded+zip: the same disc with a 500 MiB
          file (AMOVIES/INTRO.AVI) before CDROM/DATA, as an ISO, raw
          sectors and a stored zip, against the copied-out files; the
          "read" column is the bytes the tool read over the resource
          files' size (the directory and the sniffing are the rest).
          Needs xorriso and bsdtar (Debian: xorriso, libarchive-tools)
  fileset 20,000 FILEs of one chunk each   vs  the tool on one FILE of the 20,000 chunks
          (the FILEs given through xargs, as a user gives many; what
          a FILE costs besides its sound); peak memory of one run of them all
  memory  one chunk of 1 GiB              peak memory only
  files   300,000 chunks of one sample    peak memory only, with a base name
          of 40 characters: what the tool keeps for each file it writes
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Set by --present: the output folder is kept between rounds.
KEEP = False


def run(cmd, cwd):
    """Runs a shell command and returns its wall-clock seconds."""
    start = time.perf_counter()
    status = subprocess.run(["sh", "-c", cmd], cwd=cwd).returncode
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"bench: '{cmd}' exited with {status}")
    return seconds


def peak(tool, args, cwd):
    """The tool's peak resident memory in KiB, as /usr/bin/time measures it."""
    if not os.access("/usr/bin/time", os.X_OK):
        return "n/a"  # Debian package time
    res = subprocess.run(["/usr/bin/time", "-f", "%M", tool] + args, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(res.stderr.decode().split()[-1])


def quartiles(values):
    """The first quartile, the median and the third quartile."""
    if len(values) < 2:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3


def fresh(path):
    """An empty output folder, with the last round's writing done: on a real
    disk, the write-back of one round's files would otherwise run on into
    the time of the next. With --present, the folder is kept as it is."""
    if not (KEEP and os.path.isdir(path)):
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
    os.sync()


def rawsectors(iso, bin_):
    """The 2,352-byte mode 1 sectors of a 2,048-byte-sector image."""
    bcd = lambda n: (n // 10) << 4 | n % 10
    with open(iso, "rb") as f, open(bin_, "wb") as out:
        lba = 150
        while True:
            user = f.read(2048)
            if not user:
                break
            head = bytes([0] + [0xFF] * 10 + [0, bcd(lba // 4500), bcd(lba // 75 % 60), bcd(lba % 75), 1])
            out.write(head + user.ljust(2048, b"\0") + bytes(288))
            lba += 1


def inturns(mine, ref, work, rounds):
    """Times `mine` and `ref` in turns, each into an empty out/: the ratios
    and the times of each."""
    ratios, tools, refs = [], [], []
    warm(mine, ref, work)
    for i in range(rounds):
        timed = {}
        for which in (("tool", "ref") if i % 2 == 0 else ("ref", "tool")):
            fresh(os.path.join(work, "out"))
            timed[which] = run(mine if which == "tool" else ref, work)
        ratios.append(timed["tool"] / timed["ref"])
        tools.append(timed["tool"])
        refs.append(timed["ref"])
    fresh(os.path.join(work, "out"))
    return ratios, tools, refs


def warm(mine, ref, work):
    """With --present, one untimed run of each into a new folder, so that
    every timed one finds its outputs there."""
    if KEEP:
        shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)
        fresh(os.path.join(work, "out"))
        run(mine, work)
        run(ref, work)


def bytesread(tool, argv, cwd):
    """The bytes the tool read in a run, as Linux counts them (rchar; a
    child's counts are added to its parent's when it is waited for)."""
    def rchar():
        with open("/proc/self/io") as f:
            return next(int(l.split()[1]) for l in f if l.startswith("rchar"))
    before = rchar()
    subprocess.run([tool] + argv, cwd=cwd, stdout=subprocess.DEVNULL, check=True)
    return rchar() - before


def disc(tool, mkbench, work, args, quartiles, peak):
    """The disc rows: the tool reading images and archives against the copied-out files."""
    data = os.path.join(work, "tree", "CDROM", "DATA")
    os.makedirs(data)
    half = str(max(1, int(256 * args.scale)))
    for name in ("CITALOG.RES", "GERBARK.RES"):
        subprocess.run([mkbench, "dense", os.path.join(data, name), half], check=True)
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-o", "game.iso", "tree"], cwd=work, **quiet)
    rawsectors(os.path.join(work, "game.iso"), os.path.join(work, "game.bin"))
    subprocess.run(["bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", "stored.zip",
                    "-C", "tree", "CDROM"], cwd=work, **quiet)
    subprocess.run(["bsdtar", "--format", "zip", "-cf", "deflated.zip", "-C", "tree", "CDROM"], cwd=work, **quiet)
    # The same disc with a film before its data, which nothing needs to read.
    os.makedirs(os.path.join(work, "tree", "AMOVIES"))
    with open(os.path.join(work, "tree", "AMOVIES", "INTRO.AVI"), "wb") as f:
        f.truncate(max(1, int(500 * args.scale)) << 20)
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-o", "padded.iso", "tree"], cwd=work, **quiet)
    rawsectors(os.path.join(work, "padded.iso"), os.path.join(work, "padded.bin"))
    subprocess.run(["bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", "padded.zip",
                    "-C", "tree", "AMOVIES", "CDROM"], cwd=work, **quiet)
    shutil.rmtree(os.path.join(work, "tree", "AMOVIES"))
    resources = sum(os.path.getsize(os.path.join(data, n)) for n in ("CITALOG.RES", "GERBARK.RES"))
    # Recordings like speech, which pack.
    voice = os.path.join(work, "voice", "CDROM", "DATA")
    os.makedirs(voice)
    for name in ("CITALOG.RES", "GERBARK.RES"):
        subprocess.run([mkbench, "voice", os.path.join(voice, name), half], check=True)
    subprocess.run(["bsdtar", "--format", "zip", "-cf", "voice.zip", "-C", "voice", "CDROM"], cwd=work, **quiet)
    t = repr(tool)
    copied = f"{t} -d out tree/CDROM/DATA/CITALOG.RES tree/CDROM/DATA/GERBARK.RES > /dev/null"
    rows = {
        "disc+iso": (f"{t} -d out game.iso > /dev/null", copied, ["-d", "out", "game.iso"]),
        "disc+bin": (f"{t} -d out game.bin > /dev/null", copied, ["-d", "out", "game.bin"]),
        "disc+zip": (f"{t} -d out stored.zip > /dev/null", copied, ["-d", "out", "stored.zip"]),
        "disc+deflate": (f"{t} -d out deflated.zip > /dev/null", copied, ["-d", "out", "deflated.zip"]),
        "disc+inflate": (f"{t} -d out deflated.zip > /dev/null", "bsdtar -xOf deflated.zip > /dev/null",
                         ["-d", "out", "deflated.zip"]),
    }
    spoken = f"{t} -d out voice/CDROM/DATA/CITALOG.RES voice/CDROM/DATA/GERBARK.RES > /dev/null"
    rows["voice+deflate"] = (f"{t} -d out voice.zip > /dev/null", spoken, ["-d", "out", "voice.zip"])
    rows["voice+inflate"] = (f"{t} -d out voice.zip > /dev/null", "bsdtar -xOf voice.zip > /dev/null",
                             ["-d", "out", "voice.zip"])
    for form in ("iso", "bin", "zip"):
        rows[f"padded+{form}"] = (f"{t} -d out padded.{form} > /dev/null", copied, ["-d", "out", f"padded.{form}"])
    for name, (mine, ref, argv) in rows.items():
        if args.against:
            # The same job done by the other program.
            ref = mine.replace(t, repr(args.against), 1)
        ratios, tools, refs = inturns(mine, ref, work, args.rounds)
        rss = peak(tool, argv, work)
        q1, q2, q3 = quartiles(ratios)
        read = ""
        if name.startswith("padded"):
            fresh(os.path.join(work, "out"))
            read = f"  read {bytesread(tool, argv, work) / resources:.3f}"
        print(f"{name:<11} {q2:>12.3f} {q1:>6.2f} {q3:>6.2f} {min(ratios):>6.2f} {max(ratios):>6.2f} "
              f"{statistics.median(tools):>8.3f} {statistics.median(refs):>8.3f} {rss:>9}{read}")


def fileset(tool, mkbench, work, args):
    """The fileset row: many FILEs of one sound each against one FILE of them all."""
    count = max(10, int(20000 * args.scale))
    one = os.path.join(work, "set.res")
    subprocess.run([mkbench, "many", one, str(count)], check=True)
    listed = subprocess.run([tool, "-l", one], capture_output=True, text=True, check=True).stdout
    starts = [int(l.split()[1]) for l in listed.splitlines() if l.split() and l.split()[0].isdigit()]
    with open(one, "rb") as f:
        data = f.read()
    folder = os.path.join(work, "set")
    os.makedirs(folder)
    names = []
    for i, start in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else len(data)
        names.append(f"s{i}.res")
        with open(os.path.join(folder, names[-1]), "wb") as f:
            f.write(data[start:end])
    with open(os.path.join(work, "set.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    t = repr(tool)
    mine = f"cd set && xargs -a ../set.txt {t} -d ../out > /dev/null"
    ref = f"{t} -d out set.res > /dev/null"
    ratios, tools, refs = inturns(mine, ref, work, args.rounds)
    rss = peak(tool, ["-d", "../out"] + names, folder)
    q1, q2, q3 = quartiles(ratios)
    print(f"{'fileset':<11} {q2:>12.3f} {q1:>6.2f} {q3:>6.2f} {min(ratios):>6.2f} {max(ratios):>6.2f} "
          f"{statistics.median(tools):>8.3f} {statistics.median(refs):>8.3f} {rss:>9}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--tool", help="the kv1sndx to time (default: BUILD_DIR/kv1sndx)")
    ap.add_argument("--against", help="another kv1sndx to time the tool against, doing the same job "
                    "(dense, sparse, many and the disc rows)")
    ap.add_argument("--cold", action="store_true", help="drop the input from the page cache each time")
    ap.add_argument("--rounds", type=int, default=21)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--only", nargs="*", default=None, help="workloads to run (default: all)")
    ap.add_argument("--present", action="store_true", help="every output already there before each run")
    ap.add_argument("--workdir", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    args = ap.parse_args()
    global KEEP
    KEEP = args.present

    build = os.path.abspath(args.build)
    tool = os.path.abspath(args.tool) if args.tool else os.path.join(build, "kv1sndx")
    mkbench = os.path.join(build, "bench", "mkbench")
    writefiles = os.path.join(build, "bench", "writefiles")
    for exe in (tool, mkbench, writefiles):
        if not os.access(exe, os.X_OK):
            sys.exit(f"bench: {exe} is missing; build first (cmake --build --preset default)")

    work = tempfile.mkdtemp(prefix="kv1sndx-bench-", dir=args.workdir)
    try:
        mib = lambda n: str(max(1, int(n * args.scale)))
        many = max(10, int(10000 * args.scale))
        inputs = {
            "dense": ["dense", mib(512)],
            "sparse": ["sparse", mib(1024)],
            "many": ["many", str(many)],
            "memory": ["memory", mib(1024)],
            "files": ["tiny", str(max(10, int(300000 * args.scale)))],
        }
        chosen = lambda name: args.only is None or name in args.only
        for name, (kind, size) in inputs.items():
            if not chosen(name):
                continue
            subprocess.run([mkbench, kind, os.path.join(work, name + ".res"), size], check=True)

        # The job: the input, and the base name of its files.
        job = lambda name: [f"{name}.res", "-o", "out/" + "s" * (40 if name == "files" else 1)]

        def tool_cmd(name, exe=None):
            return f"{exe or repr(tool)} {' '.join(job(name))} > /dev/null"

        def uncache(name):
            """Drops the input's pages from the page cache (a no-op on tmpfs)."""
            if not args.cold:
                return
            fd = os.open(os.path.join(work, name + ".res"), os.O_RDONLY)
            try:
                os.fsync(fd)
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            finally:
                os.close(fd)

        def outputs(name):
            """How many files the tool writes for a workload, and their average size."""
            fresh(os.path.join(work, "out"))
            run(tool_cmd(name), work)
            sizes = [e.stat().st_size for e in os.scandir(os.path.join(work, "out"))]
            return len(sizes), sum(sizes) // max(1, len(sizes))

        files, size = outputs("dense") if chosen("dense") else (0, 0)
        references = {
            "dense": "cat dense.res > out/out.bin",
            # Not a target: what a plain copy pays for writing separate files.
            "dense+files": f"'{writefiles}' out {files} {size} dense.res",
            # Not a target: the same files, written from memory.
            "dense+write": f"'{writefiles}' out {files} {size}",
            "sparse": "cat sparse.res > /dev/null",
            "many": f"'{writefiles}' out {many} 3044",
            # Not a target: what reading the input adds to writing the files.
            "many+read": f"cat many.res > /dev/null; '{writefiles}' out {many} 3044",
        }
        if args.present:
            # Not a target: what keeping each earlier file whole costs by itself.
            references["many+replace"] = f"'{writefiles}' --replace out {many} 3044"
        fstype = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", work], capture_output=True, text=True).stdout.split("\n")[0].strip()
        versus = f"'{args.against}'" if args.against else "reference"
        print(f"{args.rounds} rounds in {work} ({fstype}), {os.cpu_count()} cores visible, "
              f"{len(os.sched_getaffinity(0))} usable{', cold' if args.cold else ''}"
              f"{', every output there before each run' if args.present else ''}; "
              f"ratio = kv1sndx time / {versus} time")
        print(f"{'workload':<11} {'median ratio':>12} {'q1':>6} {'q3':>6} {'min':>6} {'max':>6} {'tool s':>8} {'ref s':>8} {'peak KiB':>9}")
        if args.against:
            references = {name: tool_cmd(name, args.against) for name in ("dense", "sparse", "many")}
        for name, ref in references.items():
            kind = name.split("+")[0]
            if not chosen(kind):
                continue
            ratios, tools, refs = [], [], []
            warm(tool_cmd(kind), ref, work)
            for i in range(args.rounds):
                timed = {}
                for which in (("tool", "ref") if i % 2 == 0 else ("ref", "tool")):
                    fresh(os.path.join(work, "out"))
                    uncache(kind)
                    timed[which] = run(tool_cmd(kind) if which == "tool" else ref, work)
                t, r = timed["tool"], timed["ref"]
                ratios.append(t / r)
                tools.append(t)
                refs.append(r)
            fresh(os.path.join(work, "out"))
            rss = peak(tool, job(name.split("+")[0]), work)
            q1, q2, q3 = quartiles(ratios)
            print(f"{name:<11} {q2:>12.3f} {q1:>6.2f} {q3:>6.2f} {min(ratios):>6.2f} {max(ratios):>6.2f} "
                  f"{statistics.median(tools):>8.3f} {statistics.median(refs):>8.3f} {rss:>9}")
        if chosen("disc"):
            disc(tool, mkbench, work, args, quartiles, peak)
        if chosen("fileset"):
            fileset(tool, mkbench, work, args)
        for name in ("memory", "files"):
            if not chosen(name):
                continue
            warm(tool_cmd(name), "true", work)
            fresh(os.path.join(work, "out"))
            t = run(tool_cmd(name), work)
            fresh(os.path.join(work, "out"))
            rss = peak(tool, job(name), work)
            print(f"{name:<11} {'-':>12} {'':>6} {'':>6} {'':>6} {'':>6} {t:>8.3f} {'-':>8} {rss:>9}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
