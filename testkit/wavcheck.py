"""Reads WAV files back with Python's own wave module and compares them with
the sample bytes they should hold.

usage: wavcheck.py WAV RAW [WAV RAW ...]
"""
import sys
import wave


def check(wavpath, rawpath):
    with open(rawpath, "rb") as f:
        want = f.read()
    with wave.open(wavpath, "rb") as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype())
        if params != (1, 1, 22050, "NONE"):
            return f"{wavpath}: format {params}, not 8-bit mono 22050 Hz PCM"
        if w.getnframes() != len(want):
            return f"{wavpath}: {w.getnframes()} frames, not {len(want)}"
        got = w.readframes(w.getnframes() + 1)
    if got != want:
        return f"{wavpath}: samples differ"
    return None


def main(args):
    if len(args) % 2 != 0 or not args:
        print(__doc__, file=sys.stderr)
        return 2
    problems = [p for p in (check(args[i], args[i + 1]) for i in range(0, len(args), 2)) if p]
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
