"""Puts the page together as one self-contained HTML file: the markup, the
style, the page's script (its parts joined in order), and the worker (the
WebAssembly builds with their glue, plain, with SIMD and with the reader of
disc images and archives, then the worker's parts) as text the page starts
a Web Worker from.

usage: assemble.py WEB_DIR VERSION OUT_HTML GLUE_JS... (plain, SIMD, and the
                   one that reads archives where it was built)
       assemble.py --scripts WEB_DIR OUT_DIR (the page's and the worker's own
                   scripts joined, without the glue, as page.js and worker.js
                   there: what eslint reads)
"""
import os
import sys

# The parts of each script, in the order they are joined: each may use what
# the ones before it define.
PAGE = ["page/start.js", "messages.js", "page/words.js", "page/zip.js", "page/files.js", "page/order.js",
        "page/list.js", "page/choose.js", "page/player.js", "page/keys.js", "page/scan.js", "page/take.js"]
WORKER = ["messages.js", "worker/slices.js", "worker.js"]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def joined(web, parts):
    return "".join(f"// --- {part}\n{read(os.path.join(web, part))}\n" for part in parts)


def scripts(web, out):
    os.makedirs(out, exist_ok=True)
    for name, parts in (("page.js", PAGE), ("worker.js", WORKER)):
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            f.write(joined(web, parts))


def main(web, version, out, *glues):
    worker = "\n".join(read(g) for g in glues) + "\n" + joined(web, WORKER)
    # The worker's text sits inside a <script> element, which ends at "</script".
    worker = worker.replace("</script", "<\\/script")
    html = read(f"{web}/page.html")
    # "use strict" first: it holds for the whole script only there.
    page = '"use strict";\n' + joined(web, PAGE)
    for mark, text in (("/*STYLE*/", read(f"{web}/page.css")), ("/*PAGE*/", page),
                       ("/*VERSION*/", version), ("/*WORKER*/", worker)):
        if mark not in html:
            sys.exit(f"assemble.py: {mark} is missing from page.html")
        html = html.replace(mark, text, 1)
    with open(out, "w", encoding="utf-8") as f:
        f.write(html)


if __name__ == "__main__":
    if sys.argv[1] == "--scripts":
        scripts(*sys.argv[2:])
    else:
        main(*sys.argv[1:])
