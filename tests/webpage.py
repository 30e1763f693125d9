"""Opens the built web page from disk in headless Chromium and checks it
against the console tool: the list, the warnings, every WAV file and the
zip; a file without recordings and a file that cannot be read; and takes
the screenshot of the demo file for the README.

usage: webpage.py PAGE KV1SNDX MKSAMPLE SCREENSHOT
Runs under /usr/bin/python3, whose packages hold selenium (Debian's
python3-selenium), with Debian's chromium and chromium-driver.
"""
import base64
import datetime
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.support.ui import WebDriverWait


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1000,900"):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(driver), options=options)


def choose(page, path, seconds=60):
    """Gives the page a file through its file button and waits for the scan to end."""
    page.execute_script("document.body.dataset.state = ''")
    page.find_element(By.ID, "pick").send_keys(path)
    WebDriverWait(page, seconds).until(lambda p: p.execute_script("return document.body.dataset.state") == "done")


def fetched(page, url):
    """The bytes behind a blob URL of the page."""
    data = page.execute_async_script(
        """const done = arguments[arguments.length - 1];
        fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {
          let s = ""; const u = new Uint8Array(b);
          for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode(...u.subarray(i, i + 0x8000));
          done(btoa(s));
        });""", url)
    return base64.b64decode(data)


def allzip(page):
    """The address of the zip of all recordings, which the page makes once asked for it."""
    page.execute_script("document.getElementById('all').dispatchEvent(new Event('focus'))")
    return page.find_element(By.ID, "all").get_attribute("href")


