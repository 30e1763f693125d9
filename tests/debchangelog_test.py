"""The Debian changelog made from CHANGELOG.md: every item as written, its
brackets, stars and backslashes too, and the project's own changelog
parsed by Debian's dpkg-parsechangelog where it is there.

usage: debchangelog_test.py CONVERTER CHANGELOG.md VERSION
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile


def main(converter, changelog, version):
    sys.path.insert(0, os.path.dirname(os.path.abspath(converter)))
    import debchangelog  # the converter under test, from its own folder
    problems = []

    markdown = "\n".join([
        "# Changelog", "", "Prose that is left out.", "",
        "## 2.0.1 (2026-12-20)", "",
        "- Later the same day.", "",
        "## 2.0.0 (2026-12-20)", "",
        "- A `[bracket` opens here",
        "  and closes] on the next line.",
        "* A star item, with Ctrl+\\ in it.",
        "",
        "## 1.0.0 (2026-12-01)", "",
        "- The first.", "",
    ])
    want = "\n".join([
        "kv1sndx (2.0.1) unstable; urgency=medium", "",
        "  * Later the same day.", "",
        " -- Someone <s@example.org>  Sun, 20 Dec 2026 01:00:00 +0000", "",
        "kv1sndx (2.0.0) unstable; urgency=medium", "",
        "  * A `[bracket` opens here",
        "    and closes] on the next line.",
        "  * A star item, with Ctrl+\\ in it.", "",
        " -- Someone <s@example.org>  Sun, 20 Dec 2026 00:00:00 +0000", "",
        "kv1sndx (1.0.0) unstable; urgency=medium", "",
        "  * The first.", "",
        " -- Someone <s@example.org>  Tue, 01 Dec 2026 00:00:00 +0000", "",
    ])
    got = debchangelog.convert(markdown, "kv1sndx", "Someone <s@example.org>")
    if got != want:
        problems.append(f"converted:\n{got}\nwanted:\n{want}")

    # The project's own changelog: its newest entry is the project's version.
    work = tempfile.mkdtemp(prefix="kv1sndx-changelog-")
    try:
        out = os.path.join(work, "changelog.gz")
        debchangelog.main(changelog, out, "kv1sndx", "Someone <s@example.org>")
        with gzip.open(out, "rt", encoding="utf-8") as f:
            text = f.read()
        if not text.startswith(f"kv1sndx ({version}) "):
            problems.append(f"the newest entry is not version {version}: {text.splitlines()[0]}")
        if shutil.which("dpkg-parsechangelog"):
            plain = os.path.join(work, "changelog")
            with open(plain, "w", encoding="utf-8") as f:
                f.write(text)
            parsed = subprocess.run(["dpkg-parsechangelog", "-l", plain, "--all"],
                                    capture_output=True, text=True)
            if parsed.returncode != 0 or parsed.stderr:
                problems.append(f"dpkg-parsechangelog says: {parsed.stderr}")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for p in problems:
        print(p, file=sys.stderr)
    print(f"{0 if problems else 1} passed, {len(problems)} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
