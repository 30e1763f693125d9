"""Puts the page together as one self-contained HTML file: the markup, the
style, the page's script, and the worker (the two WebAssembly builds with
their glue, plain and with SIMD, then worker.js) as text the page starts a
Web Worker from.

usage: assemble.py WEB_DIR VERSION OUT_HTML GLUE_JS... (plain, SIMD, and the
one that reads archives where it was built)
"""
import sys


def main(web, version, out, *glues):
    read = lambda p: open(p, encoding="utf-8").read()
    worker = "\n".join(read(g) for g in glues) + "\n" + read(f"{web}/worker.js")
    # The worker's text sits inside a <script> element, which ends at "</script".
    worker = worker.replace("</script", "<\\/script")
    html = read(f"{web}/page.html")
    for mark, text in (("/*STYLE*/", read(f"{web}/page.css")), ("/*PAGE*/", read(f"{web}/page.js")),
                       ("/*VERSION*/", version), ("/*WORKER*/", worker)):
        if mark not in html:
            sys.exit(f"assemble.py: {mark} is missing from page.html")
        html = html.replace(mark, text, 1)
    with open(out, "w", encoding="utf-8") as f:
        f.write(html)


if __name__ == "__main__":
    main(*sys.argv[1:])