def main(page_html, tool, mksample, screenshot):
    tool, mksample = os.path.abspath(tool), os.path.abspath(mksample)
    work = tempfile.mkdtemp(prefix="kv1sndx-web-")
    problems = []
    try:
        faults = os.path.join(work, "faults.res")
        subprocess.run([mksample, "--faults", faults], check=True)
        subprocess.run([mksample, os.path.join(work, "sample.res")], check=True)
        os.mkdir(os.path.join(work, "tool"))
        ran = subprocess.run([tool, faults, "-o", os.path.join(work, "tool", "faults")],
                             capture_output=True, text=True)
        listed = subprocess.run([tool, "--list", "faults.res"], cwd=work, capture_output=True,
                                text=True).stdout
        rows = [l.split() for l in listed.splitlines()[1:-1]]
        page = browser()
        page.set_script_timeout(60)
        try:
            page.get("file://" + os.path.abspath(page_html))

            choose(page, faults)
            items = page.find_elements(By.CSS_SELECTOR, "#list li")
            if len(items) != len(rows):
                problems.append(f"{len(items)} recordings listed, the tool lists {len(rows)}")
            for item, row in zip(items, rows):
                number, offset, samples, _, name = row
                if item.get_attribute("data-offset") != offset or item.get_attribute("data-samples") != samples:
                    problems.append(f"recording {number}: offset or length differs from the tool's")
                link = item.find_element(By.TAG_NAME, "a")
                if link.get_attribute("download") != name:
                    problems.append(f"recording {number} is named {link.get_attribute('download')}, not {name}")
                with open(os.path.join(work, "tool", name), "rb") as f:
                    if fetched(page, link.get_attribute("href")) != f.read():
                        problems.append(f"{name} differs from the console tool's")
            if items:
                items[-1].find_element(By.CSS_SELECTOR, "button.play").click()
                played = page.execute_script("return document.getElementById('player').src")
                if played != items[-1].find_element(By.TAG_NAME, "a").get_attribute("href"):
                    problems.append("the play button does not put its recording in the player")
            notes = [li.text for li in page.find_elements(By.CSS_SELECTOR, "#warnings li")]
            if len(notes) != len(ran.stderr.splitlines()):
                problems.append(f"warnings shown: {notes}; the tool gave: {ran.stderr!r}")
            elif not any("passed by" in n for n in notes) or not any("cut off" in n for n in notes):
                problems.append(f"the warnings do not say what the tool says: {notes}")
            everything = fetched(page, allzip(page))
            with zipfile.ZipFile(io.BytesIO(everything)) as z:
                if z.testzip() is not None or sorted(z.namelist()) != sorted(r[4] for r in rows):
                    problems.append(f"the zip holds {z.namelist()}")
                for r in rows:
                    with open(os.path.join(work, "tool", r[4]), "rb") as f:
                        if r[4] in z.namelist() and z.read(r[4]) != f.read():
                            problems.append(f"{r[4]} in the zip differs from the tool's")

            # The File each choice gives the page, kept before the page lets
            # go of it (a listener that captures runs before the page's own).
            page.execute_script("document.getElementById('pick').addEventListener('change', "
                                "(e) => { window.lastpicked = e.target.files[0]; }, true)")
            plain = os.path.join(work, "plain.res")
            with open(plain, "wb") as f:
                f.write(b"MOV MOVE no chunk here " * 100)
            choose(page, plain)
            said = page.find_element(By.ID, "what").text
            if said != "No recordings were found in the 2,300 bytes of plain.res.":
                problems.append(f"a file without recordings says {said!r}")

            # A file changed after it was chosen is one the browser will not read:
            # the page is given the File it was given for plain.res again.
            with open(plain, "ab") as f:
                f.write(b"changed")
            os.utime(plain, (time.time() + 5, time.time() + 5))
            page.execute_script("document.body.dataset.state = ''; start(window.lastpicked)")
            WebDriverWait(page, 60).until(lambda p: p.execute_script("return document.body.dataset.state") == "done")
            said = page.find_element(By.ID, "what").text
            notes = [li.text for li in page.find_elements(By.CSS_SELECTOR, "#warnings li")]
            if "could not be read" not in said or not any("could not be read" in n for n in notes):
                problems.append(f"an unreadable file says {said!r} and {notes}")
            if not any("changed or went away" in n for n in notes) or any("permission" in n for n in notes):
                problems.append(f"a file changed while read is said to be {notes}")
            empty = os.path.join(work, "empty.res")
            open(empty, "wb").close()
            choose(page, empty)
            said = page.find_element(By.ID, "what").text
            if said != "empty.res is empty.":
                problems.append(f"an empty file says {said!r}")

            # A name with blanks and non-ASCII letters, as a second download
            # of a file is named: listed whole, the files named from it.
            odd = os.path.join(work, "2 échantillon (1).res")
            shutil.copy(os.path.join(work, "sample.res"), odd)
            choose(page, odd)
            links = [a.get_attribute("download") for a in page.find_elements(By.CSS_SELECTOR, "#list li a")]
            want = [f"2 échantillon (1){n}.wav" for n in range(1, 5)]
            if links != want:
                problems.append(f"a name with blanks lists {links}, not {want}")
            # Its zip: entries dated today, made on Unix, their names UTF-8,
            # as unzip shows them.
            everything = fetched(page, allzip(page))
            with zipfile.ZipFile(io.BytesIO(everything)) as z:
                for info in z.infolist():
                    dated = datetime.date(*info.date_time[:3]) if info.date_time[1] > 0 else None
                    if dated is None or abs((dated - datetime.date.today()).days) > 1 \
                            or info.create_system != 3 \
                            or not info.flag_bits & 0x800:
                        problems.append(f"zip entry {info.filename}: date {info.date_time}, "
                                        f"system {info.create_system}, flags {info.flag_bits:#x}")
            if shutil.which("unzip"):
                saved = os.path.join(work, "odd.zip")
                with open(saved, "wb") as f:
                    f.write(everything)
                names = subprocess.run(["unzip", "-Z1", saved], capture_output=True).stdout.decode("utf-8", "replace")
                if names.split("\n")[:-1] != want:
                    problems.append(f"unzip shows the names as {names!r}")
            # Chosen again, the same file is read again.
            try:
                choose(page, odd, seconds=10)
                if len(page.find_elements(By.CSS_SELECTOR, "#list li")) != 4:
                    problems.append("the same file chosen again lists nothing")
            except TimeoutException:
                problems.append("the same file chosen again is not read")
            # Dropped on the zone: one scan, one worker. Two files at once:
            # the first is read, and the page says the other was not.
            with open(os.path.join(work, "sample.res"), "rb") as f:
                sample = base64.b64encode(f.read()).decode()
            page.execute_script("""
                window.workers = 0;
                const Made = Worker;
                window.Worker = function (url) { window.workers++; return new Made(url); };
                window.dropfiles = (names) => {
                  const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
                  const dt = new DataTransfer();
                  for (const n of names) dt.items.add(new File([bytes], n));
                  document.body.dataset.state = "";
                  document.getElementById("drop").dispatchEvent(
                    new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
                };""", sample)
            for names in (["one.res"], ["first.res", "second.res"]):
                page.execute_script("window.workers = 0; window.dropfiles(arguments[0])", names)
                WebDriverWait(page, 60).until(lambda p: p.execute_script("return document.body.dataset.state") == "done")
                made = page.execute_script("return window.workers")
                rows = len(page.find_elements(By.CSS_SELECTOR, "#list li"))
                notes = [li.text for li in page.find_elements(By.CSS_SELECTOR, "#warnings li")]
                if made != 1 or rows != 4:
                    problems.append(f"a drop of {names} started {made} workers and listed {rows}")
                told = any("one file at a time" in n and "second.res" in n for n in notes)
                if told != (len(names) == 2):
                    problems.append(f"a drop of {names} says {notes}")
            # A worker that fails says so, as a message the page can tell.
            try:
                failed = page.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const w = new Worker(workerUrl);
                w.onmessage = (e) => { if (e.data.kind === "failed") { w.terminate(); done(e.data.message); } };
                w.onerror = (e) => done("error event: " + e.message);
                w.postMessage({});""")
            except TimeoutException:
                failed = None  # it never said anything: the page would wait for ever
            if not failed or failed.startswith("error event"):
                problems.append(f"a failing worker says {failed!r}")

            choose(page, os.path.join(work, "sample.res"))
            page.save_screenshot(screenshot)
        finally:
            page.quit()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if problems:
        print("\n".join(problems))
        return 1
    print("the page lists, plays and saves what the console tool extracts")
    return 0


if __name__ == "__main__":
    if not os.path.isfile(sys.argv[1]):
        print(f"{sys.argv[1]} is not built: skipped")
        sys.exit(77)
    sys.exit(main(*sys.argv[1:]))
