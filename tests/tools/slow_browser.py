#!/usr/bin/python3
"""A browser that starts like a busy PC's: runs the real chromium behind a relay on the
--remote-debugging-pipe descriptors (3: commands in, 4: replies and events out) and, as
asked, holds back replies, hides the page targets or refuses calls for a while.

  slow_browser.py [--delay METHOD=SECONDS]... [--hide-pages N] [--refuse METHOD=N]...
                  -- chromium-args...

--delay METHOD=S   the replies to METHOD leave S seconds late
--hide-pages N     the first N replies to Target.getTargets list no page
--refuse METHOD=N  the first N calls of METHOD are answered with an error
"""
import fcntl
import json
import os
import signal
import subprocess
import sys
import threading
import time


def main():
    args = sys.argv[1:]
    delay, refuse, hide = {}, {}, 0
    while args and args[0] != "--":
        opt, val = args[0], args[1]
        args = args[2:]
        if opt == "--delay":
            m, s = val.split("=")
            delay[m] = float(s)
        elif opt == "--refuse":
            m, n = val.split("=")
            refuse[m] = int(n)
        elif opt == "--hide-pages":
            hide = int(val)
    chromium_args = args[1:]

    # The child's own pair of pipes, kept above 4 here and moved to 3 and 4 in it.
    def high(fd):
        h = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(fd)
        return h

    c_in_r, c_in_w = (high(fd) for fd in os.pipe())
    c_out_r, c_out_w = (high(fd) for fd in os.pipe())

    def child_fds():
        os.dup2(c_in_r, 3, inheritable=True)
        os.dup2(c_out_w, 4, inheritable=True)

    our_in = os.dup(3)
    our_out = os.dup(4)
    os.close(3)
    os.close(4)
    child = subprocess.Popen(["chromium"] + chromium_args, preexec_fn=child_fds, close_fds=False,
                             stdin=subprocess.DEVNULL)
    # Stopped by its parent: the browser stops with it.
    signal.signal(signal.SIGTERM, lambda *a: (child.terminate(), os._exit(0)))
    os.close(c_in_r)
    os.close(c_out_w)

    out_lock = threading.Lock()
    methods = {}  # id -> method of the calls sent on
    state = {"hide": hide}

    def write_out(data):
        with out_lock:
            os.write(our_out, data)

    def send_reply(msg, after):
        def go():
            if after > 0:
                time.sleep(after)
            write_out(json.dumps(msg).encode() + b"\0")
        threading.Thread(target=go, daemon=True).start()

    def from_us():
        buf = b""
        while True:
            data = os.read(our_in, 65536)
            if not data:
                os.close(c_in_w)
                return
            buf += data
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                try:
                    m = json.loads(raw)
                except ValueError:
                    continue
                meth = m.get("method", "")
                if refuse.get(meth, 0) > 0:
                    refuse[meth] -= 1
                    reply = {"id": m.get("id"), "error": {"code": -32000, "message": "not yet"}}
                    if "sessionId" in m:
                        reply["sessionId"] = m["sessionId"]
                    send_reply(reply, 0)
                    continue
                methods[m.get("id")] = meth
                os.write(c_in_w, raw + b"\0")

    def from_child():
        buf = b""
        while True:
            data = os.read(c_out_r, 65536)
            if not data:
                os.close(our_out)
                return
            buf += data
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                try:
                    m = json.loads(raw)
                except ValueError:
                    continue
                meth = methods.pop(m.get("id"), None) if "id" in m else None
                if meth == "Target.getTargets" and state["hide"] > 0 and "result" in m:
                    state["hide"] -= 1
                    m["result"]["targetInfos"] = [t for t in m["result"].get("targetInfos", [])
                                                  if t.get("type") != "page"]
                if meth in delay:
                    send_reply(m, delay[meth])
                else:
                    write_out(json.dumps(m).encode() + b"\0")

    threading.Thread(target=from_us, daemon=True).start()
    reader = threading.Thread(target=from_child, daemon=True)
    reader.start()
    child.wait()
    reader.join(5)


if __name__ == "__main__":
    main()
