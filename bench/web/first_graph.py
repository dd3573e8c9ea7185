#!/usr/bin/env python3
"""The page's time to its first drawn graph in headless Chromium.

Drives chromedriver (plain HTTP/JSON WebDriver) against a running page: LOADS
loads of URL, each a fresh navigation, reading the page's own
'nephelon-first-graph' mark (set when the first chart's draw callback runs),
which counts from the navigation's start. Prints each load and the median
against the aim of one second.

  first_graph.py URL [--loads N] [--chromedriver PATH] [--chromium PATH]
"""

import argparse
import json
import socket
import statistics
import subprocess
import sys
import time
import urllib.request

MARK = "nephelon-first-graph"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, base):
        self.base = base
        self.session = None

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as reply:
            return json.loads(reply.read() or b"{}").get("value")

    def in_session(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def script(self, source):
        return self.in_session("POST", "/execute/sync", {"script": source, "args": []})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("--loads", type=int, default=7)
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    args = parser.parse_args()

    port = free_port()
    service = subprocess.Popen([args.chromedriver, f"--port={port}"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    driver = Driver(f"http://127.0.0.1:{port}")
    try:
        for _ in range(100):
            try:
                driver.call("GET", "/status")
                break
            except OSError:
                time.sleep(0.1)
        options = {"binary": args.chromium,
                   "args": ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,1024"]}
        driver.session = driver.call("POST", "/session", {
            "capabilities": {"alwaysMatch": {"browserName": "chrome", "goog:chromeOptions": options}}})["sessionId"]
        times = []
        for load in range(args.loads):
            # A blank page between loads, so each is a navigation of its own.
            driver.in_session("POST", "/url", {"url": "about:blank"})
            driver.in_session("POST", "/url", {"url": args.url})
            deadline = time.monotonic() + 20
            mark = None
            while mark is None and time.monotonic() < deadline:
                mark = driver.script(f"const m = performance.getEntriesByName('{MARK}')[0];"
                                     " return m ? m.startTime : null;")
                if mark is None:
                    time.sleep(0.02)
            if mark is None:
                status = driver.script("return document.body ? document.body.innerText.slice(0, 400) : ''")
                print(f"  load {load + 1}: no graph was drawn within 20 s; the page says: {status!r}",
                      file=sys.stderr)
                return 1
            # The favourite's own graph, drawn from its three series answers.
            favourite = None
            while favourite is None and time.monotonic() < deadline:
                favourite = driver.script("return document.querySelector('figure.favourite .chart canvas')"
                                          " ? performance.now() : null")
            if favourite is None:
                print(f"  load {load + 1}: the favourite's graph was not drawn within 20 s", file=sys.stderr)
                return 1
            times.append(mark)
            print(f"  load {load + 1}: first graph drawn at {mark:.0f} ms; the favourite's graph seen by"
                  f" {favourite:.0f} ms")
        median = statistics.median(times)
        print(f"  time to first drawn graph: median {median:.0f} ms of {len(times)} loads"
              f" (first {times[0]:.0f} ms, best {min(times):.0f} ms) (aim: under 1000 ms)")
        return 0
    finally:
        if driver.session:
            try:
                driver.in_session("DELETE", "")
            except OSError:
                pass
        service.terminate()
        service.wait(10)


if __name__ == "__main__":
    sys.exit(main())
