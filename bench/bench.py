"""Times kv1sndx against what the operating system itself needs for the same
work, in alternation, and prints the median ratio of each pair and the
tool's peak memory.

usage: bench.py BUILD_DIR [--rounds N] [--scale F] [--workdir DIR]

Workloads (sizes times --scale):
  dense   512 MiB of ~500 KiB chunks      vs  cat in.res > out.bin
  sparse  1 GiB of random bytes, no chunk vs  cat in.res > /dev/null
  many    10,000 chunks of 3000 samples   vs  writefiles: as many files of that size
  memory  one chunk of 1 GiB              peak memory only
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd, cwd):
    """Runs a shell command; returns (seconds, peak resident KiB)."""
    start = time.perf_counter()
    proc = subprocess.Popen(["sh", "-c", cmd], cwd=cwd)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"bench: '{cmd}' exited with {proc.returncode}")
    return seconds, usage.ru_maxrss


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--workdir", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    tool = os.path.join(build, "kv1sndx")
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
        }
        for name, (kind, size) in inputs.items():
            subprocess.run([mkbench, kind, os.path.join(work, name + ".res"), size], check=True)

        def tool_cmd(name):
            return f"printf '{name}.res\\nout/s\\n' | '{tool}' > /dev/null"

        references = {
            "dense": "cat dense.res > out/out.bin",
            "sparse": "cat sparse.res > /dev/null",
            "many": f"'{writefiles}' out {many} 3044",
        }
        print(f"{args.rounds} rounds in {work}; ratio = kv1sndx time / reference time")
        print(f"{'workload':<8} {'median ratio':>12} {'min':>6} {'max':>6} {'tool s':>8} {'ref s':>8} {'peak KiB':>9}")
        for name, ref in references.items():
            ratios, tools, refs, peak = [], [], [], 0
            for _ in range(args.rounds):
                fresh(os.path.join(work, "out"))
                t, rss = run(tool_cmd(name), work)
                fresh(os.path.join(work, "out"))
                r, _ = run(ref, work)
                ratios.append(t / r)
                tools.append(t)
                refs.append(r)
                peak = max(peak, rss)
            print(f"{name:<8} {statistics.median(ratios):>12.3f} {min(ratios):>6.2f} {max(ratios):>6.2f} "
                  f"{statistics.median(tools):>8.3f} {statistics.median(refs):>8.3f} {peak:>9}")
        fresh(os.path.join(work, "out"))
        t, rss = run(tool_cmd("memory"), work)
        print(f"{'memory':<8} {'-':>12} {'':>6} {'':>6} {t:>8.3f} {'-':>8} {rss:>9}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
