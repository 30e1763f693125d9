"""Times the web page against the console tool on the same inputs, in turns,
and prints for each input the median ratio page / tool with its quartiles,
the page against the engine reading the same file alone (paired round by
round, with its quartiles),
the longest main-thread task the page took, and how much the browser's
memory grew against the bytes of the WAV files.

usage: web.py BUILD_DIR PAGE [--engine chromium|firefox|webkit] [--rounds N]
              [--scale F] [--only dense many ...] [--workdir DIR]

The page's time runs from the moment the file is chosen (its input's
change event) to the complete list, as the page itself measures it; the
tool's, from start to exit of `kv1sndx in.res -o out/s`. Also timed: the
engine reading the file alone on a page, with nothing scanned, the bound
no page can beat. Inputs as in
bench.py: dense (512 MiB of ~500 KiB chunks), sparse (512 MiB of random
bytes, no chunk), many (10,000 chunks of 3000 samples). Memory: the
highest resident size of all the browser's processes while the file is
read, above what they held before it was chosen, in the last round (the
browser may keep large Blobs in files of its own, outside that figure).
Longest tasks in Chromium only (its long-task observer); in every engine
the largest gap between two frames the page drew (requestAnimationFrame)
while the file was read and listed. Also printed: the median times
themselves, and how long after the list the zip of all was ready.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import browsers  # noqa: E402


def quartiles(values):
    q = statistics.quantiles(values, n=4) if len(values) > 1 else values * 3
    return q[1], q[0], q[2]


def tree(root):
    """The process `root` and all below it."""
    children = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(pid))
            except OSError:
                pass
    found, todo = [], [root]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += children.get(p, [])
    return found


def resident(root):
    """The resident memory of `root`'s process tree, in bytes (shared pages counted once per process)."""
    total = 0
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("page")
    ap.add_argument("--engine", default="chromium", choices=browsers.ENGINES)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--only", nargs="*", default=None)
    ap.add_argument("--workdir", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    args = ap.parse_args()
    tool = os.path.join(os.path.abspath(args.build), "kv1sndx")
    mkbench = os.path.join(os.path.abspath(args.build), "bench", "mkbench")
    page_html = os.path.abspath(args.page)
    work = tempfile.mkdtemp(prefix="kv1sndx-web-bench-", dir=args.workdir)
    try:
        sizes = {"dense": ["dense", str(max(1, int(512 * args.scale)))],
                 "sparse": ["sparse", str(max(1, int(512 * args.scale)))],
                 "many": ["many", str(max(10, int(10000 * args.scale)))]}
        chosen = [n for n in sizes if args.only is None or n in args.only]
        for name in chosen:
            subprocess.run([mkbench, *sizes[name][:1], os.path.join(work, name + ".res"), sizes[name][1]],
                           check=True)
        with browsers.engine(args.engine) as page:
            print(f"{args.engine}, {args.rounds} rounds, page / tool (median, quartiles), "
                  f"inputs in {args.workdir or tempfile.gettempdir()}")
            for name in chosen:
                path = os.path.join(work, name + ".res")
                ratios, longest, pages, tools, zips, gaps, reads, floors = [], 0.0, [], [], [], [], [], []
                out = os.path.join(work, "out")
                wavs = 0
                for round_ in range(args.rounds):
                    def runtool():
                        shutil.rmtree(out, ignore_errors=True)
                        os.mkdir(out)
                        subprocess.run(["sync"])
                        start = time.perf_counter()
                        subprocess.run([tool, path, "-o", os.path.join(out, "s")], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
                        return time.perf_counter() - start

                    def runpage():
                        # A fresh page each time, its worker made ready.
                        page.open("file://" + page_html)
                        page.run("""document.getElementById('pick').addEventListener('change', () => {
                              window.chosen = performance.now(); window.listed = 0; }, true);
                            new MutationObserver(() => { if (document.body.dataset.state === 'done' && !window.listed)
                              window.listed = performance.now(); }).observe(document.body, { attributes: true });
                            window.zipped = 0;
                            new MutationObserver(() => { const a = document.getElementById('all');
                              if (window.listed && !window.zipped && !a.hasAttribute('aria-disabled'))
                                window.zipped = performance.now(); })
                              .observe(document.getElementById('all'), { attributes: true });
                            window.longtask = 0;
                            window.gap = 0;
                            let last = 0;
                            const tick = (t) => {
                              if (window.chosen && !window.listed) {
                                if (last) window.gap = Math.max(window.gap, t - last);
                                last = t;
                              }
                              requestAnimationFrame(tick);
                            };
                            requestAnimationFrame(tick);
                            if (PerformanceObserver.supportedEntryTypes.includes('longtask'))
                              new PerformanceObserver((l) => { for (const e of l.getEntries())
                                longtask = Math.max(longtask, e.duration); }).observe({ entryTypes: ['longtask'] });""")
                        time.sleep(1.0)
                        before = resident(page.process.pid)
                        highest = [before]
                        busy = threading.Event()
                        busy.set()

                        def sample():
                            while busy.is_set():
                                highest[0] = max(highest[0], resident(page.process.pid))
                                time.sleep(0.05)
                        sampler = threading.Thread(target=sample)
                        sampler.start()
                        page.run("document.body.dataset.state = ''; window.longtask = 0")
                        page.choose("#pick", path)
                        listed = page.wait("return document.body.dataset.state === 'done'", 600)
                        busy.clear()
                        sampler.join()
                        if listed is not True:
                            sys.exit(f"web.py: the page did not list {name}")
                        took, task, gap = page.run("return [(listed - chosen) / 1000, longtask, gap]")
                        grew = max(highest[0], resident(page.process.pid)) - before
                        if page.wait("return window.zipped > 0 || !document.querySelector('#list li')", 600):
                            zips.append(page.run("return window.zipped ? (zipped - listed) / 1000 : 0"))
                        return took, task, grew, gap

                    def readalone():
                        # The engine reading the file alone, on the page, in
                        # the page's slices of 32 MiB, two at a time: no page
                        # can list a file faster.
                        page.open("file://" + page_html)
                        page.run("const i = document.createElement('input'); i.type = 'file'; i.id = 'readalone';"
                                 "document.body.append(i)")
                        page.choose("#readalone", path)
                        took = page.run_async("""const done = arguments[arguments.length - 1];
                            const file = document.getElementById('readalone').files[0], size = 32 << 20;
                            const start = performance.now();
                            let next = 0;
                            const one = () => next >= file.size ? Promise.resolve()
                              : file.slice(next, next += size).arrayBuffer().then(one);
                            Promise.all([one(), one()]).then(() => done((performance.now() - start) / 1000),
                                                             (e) => done(String(e)));""", seconds=600)
                        if not isinstance(took, (int, float)):
                            sys.exit(f"web.py: the engine could not read {name}: {took}")
                        return took

                    if round_ % 2 == 0:
                        t_tool = runtool()
                        t_page, task, grew, gap = runpage()
                    else:
                        t_page, task, grew, gap = runpage()
                        t_tool = runtool()
                    ratios.append(t_page / t_tool)
                    t_read = readalone()
                    reads.append(t_read / t_tool)
                    floors.append(t_page / t_read)
                    pages.append(t_page)
                    tools.append(t_tool)
                    longest = max(longest, task)
                    gaps.append(gap)
                wavs = sum(os.path.getsize(os.path.join(out, f)) for f in os.listdir(out))
                median, q1, q3 = quartiles(ratios)
                floor, f1, f3 = quartiles(floors)
                task = f"longest task {longest:4.0f} ms   " if args.engine == "chromium" else ""
                print(f"{name:7} {median:6.1f} x  ({q1:.1f}-{q3:.1f})   "
                      f"page / read alone {floor:5.2f} x ({f1:.2f}-{f3:.2f})   {task}"
                      f"largest frame gap {max(gaps):4.0f} ms (median of rounds {statistics.median(gaps):4.0f})   "
                      f"memory grew {grew / 2**20:7.1f} MiB at most for {wavs / 2**20:7.1f} MiB of WAV files   "
                      f"(page {statistics.median(pages):.3f} s, tool {statistics.median(tools):.3f} s, "
                      f"zip ready {statistics.median(zips or [0]):.3f} s after the list; "
                      f"the engine's read of the file alone {statistics.median(reads):.1f} x the tool)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
