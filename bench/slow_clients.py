#!/usr/bin/env python3
"""Slow request bodies against the program's two servers (loopback only).

Starts the program in a home of its own with the phone controller on, then, for each
scenario and client count: opens that many connections that send a head announcing a
body and one byte of it, samples the program's thread count while they hang on, times
the page's (or the phone's) own requests beside them, closes them, and samples again.
Every loop is bounded; the program is stopped by its own pid at the end.

  bench/slow_clients.py PROGRAM [COUNTS...]   (default counts: 200 400)
"""
import json
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def threads(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return -1


def request(port, method, path, body=b"", headers=None, timeout=15.0):
    """One request on its own connection: (status, body, seconds); status 0 on failure."""
    start = time.monotonic()
    head = f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n"
    for k, v in (headers or {}).items():
        head += f"{k}: {v}\r\n"
    head += f"Content-Length: {len(body)}\r\n\r\n"
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.settimeout(timeout)
            s.sendall(head.encode() + body)
            data = b""
            while True:
                piece = s.recv(65536)
                if not piece:
                    break
                data += piece
    except OSError:
        return 0, b"", time.monotonic() - start
    took = time.monotonic() - start
    if not data.startswith(b"HTTP/1.1 "):
        return 0, data, took
    status = int(data[9:12])
    return status, data.split(b"\r\n\r\n", 1)[-1], took


def slow_clients(port, n, path, length, headers=None):
    socks = []
    head = f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: text/plain\r\n"
    for k, v in (headers or {}).items():
        head += f"{k}: {v}\r\n"
    head += f"Content-Length: {length}\r\n\r\n{{"
    for _ in range(n):
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            s.sendall(head.encode())
            socks.append(s)
        except OSError:
            break
    return socks


class Program:
    """The program in a home of its own, with the phone controller on; stopped by its pid."""

    def __init__(self, prog):
        self.home = tempfile.mkdtemp(prefix="ov-slow-")
        self.ui, self.pad = free_port(), free_port()
        cfg = os.path.join(self.home, "config", "DaderururAriz")
        os.makedirs(cfg)
        with open(os.path.join(cfg, "padcfg.json"), "w") as f:
            json.dump({"on": True, "port": self.pad, "code": "ABCD2345"}, f)
        drop = ("APPDATA", "DISPLAY", "XDG_RUNTIME_DIR", "LOCALAPPDATA")
        env = {k: v for k, v in os.environ.items() if k not in drop}
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"), DADERURURARIZ_ADDR=f"127.0.0.1:{self.ui}",
                   DADERURURARIZ_BEAM_ADDR="127.0.0.1:0", DADERURURARIZ_PAD_HOST="127.0.0.1")
        self.proc = subprocess.Popen([prog, "--background"], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def ready(self):
        for _ in range(200):
            if (request(self.ui, "GET", "/api/status", timeout=2)[0] == 200
                    and request(self.pad, "GET", "/pad", timeout=2)[0] == 200):
                return True
            time.sleep(0.1)
        return False

    def threads(self):
        return threads(self.proc.pid)

    def stop(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


PHONE = {"Content-Type": "application/json"}


def pair(p):
    st, body, took = request(p.pad, "POST", "/pad/hello", b'{"code":"ABCD2345"}', PHONE)
    token = json.loads(body).get("token", "") if st == 200 else ""
    return st, took, token


def run(prog, name, server, path, length, n):
    p = Program(prog)
    try:
        if not p.ready():
            return f"{name:30} the program did not answer"
        time.sleep(1)
        port = p.ui if server == "ui" else p.pad
        page = {"Origin": f"http://127.0.0.1:{p.ui}", "Content-Type": "application/json"}
        config = b"{}"  # the settings saved as they stand in a fresh home
        token = pair(p)[2]
        idle = p.threads()
        socks = slow_clients(port, n, path, length)
        peak = idle
        for _ in range(10):
            time.sleep(0.1)
            peak = max(peak, p.threads())
        answers = []
        for _ in range(3):
            if server == "ui":
                st, _, took = request(p.ui, "POST", "/api/config", config, page)
                answers.append(f"config {st} {took * 1000:.1f}ms")
            else:
                st, _, took = request(p.pad, "POST", "/pad/in", b'{"g":0.5}', dict(PHONE, **{"X-Pad-Token": token}))
                answers.append(f"in {st} {took * 1000:.1f}ms")
                st, took, token = pair(p)
                answers.append(f"hello {st} {took * 1000:.1f}ms")
            peak = max(peak, p.threads())
        for s in socks:
            s.close()
        time.sleep(1)
        after1 = p.threads()
        time.sleep(9)
        after10 = p.threads()
        locked = pair(p)[0]
        return (f"{name:30} {len(socks):5} {idle:8} {peak:8} {after1:7} {after10:8} {locked:6}  "
                + ", ".join(answers))
    finally:
        p.stop()


def main():
    prog = os.path.abspath(sys.argv[1])
    counts = [int(a) for a in sys.argv[2:]] or [200, 400]
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 8192)), hard))
    scenarios = [
        ("UI POST /api/config", "ui", "/api/config", 4000),
        ("UI POST /api/pad", "ui", "/api/pad", 4000),
        ("UI POST /api/ring/load (upload)", "ui", "/api/ring/load", 4000),
        ("pad POST /pad/in (no token)", "pad", "/pad/in", 100),
        ("pad POST /pad/hello", "pad", "/pad/hello", 100),
    ]
    print(f"{'slow clients on':30} {'count':>5} {'thr idle':>8} {'thr peak':>8} {'thr +1s':>7} {'thr +10s':>8} "
          f"{'pair':>6}  the page's / phone's own requests beside them (status, answer time)")
    for name, server, path, length in scenarios:
        for n in counts:
            print(run(prog, name, server, path, length, n), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
