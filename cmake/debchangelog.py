"""Turns CHANGELOG.md into the Debian changelog of a native package,
compressed as Debian wants it (gzip -9n).

usage: debchangelog.py CHANGELOG.md OUT.gz NAME MAINTAINER

Each "## VERSION (YYYY-MM-DD)" heading starts an entry; each item of its
list ("- " or "* ") becomes a "  * " item, with its indented lines after it.
Anything else between the entries (prose, blank lines) is left out. An
entry is dated at midnight of its day (UTC), an hour later for each older
entry of the same day, so that every entry is newer than the one below it,
as Debian wants.
"""
import datetime
import email.utils
import gzip
import re
import sys


HEADING = r"^## (\S+) \((\d{4})-(\d{2})-(\d{2})\)"


def convert(markdown, name, maintainer):
    out = []
    date = None
    days = [m.groups()[1:] for m in re.finditer(HEADING, markdown, re.MULTILINE)]
    entry = 0

    def close():
        if date is not None:
            out.append("")
            out.append(f" -- {maintainer}  {date}")
            out.append("")

    for line in markdown.splitlines():
        heading = re.match(HEADING, line)
        item = re.match(r"^[-*] (.*)", line)
        more = re.match(r"^\s+(\S.*)", line)
        if heading:
            close()
            later = days[entry + 1:].count(heading.groups()[1:])  # older entries of the same day
            entry += 1
            day = datetime.datetime(*map(int, heading.groups()[1:]), later, tzinfo=datetime.timezone.utc)
            date = email.utils.format_datetime(day)
            out.append(f"{name} ({heading.group(1)}) unstable; urgency=medium")
            out.append("")
        elif date is not None and item:
            out.append(f"  * {item.group(1)}")
        elif date is not None and more and out and out[-1].startswith(("  * ", "    ")):
            out.append(f"    {more.group(1)}")
    close()
    return "\n".join(out).rstrip("\n") + "\n"


def main(src, dst, name, maintainer):
    with open(src, encoding="utf-8") as f:
        text = convert(f.read(), name, maintainer)
    with open(dst, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as z:
            z.write(text.encode("utf-8"))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
