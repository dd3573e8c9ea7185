#!/usr/bin/env python3
"""One run of `nephelon --headless` serving the web page, with or without a load.

Starts the headless run (its command after --), waits for its page, connects
EVENTS clients holding /api/events and then starts the simulator (its command
in --sim), so that every client is there before the first change; POLLERS
clients fetch /api/current once a second. The simulator is stopped a
simulated day before the end, so the last events reach everyone before the
run stops. All sockets are non-blocking on one selector; the run is bounded
by the headless run's own --stop-after-days and a time-out.

Prints the run's day lines, what each event client got (every client must
have got the same events in the same order, and none may have been cut off),
the pollers' answers, and the main thread's CPU time between day 1 and the
simulator's stop: the cycle runs on that thread.

  load.py --port PORT --sim 'SIM ARGS' [--events 100] [--pollers 20]
          [--days 30] [--timeout S] -- NEPHELON --headless ...
"""

import argparse
import hashlib
import os
import selectors
import shlex
import socket
import subprocess
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def main_thread_cpu(pid):
    """The main thread's user and system time, in seconds."""
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


class EventClient:
    def __init__(self, port):
        self.sock = socket.socket()
        self.sock.setblocking(False)
        self.sock.connect_ex(("127.0.0.1", port))
        self.out = b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n"
        self.buffer = b""
        self.headers = None
        self.counts = {}
        self.digest = hashlib.sha256()
        self.closed = False
        self.cut_off = False

    def readable(self, data):
        self.buffer += data
        if self.headers is None:
            end = self.buffer.find(b"\r\n\r\n")
            if end < 0:
                return
            self.headers = self.buffer[:end].decode("latin-1")
            self.buffer = self.buffer[end + 4:]
            self.chunked = "chunked" in self.headers.lower()
            self.raw = b""
        if self.chunked:
            self.raw += self.buffer
            self.buffer = b""
            body = b""
            while True:
                line = self.raw.find(b"\r\n")
                if line < 0:
                    break
                size = int(self.raw[:line].split(b";")[0] or b"0", 16)
                if len(self.raw) < line + 2 + size + 2:
                    break
                body += self.raw[line + 2:line + 2 + size]
                self.raw = self.raw[line + 2 + size + 2:]
            self.text = getattr(self, "text", b"") + body
        else:
            self.text = getattr(self, "text", b"") + self.buffer
            self.buffer = b""
        while True:
            end = self.text.find(b"\n\n")
            if end < 0:
                break
            block, self.text = self.text[:end], self.text[end + 2:]
            name = None
            for line in block.split(b"\n"):
                if line.startswith(b"event:"):
                    name = line[6:].strip().decode()
            if name:
                self.counts[name] = self.counts.get(name, 0) + 1
                self.digest.update(block + b"\n\n")


