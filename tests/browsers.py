"""The three browser engines the page is tested in, each driven through its
own remote protocol with nothing but the standard library: Chromium through
chromedriver and WebKitGTK through WebKitWebDriver (both W3C WebDriver over
HTTP), Firefox ESR through Marionette (Debian packages no geckodriver).

    with engine("firefox") as page:
        page.open("file:///...")
        page.run("return document.title")
        page.choose("#pick", "/tmp/a.res")

All three take the same calls: open, run, run_async, choose, screenshot.
"""
import base64
import contextlib
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
ENGINES = ("chromium", "firefox", "webkit")


class Failed(Exception):
    """What the browser said when a command failed."""


def freeport():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def waitfor(port, process, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise Failed(f"the browser ended with status {process.returncode}")
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            time.sleep(0.2)
    raise Failed(f"nothing listens on port {port}")


class Page:
    """The calls every engine answers; `command` is each protocol's own."""

    def open(self, url):
        self.command("url", {"url": url})

    def run(self, script, *args):
        return self.command("execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args, seconds=60):
        self.command("timeouts", {"script": int(seconds * 1000)})
        return self.command("execute/async", {"script": script, "args": list(args)})

    def choose(self, css, path):
        """Gives a file input a file from disk, as the user's file dialog would."""
        found = self.command("element", {"using": "css selector", "value": css})
        self.command(f"element/{found[ELEMENT]}/value", {"text": path})

    def resize(self, width, height):
        """Makes the browser's window that size (what the page gets of it is
        a little less in some engines)."""
        self.command("window/rect", {"width": width, "height": height})

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.command("screenshot", None)))

    def wait(self, script, seconds=60, *args):
        """Waits until `script` returns something true, and returns it."""
        deadline = time.monotonic() + seconds
        while True:
            value = self.run(script, *args)
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.05)


class WebDriver(Page):
    """W3C WebDriver over HTTP, as chromedriver and WebKitWebDriver speak it."""

    def __init__(self, argv, port, capabilities):
        # A group of its own, so that the driver, its browser and a virtual
        # display end together.
        self.process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        waitfor(port, self.process).close()
        self.http = http.client.HTTPConnection("127.0.0.1", port, timeout=180)
        self.session = None
        self.session = self.post("/session", {"capabilities": {"alwaysMatch": capabilities}})["sessionId"]

    def post(self, path, body, method="POST"):
        self.http.request(method, path, body=None if body is None else json.dumps(body),
                          headers={"Content-Type": "application/json"})
        answer = json.loads(self.http.getresponse().read() or b"{}")
        value = answer.get("value")
        if isinstance(value, dict) and "error" in value:
            raise Failed(f"{value['error']}: {value.get('message', '')}")
        return value

    def command(self, name, body):
        path = f"/session/{self.session}/{name}"
        return self.post(path, body, "GET" if body is None else "POST")

    def phone(self, width, height):
        """Lays the page out as a phone of that size shows it (Chromium only)."""
        self.command("goog/cdp/execute", {"cmd": "Emulation.setDeviceMetricsOverride",
                                          "params": {"width": width, "height": height,
                                                     "deviceScaleFactor": 2, "mobile": True}})

    def quit(self):
        try:
            if self.session:
                self.post(f"/session/{self.session}", None, "DELETE")
        finally:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


class Marionette(Page):
    """Firefox's own remote protocol: length-prefixed JSON over a socket."""

    NAMES = {"url": "WebDriver:Navigate", "execute/sync": "WebDriver:ExecuteScript",
             "execute/async": "WebDriver:ExecuteAsyncScript", "timeouts": "WebDriver:SetTimeouts",
             "element": "WebDriver:FindElement", "screenshot": "WebDriver:TakeScreenshot",
             "window/rect": "WebDriver:SetWindowRect"}

    def __init__(self, binary, width, height):
        self.profile = tempfile.mkdtemp(prefix="kv1sndx-firefox-")
        port = freeport()
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for pref, value in (("marionette.port", port), ("browser.shell.checkDefaultBrowser", False),
                                ("datareporting.policy.dataSubmissionEnabled", False),
                                ("toolkit.telemetry.reportingpolicy.firstRun", False),
                                ("app.update.disabledForTesting", True),
                                ("network.captive-portal-service.enabled", False),
                                ("browser.startup.homepage_override.mstone", "ignore"),
                                ("media.autoplay.default", 0)):
                f.write(f"user_pref({json.dumps(pref)}, {json.dumps(value)});\n")
        self.process = subprocess.Popen(
            [binary, "--marionette", "--headless", "--no-remote", "--profile", self.profile,
             f"--width={width}", f"--height={height}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env={**os.environ, "MOZ_HEADLESS": "1"})
        self.socket = waitfor(port, self.process)
        self.socket.settimeout(180)
        self.buffer = b""
        self.next = 0
        self.receive()  # the server's greeting
        self.send("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.socket.recv(65536)
        length, _, rest = self.buffer.partition(b":")
        while len(rest) < int(length):
            rest += self.socket.recv(1 << 20)
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def send(self, name, params):
        self.next += 1
        data = json.dumps([0, self.next, name, params or {}]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            answer = self.receive()
            if answer[0] == 1 and answer[1] == self.next:
                break
        if answer[2]:
            raise Failed(f"{answer[2].get('error')}: {answer[2].get('message', '')}")
        result = answer[3]
        return result.get("value", result) if isinstance(result, dict) else result

    def command(self, name, body):
        if name.startswith("element/") and name.endswith("/value"):
            return self.send("WebDriver:ElementSendKeys", {"id": name.split("/")[1], **body})
        if name == "screenshot":
            body = {"full": False}  # the window, as the other engines take it
        return self.send(self.NAMES[name], body)

    def quit(self):
        try:
            self.send("Marionette:Quit", {})
        except (Failed, OSError):
            pass
        finally:
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)


def available(name):
    """Why `name` cannot be started here, or None when it can."""
    needs = {"chromium": ["chromium", "chromedriver"], "firefox": ["firefox-esr"],
             "webkit": ["WebKitWebDriver", "xvfb-run"]}[name]
    missing = [n for n in needs if not shutil.which(n)]
    if name == "webkit" and not os.path.exists(MINIBROWSER):
        missing.append(MINIBROWSER)
    return f"{', '.join(missing)} not installed" if missing else None


MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


@contextlib.contextmanager
def engine(name, width=1000, height=900):
    if name == "chromium":
        port = freeport()
        args = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--autoplay-policy=no-user-gesture-required", f"--window-size={width},{height}"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium will not start as root without it
        page = WebDriver([shutil.which("chromedriver"), f"--port={port}"], port,
                         {"browserName": "chrome",
                          "goog:chromeOptions": {"binary": shutil.which("chromium"), "args": args}})
    elif name == "firefox":
        page = Marionette(shutil.which("firefox-esr"), width, height)
    else:
        port = freeport()
        # WebKitGTK draws on a display: a virtual one of the page's size.
        page = WebDriver(["xvfb-run", "-a", "-s", f"-screen 0 {width}x{height}x24",
                          shutil.which("WebKitWebDriver"), f"--port={port}"], port,
                         {"browserName": "MiniBrowser",
                          "webkitgtk:browserOptions": {"binary": MINIBROWSER,
                                                       "args": ["--automation", f"--geometry={width}x{height}"]}})
    try:
        yield page
    finally:
        page.quit()
