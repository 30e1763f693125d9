"""Types at a real console to the Windows program under Wine, through a
pseudo-terminal: non-ASCII names reach the file system and the console
intact, and the run waits for Enter before its window closes only where the
console is its own.

usage: wineconsole.py MKSAMPLE
Skipped (status 77) unless KV1SNDX_RUNNER is wine and KV1SNDX_EXE names the .exe.

Two ways in: through cmd /c, as from a Command Prompt, where the console has
another process and the output must stay as it always was; and directly, where
Wine gives the program a console of its own, as a double click in Explorer
does, and it must end with "Press Enter to close this window." and wait.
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
PAUSE = "Press Enter to close this window."


def session(argv, work, answers, pause):
    """Runs argv at a pseudo-terminal in work, types the answers at the first
    prompt and, once the pause shows, Enter; returns (status, what was shown,
    whether it was still waiting a second after the pause showed)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execvp(argv[0], argv)
    shown, typed, paused, waited = b"", False, None, False
    deadline = time.time() + 120
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                break
            if not data:
                break
            shown += data
        text = ESCAPE.sub(b"", shown).decode("utf-8", "replace")
        if not typed and "name:" in text:
            time.sleep(0.3)
            os.write(fd, answers.encode())
            typed = True
        if pause and paused is None and PAUSE in text:
            paused = time.time()
        if paused is not None and not waited and time.time() - paused > 1.0:
            waited = os.waitpid(pid, os.WNOHANG) == (0, 0)
            os.write(fd, b"\r")
            paused = 0.0
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), ESCAPE.sub(b"", shown).decode("utf-8", "replace"), waited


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
        problems = []
        for way, argv, pause in (("from cmd", ["wine", "cmd", "/c", exe], False),
                                 ("its own console", ["wine", exe], True)):
            base = "ログ" if pause else "記録"
            status, text, waited = session(argv, work, f"Größe/ログ.res\rGröße/{base}\r", pause)
            if status != 0:
                problems.append(f"{way}: status {status}")
            for n in range(1, 5):
                if not os.path.isfile(os.path.join(work, "Größe", f"{base}{n}.wav")):
                    problems.append(f"{way}: Größe/{base}{n}.wav was not written")
                if f"File: Größe/{base}{n}.wav" not in text:
                    problems.append(f"{way}: the console does not show Größe/{base}{n}.wav")
            if pause and not (text.rstrip().endswith(PAUSE) and waited):
                problems.append(f"{way}: no pause before the window closes")
            if not pause and PAUSE in text:
                problems.append(f"{way}: a pause where the console is not the program's own")
            if problems:
                print(text[-1500:])
        if problems:
            return "; ".join(problems)
        print("names intact at the console; the pause only in a console of its own")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