class Poller:
    def __init__(self, port, source):
        self.port = port
        self.source = source
        self.sock = None
        self.next = time.monotonic()
        self.ok = 0
        self.failed = 0
        self.took = []

    def start(self):
        self.sock = socket.socket()
        self.sock.setblocking(False)
        self.sock.connect_ex(("127.0.0.1", self.port))
        self.out = (f"GET /api/current?source={self.source} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    "Connection: close\r\n\r\n").encode()
        self.reply = b""
        self.began = time.monotonic()
        self.next += 1.0

    def finished(self):
        if self.reply.startswith(b"HTTP/1.1 200") and b'"values"' in self.reply:
            self.ok += 1
        else:
            self.failed += 1
        self.took.append(time.monotonic() - self.began)
        self.sock = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--events", type=int, default=100)
    parser.add_argument("--pollers", type=int, default=20)
    parser.add_argument("--days", type=int, default=30)
    parser.add_argument("--factor", type=float, default=10000)
    parser.add_argument("--timeout", type=float, default=900)
    parser.add_argument("--log", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    log = open(args.log, "w")
    launched = time.time()
    run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=log, bufsize=0)
    os.set_blocking(run.stdout.fileno(), False)
    selector = selectors.DefaultSelector()
    selector.register(run.stdout, selectors.EVENT_READ, "run")
    clients, pollers, sim = [], [], None
    cpu = {}
    lines, pending = [], b""
    deadline = time.monotonic() + args.timeout
    ended = None  # when the run's output closed
    last_day = None  # when the last day's line came

    # The simulator's clock set to the run's own, a little ahead, so its
    # readings are never stale however late it starts.
    def start_sim():
        ahead = launched + (time.time() - launched) * args.factor + 600
        start = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(ahead))
        return subprocess.Popen(shlex.split(args.sim) + ["--start", start], stdout=subprocess.DEVNULL)

    def watch(sock, what, owner):
        try:
            selector.register(sock, what, owner)
        except KeyError:
            selector.modify(sock, what, owner)

    try:
        while time.monotonic() < deadline:
            now = time.monotonic()
            # After the run, what the clients still hold is read to its end.
            if ended and (all(c.closed for c in clients) or now > ended + 10):
                break
            for p in pollers if not ended else []:
                if p.sock is None and now >= p.next:
                    p.start()
                    watch(p.sock, selectors.EVENT_WRITE, p)
            for key, mask in selector.select(timeout=0.05):
                owner = key.data
                if owner == "run":
                    data = run.stdout.read()
                    if not data:
                        selector.unregister(run.stdout)
                        ended = time.monotonic()
                        continue
                    pending += data
                    while b"\n" in pending:
                        raw, pending = pending.split(b"\n", 1)
                        line = raw.decode(errors="replace")
                        lines.append(line)
                        if line.startswith("day "):
                            day = int(line.split()[1])
                            cpu[day] = main_thread_cpu(run.pid)
                            if day == args.days:
                                last_day = time.monotonic()
                            if day == args.days - 1 and sim:
                                sim.terminate()
                                sim.wait()
                                sim = None
                        if line.startswith("the web page is at") and not clients and sim is None:
                            clients = [EventClient(args.port) for _ in range(args.events)]
                            for c in clients:
                                watch(c.sock, selectors.EVENT_WRITE, c)
                            if not clients:
                                sim = start_sim()
                    continue
                sock = key.fileobj
                if mask & selectors.EVENT_WRITE:
                    try:
                        sent = sock.send(owner.out)
                    except OSError:
                        sent = -1
                    if sent < 0:
                        selector.unregister(sock)
                        sock.close()
                        if isinstance(owner, Poller):
                            owner.finished()
                        else:
                            owner.closed = True
                        continue
                    owner.out = owner.out[sent:]
                    if not owner.out:
                        selector.modify(sock, selectors.EVENT_READ, owner)
                    continue
                try:
                    data = sock.recv(65536)
                except OSError:
                    data = b""
                if isinstance(owner, Poller):
                    owner.reply += data
                    if not data:
                        selector.unregister(sock)
                        sock.close()
                        owner.finished()
                    continue
                if not data:
                    selector.unregister(sock)
                    sock.close()
                    owner.closed = True
                    # The server closes the streams as the run stops.
                    owner.cut_off = last_day is None or time.monotonic() < last_day - 0.5
                    continue
                owner.readable(data)
            # Every event client has its answer's head: start the pollers
            # and the simulator.
            if clients and sim is None and not pollers and all(c.headers for c in clients):
                if not all(c.headers.startswith("HTTP/1.1 200") for c in clients):
                    print("  an event client was refused", file=sys.stderr)
                    return 1
                pollers = [Poller(args.port, 0) for _ in range(args.pollers)]
                for i, p in enumerate(pollers):
                    p.next = time.monotonic() + i / max(1, args.pollers)
                sim = start_sim()
        if not ended:
            print(f"  the run did not end within {args.timeout:.0f} s", file=sys.stderr)
            return 1
        run.wait(30)
    finally:
        if sim:
            sim.terminate()
            sim.wait()
        if run.poll() is None:
            run.terminate()
            run.wait(30)
        for c in clients:
            if c.sock.fileno() >= 0:
                c.sock.close()

    days = sorted(cpu)
    for line in lines:
        if line.startswith("day "):
            print("  " + line)
    last = args.days - 1
    if 1 in cpu and last in cpu:
        per_day = (cpu[last] - cpu[1]) / (last - 1)
        print(f"  main thread CPU, day 1 to day {last} (the simulator running): {cpu[last] - cpu[1]:.2f} s,"
              f" {per_day * 1000:.1f} ms per simulated day")
    else:
        print(f"  no day 1 or day {last} line (days seen: {days})", file=sys.stderr)
        return 1
    if clients:
        digests = {c.digest.hexdigest() for c in clients}
        counts = [c.counts for c in clients]
        published = max(counts, key=lambda c: sum(c.values()))
        cut = sum(1 for c in clients if c.cut_off)
        same = all(c == published for c in counts) and len(digests) == 1 and cut == 0
        # A client cut off by the server reads its end before the run's own.
        print(f"  {len(clients)} event clients, each got: {published}; all the same events in the same order:"
              f" {'yes' if same else 'NO'} ({len(digests)} distinct streams,"
              f" {sum(1 for c in counts if c != published)} clients differ, {cut} cut off before the run's end)")
        took = sorted(t for p in pollers for t in p.took)
        print(f"  {len(pollers)} pollers: {sum(p.ok for p in pollers)} answers, {sum(p.failed for p in pollers)}"
              f" failed; answer times: median {took[len(took) // 2] * 1000:.0f} ms, 99th percentile"
              f" {took[len(took) * 99 // 100] * 1000:.0f} ms, slowest {took[-1] * 1000:.0f} ms,"
              f" {sum(1 for t in took if t > 1)} over 1 s")
        if not same or not published.get("reading") or not published.get("logged"):
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
