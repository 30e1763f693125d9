"""Types non-ASCII names at a real console to the Windows program under
Wine, through a pseudo-terminal, and checks what reaches the file system
and what the console shows.

usage: wineconsole.py MKSAMPLE
Skipped (status 77) unless KV1SNDX_RUNNER is wine and KV1SNDX_EXE names the .exe.
"""
import os
import pty
import re
import select
import shutil
import sys
import tempfile
import time

ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def main(mksample):
    exe = os.environ.get("KV1SNDX_EXE", "")
    if os.environ.get("KV1SNDX_RUNNER") != "wine" or not exe.endswith(".exe"):
        print("not a Windows program under Wine: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="kv1sndx-console-")
    try:
        os.mkdir(os.path.join(work, "Größe"))
        if os.spawnv(os.P_WAIT, mksample, [mksample, os.path.join(work, "Größe", "ログ.res")]) != 0:
            return "mksample failed"
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(work)
            os.execvp("wine", ["wine", exe])
        shown, typed = b"", False
        deadline = time.time() + 120
        while time.time() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    break
                if not data:
                    break
                shown += data
            if not typed and b"name:" in ESCAPE.sub(b"", shown):
                time.sleep(0.3)
                os.write(fd, "Größe/ログ.res\rGröße/ログ\r".encode())
                typed = True
        else:
            os.kill(pid, 9)
        _, status = os.waitpid(pid, 0)
        text = ESCAPE.sub(b"", shown).decode("utf-8", "replace")
        problems = []
        if os.waitstatus_to_exitcode(status) != 0:
            problems.append(f"status {os.waitstatus_to_exitcode(status)}")
        for n in range(1, 5):
            if not os.path.isfile(os.path.join(work, "Größe", f"ログ{n}.wav")):
                problems.append(f"Größe/ログ{n}.wav was not written")
            if f"File: Größe/ログ{n}.wav" not in text:
                problems.append(f"the console does not show Größe/ログ{n}.wav")
        if problems:
            print(text[-1500:])
            return "; ".join(problems)
        print("console input and output kept the names intact")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
