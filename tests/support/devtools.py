"""Headless Chromium driven over its DevTools pipe, for the web page's tests
and screenshots: no WebDriver and no WebSocket, only the two file
descriptors Chromium reads (3) and writes (4) with --remote-debugging-pipe,
one JSON message each, ended by a NUL.

    with Browser() as browser:
        page = browser.new_page(width=390, height=844, mobile=True)
        page.navigate("http://127.0.0.1:8750/")
        page.wait_for("document.querySelectorAll('canvas').length > 0")

Every console error, uncaught exception and error log entry (CSP refusals
among them) of a page is kept in page.console, its warnings in
page.warnings, and the texts of the dialogs it opened (each dismissed) in
page.dialogs. The browser runs in a process group of its own, which close()
ends, also after a failure.
"""
import base64
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time


def find_chromium():
    """The Chromium program, or None."""
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(Exception):
    pass


class Browser:
    def __init__(self, program=None, start_timeout=30.0, env=None):
        self.program = program or find_chromium()
        if not self.program:
            raise BrowserError("chromium is not installed (scripts/setup installs it)")
        self.profile = tempfile.mkdtemp(prefix="nephelon-chromium-")
        self.next_id = 0
        self.buffer = b""
        self.pages = {}  # by session: where each event goes
        # The pipe's ends above 10, so that the 3< and 4> of bash's exec cannot clobber them.
        to_child_r, to_child_w = os.pipe()
        from_child_r, from_child_w = os.pipe()
        child_r = fcntl.fcntl(to_child_r, fcntl.F_DUPFD_CLOEXEC, 10)
        child_w = fcntl.fcntl(from_child_w, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(to_child_r)
        os.close(from_child_w)
        self.write_fd = to_child_w
        self.read_fd = from_child_r
        args = [
            self.program, "--headless=new", "--no-sandbox", "--remote-debugging-pipe",
            f"--user-data-dir={self.profile}", "--no-first-run", "--no-default-browser-check",
            "--disable-gpu", "--disable-extensions", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--mute-audio", "--hide-scrollbars",
            "--font-render-hinting=none", "about:blank",
        ]
        command = ["bash", "-c", f'exec "$@" 3<&{child_r} 4>&{child_w}', "bash", *args]
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, pass_fds=(child_r, child_w), stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log, start_new_session=True, env=env)
        os.close(child_r)
        os.close(child_w)
        try:
            self.call("Browser.getVersion", timeout=start_timeout)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def output(self):
        """What Chromium wrote to its standard output and error."""
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def _send(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.write_fd, data):]

    def _receive(self, deadline):
        """The next message, or None once deadline has passed."""
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.read_fd], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.read_fd, 1 << 20)
            if not chunk:
                raise BrowserError("chromium closed its DevTools pipe:\n" + self.output()[-3000:])
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def _dispatch(self, message):
        session = message.get("sessionId")
        page = self.pages.get(session)
        if page is not None:
            page._event(message["method"], message.get("params", {}))

    def pump(self, seconds):
        """Takes the events that arrive in the next seconds."""
        deadline = time.monotonic() + seconds
        while True:
            message = self._receive(deadline)
            if message is None:
                return
            if "method" in message:
                self._dispatch(message)

    def call(self, method, params=None, session=None, timeout=30.0):
        self.next_id += 1
        ident = self.next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._send(message)
        deadline = time.monotonic() + timeout
        while True:
            answer = self._receive(deadline)
            if answer is None:
                raise BrowserError(f"{method} had no answer in {timeout} s")
            if answer.get("id") == ident:
                if "error" in answer:
                    raise BrowserError(f"{method}: {answer['error'].get('message')}")
                return answer.get("result", {})
            if "method" in answer:
                self._dispatch(answer)

    def new_page(self, width=1280, height=900, mobile=False, dark=False):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        self.pages[session] = page
        for domain in ("Page", "Runtime", "Log"):
            page.call(f"{domain}.enable")
        page.resize(width, height, mobile)
        page.call("Emulation.setEmulatedMedia",
                  {"features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})
        return page

    def close(self):
        """Ends the browser; safe to call again."""
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait()
        for fd in (self.write_fd, self.read_fd):
            if fd >= 0:
                os.close(fd)
        self.write_fd = self.read_fd = -1
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        self.console = []  # texts of the errors the page met
        self.warnings = []
        self.dialogs = []  # alert, confirm and prompt texts, each dismissed
        self.loaded = False

    def _event(self, method, params):
        if method == "Page.loadEventFired":
            self.loaded = True
        elif method == "Page.javascriptDialogOpening":
            self.dialogs.append(params.get("message", ""))
            self.call("Page.handleJavaScriptDialog", {"accept": False})
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert", "warning"):
            texts = [str(a.get("value", a.get("description", ""))) for a in params.get("args", [])]
            kept = self.warnings if params["type"] == "warning" else self.console
            kept.append(f"console.{params['type']}: " + " ".join(texts))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            text = details.get("exception", {}).get("description") or details.get("text", "")
            self.console.append(f"uncaught: {text}")
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            if entry.get("level") in ("error", "warning"):
                kept = self.warnings if entry["level"] == "warning" else self.console
                kept.append(f"{entry.get('source')} {entry.get('level')}: {entry.get('text')} "
                            f"{entry.get('url', '')}".rstrip())

    def call(self, method, params=None, timeout=30.0):
        return self.browser.call(method, params, session=self.session, timeout=timeout)

    def resize(self, width, height, mobile=False):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
        if mobile:
            self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})

    def navigate(self, url, timeout=30.0):
        self.loaded = False
        answer = self.call("Page.navigate", {"url": url}, timeout=timeout)
        if answer.get("errorText"):
            raise BrowserError(f"{url}: {answer['errorText']}")
        deadline = time.monotonic() + timeout
        while not self.loaded:
            if time.monotonic() > deadline:
                raise BrowserError(f"{url} did not load in {timeout} s")
            self.browser.pump(0.1)

    def evaluate(self, expression, timeout=30.0):
        """The value of a script expression (a promise is awaited)."""
        answer = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in answer:
            details = answer["exceptionDetails"]
            raise BrowserError(details.get("exception", {}).get("description") or details.get("text", ""))
        return answer.get("result", {}).get("value")

    def wait_for(self, expression, timeout=30.0, interval=0.1):
        """Polls the expression until it is true; its value, or the last one
        and BrowserError once timeout has passed."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError(f"not true within {timeout} s: {expression} (last {value!r})")
            self.browser.pump(interval)

    def hover(self, x, y):
        """Rests the mouse pointer at (x, y) of the viewport."""
        self.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})

    def close(self):
        """Closes the tab; what it met stays in console, warnings and dialogs."""
        self.browser.call("Target.closeTarget", {"targetId": self.target})
        self.browser.pages.pop(self.session, None)

    def screenshot(self, path, full_page=True):
        params = {"format": "png", "captureBeyondViewport": full_page}
        if full_page:
            size = self.call("Page.getLayoutMetrics")["cssContentSize"]
            params["clip"] = {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}
        data = self.call("Page.captureScreenshot", params, timeout=60)["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))
