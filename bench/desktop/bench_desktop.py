#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Start-up, memory and idle cost of the desktop program, run by hand.

Starts the built brimbell several times, each with a throwaway profile
holding 50 daily alarms, under its own Xvfb with a tray host (trayer) and a
PulseAudio null sink, inside dbus-run-session, and prints the medians:

  start      exec to the main window mapped (a MapNotify seen by xev)
  cpu        user+system CPU of the process tree in the first 5 s
  rss        resident memory of the process tree 5 s after start
  private    Private_Dirty of the program (/proc/PID/smaps_rollup)
  threads    threads of the process tree
  idle       context switches per minute of every task of the tree,
             with the window shown and then unmapped
  ring       the first ring of a fresh profile (cold GStreamer registry):
             its minute to the popup mapped and to its sound's stream at
             the sound server (--rings of them, each waiting for a minute)

with their ratios to the other alarm programs' figures, as measured earlier
in one interleaved run on the reference machine (the table below; those
programs are not started here). An idle round that burns more CPU than
--spin-ms a minute counts as a spin: a stack of every thread goes next to
the report when gdb is there. No seeded alarm falls within half an hour of
the start, so a ring (its popup and sound) is never taken for a spin.

  bench/desktop/bench_desktop.py [--binary build/bin/brimbell] [--runs 5]
"""

import argparse
import json
import os
import re
import select
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

# Figures of the programs users compare us with, measured earlier (median
# of 10, fresh profiles, 50 daily alarms, Xvfb): (KAlarm, GNOME Clocks).
PEERS = {
    "start_ms": (1213, 1837),
    "cpu_ms": (1075, 4785),
    "rss_mb": (120, 230),
    "private_mb": (19.3, 128.6),
    "threads": (3, 36),
    "idle_shown": (10, 1),
    "idle_hidden": (6, 3),
}
# What the program must reach, as a ratio to the better peer.
GOALS = {"start_ms": 0.25, "cpu_ms": 0.25, "rss_mb": 0.6, "private_mb": 1.0}

CLK_TCK = os.sysconf("SC_CLK_TCK")


def log(*args):
    print("[bench]", *args, file=sys.stderr, flush=True)


def free_display():
    for n in range(90, 250):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return f":{n}"
    raise SystemExit("no free display number")


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def quiet(cmd, env=None):
    return subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def children_of():
    """Parent pid -> child pids, over the whole machine."""
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
        except OSError:
            continue
        ppid = int(text[text.rindex(")") + 2 :].split()[1])
        kids.setdefault(ppid, []).append(int(entry))
    return kids


def tree(pid):
    kids = children_of()
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out


def find_program(root, name):
    for p in tree(root):
        try:
            with open(f"/proc/{p}/comm") as f:
                if f.read().strip() == name:
                    return p
        except OSError:
            pass
    return None


def cpu_ms(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                text = f.read()
        except OSError:
            continue
        fields = text[text.rindex(")") + 2 :].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total * 1000.0 / CLK_TCK


def status_field(path, name):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def rss_mb(pids):
    return sum(status_field(f"/proc/{p}/status", "VmRSS") for p in pids) / 1024.0


def private_mb(pid):
    return status_field(f"/proc/{pid}/smaps_rollup", "Private_Dirty") / 1024.0


def threads(pids):
    return sum(status_field(f"/proc/{p}/status", "Threads") for p in pids)


def switches(pids):
    """Context switches so far, per task: a task that ends between two
    samples must not count against the others."""
    counts = {}
    for p in pids:
        try:
            tids = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tids:
            path = f"/proc/{p}/task/{t}/status"
            counts[t] = status_field(path, "voluntary_ctxt_switches") + status_field(
                path, "nonvoluntary_ctxt_switches"
            )
    return counts


# No seeded alarm may ring while a run is measured: a ring is a popup with
# its colour fading and a sound playing, which an idle round would count as
# a spin (the one the figures above once showed, one round in six).
QUIET_MINUTES = 30


def alarm_times(count, now=None):
    """count daily times from 06:00 on, none within QUIET_MINUTES of now."""
    now = now or time.localtime()
    current = now.tm_hour * 60 + now.tm_min
    times = []
    for i in range(count):
        minute = (6 + i % 16) * 60 + (i * 7) % 60
        if (minute - current + 2) % 1440 < QUIET_MINUTES + 2:
            minute = (minute + 12 * 60) % 1440
        times.append(f"{minute // 60:02d}:{minute % 60:02d}")
    return times


def seed_profile(data_home, ring_at=None):
    """50 daily alarms; with ring_at ("HH:MM") one more, with a sound, at that minute."""
    folder = os.path.join(data_home, "com.brimbell.app")
    os.makedirs(folder)
    alarms = [
        {
            "id": str(i + 1),
            "category": "0",
            "on_state": 1,
            "display_order": 50 - i,
            "content": {"type": "day", "name": f"闹钟 {i + 1}", "time": [hhmm]},
        }
        for i, hhmm in enumerate(alarm_times(50))
    ]
    if ring_at:
        alarms.append(
            {
                "id": "51",
                "category": "0",
                "on_state": 1,
                "display_order": 51,
                "content": {"type": "day", "name": "响铃", "time": [ring_at], "ring": 1},
            }
        )
    db = sqlite3.connect(os.path.join(folder, "local-storage.sqlite3"))
    db.execute("CREATE TABLE items(key TEXT PRIMARY KEY, value TEXT NOT NULL)")
    db.execute(
        "INSERT INTO items(key, value) VALUES(?, ?)",
        ("null_alarmData_0", json.dumps(alarms, ensure_ascii=False, separators=(",", ":"))),
    )
    db.commit()
    db.close()


def window_pid(wid, env):
    out = subprocess.run(["xprop", "-id", wid, "_NET_WM_PID"], env=env, capture_output=True, text=True).stdout
    m = re.search(r"= (\d+)", out)
    return int(m.group(1)) if m else None


def one_run(args, env, workdir, index):
    home = os.path.join(workdir, f"run{index}")
    for sub in ("data", "config", "cache"):
        os.makedirs(os.path.join(home, sub))
    seed_profile(os.path.join(home, "data"))
    run_env = dict(env)
    run_env.update(
        HOME=home,
        XDG_DATA_HOME=os.path.join(home, "data"),
        XDG_CONFIG_HOME=os.path.join(home, "config"),
        XDG_CACHE_HOME=os.path.join(home, "cache"),
        QT_QPA_PLATFORM="xcb",
        # Nothing listens there: the program starts as it does offline.
        BRIMBELL_SERVICE_URL="http://127.0.0.1:9",
    )
    # Map events of top-level windows, read as they happen.
    xev = subprocess.Popen(
        ["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
        env=env,
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        bufsize=0,
    )
    time.sleep(0.3)  # xev has selected its events
    t0 = time.monotonic()
    session = subprocess.Popen(
        ["dbus-run-session", "--", args.binary],
        env=run_env,
        stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(home, "stderr.log"), "w"),
        start_new_session=True,
    )
    start_ms = None
    main_wid = None
    program = None
    deadline = t0 + 20
    try:
        pending = False  # xev prints the mapped window on the line after "MapNotify"
        buffered = b""
        lines = []
        while time.monotonic() < deadline:
            if not lines:
                # Raw reads: a buffered reader would hide lines from select.
                ready, _, _ = select.select([xev.stdout], [], [], 0.5)
                if not ready:
                    continue
                chunk = os.read(xev.stdout.fileno(), 65536)
                if not chunk:
                    break
                buffered += chunk
                *complete, buffered = buffered.split(b"\n")
                lines.extend(c.decode(errors="replace") for c in complete)
                continue
            line = lines.pop(0)
            if line.startswith("MapNotify"):
                pending = True
                seen = time.monotonic()
                continue
            m = re.search(r"window (0x[0-9a-f]+), override (\w+)", line) if pending else None
            pending = False
            if not m:
                continue
            if program is None:
                program = find_program(session.pid, "brimbell")
            wid = m.group(1)
            if m.group(2) == "NO" and program and window_pid(wid, env) == program:
                start_ms = (seen - t0) * 1000.0
                main_wid = wid
                break
    finally:
        xev.kill()
        xev.wait()
    if start_ms is None:
        log(f"run {index}: no main window within 20 s; see {home}/stderr.log")
        os.killpg(session.pid, signal.SIGTERM)
        session.wait()
        return None

    time.sleep(max(0.0, t0 + 5 - time.monotonic()))
    pids = tree(program)
    figures = {
        "start_ms": start_ms,
        "cpu_ms": cpu_ms(pids),
        "rss_mb": rss_mb(pids),
        "private_mb": private_mb(program),
        "threads": threads(pids),
    }

    def idle(label):
        time.sleep(args.settle)
        pids = tree(program)
        s0, c0 = switches(pids), cpu_ms(pids)
        time.sleep(args.idle_seconds)
        pids = tree(program)
        per_minute = 60.0 / args.idle_seconds
        s1 = switches(pids)
        rate = sum(n - s0.get(t, 0) for t, n in s1.items()) * per_minute
        cpu = (cpu_ms(pids) - c0) * per_minute
        if cpu > args.spin_ms:
            log(f"run {index}: spin with the window {label}: {cpu:.0f} ms CPU a minute")
            if shutil.which("gdb"):
                out = os.path.join(args.out, f"spin-run{index}-{label}.txt")
                with open(out, "w") as f:
                    subprocess.run(
                        ["gdb", "-batch", "-p", str(program), "-ex", "thread apply all bt"],
                        stdout=f,
                        stderr=subprocess.STDOUT,
                    )
                log(f"stacks in {out}")
        return rate

    figures["idle_shown"] = idle("shown")
    quiet(["xdotool", "windowunmap", main_wid], env)
    figures["idle_hidden"] = idle("hidden")

    os.killpg(session.pid, signal.SIGTERM)
    try:
        session.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(session.pid, signal.SIGKILL)
        session.wait()
    log(f"run {index}: " + ", ".join(f"{k} {v:.1f}" for k, v in figures.items()))
    return figures


def ring_run(args, env, workdir, index):
    """The first ring of a fresh profile (a cold GStreamer registry too):
    from its minute to the popup mapped (xev) and to its sound's stream
    at the sound server (pactl subscribe)."""
    # Started 10 to 20 s before a minute: the program is up and idle by then.
    now = time.time()
    boundary = (int(now) // 60 + 1) * 60
    if boundary - now < 10:
        boundary += 60
    time.sleep(max(0.0, boundary - 20 - time.time()))
    home = os.path.join(workdir, f"ring{index}")
    for sub in ("data", "config", "cache"):
        os.makedirs(os.path.join(home, sub))
    seed_profile(os.path.join(home, "data"), time.strftime("%H:%M", time.localtime(boundary)))
    run_env = dict(env)
    run_env.update(
        HOME=home,
        XDG_DATA_HOME=os.path.join(home, "data"),
        XDG_CONFIG_HOME=os.path.join(home, "config"),
        XDG_CACHE_HOME=os.path.join(home, "cache"),
        QT_QPA_PLATFORM="xcb",
        BRIMBELL_SERVICE_URL="http://127.0.0.1:9",
    )
    watchers = [
        subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0),
        subprocess.Popen(["stdbuf", "-oL", "pactl", "subscribe"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0),
    ]
    session = subprocess.Popen(["dbus-run-session", "--", args.binary], env=run_env,
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(home, "stderr.log"), "w"),
                               start_new_session=True)
    popup_ms = sound_ms = None
    mapped = 0
    buffers = {w.stdout.fileno(): b"" for w in watchers}
    try:
        while time.time() < boundary + 5 and (popup_ms is None or sound_ms is None):
            ready, _, _ = select.select([w.stdout for w in watchers], [], [], 0.2)
            for out in ready:
                chunk = os.read(out.fileno(), 65536)
                seen = time.time()
                if not chunk:
                    continue
                buffers[out.fileno()] += chunk
                *lines, buffers[out.fileno()] = buffers[out.fileno()].split(b"\n")
                for line in (raw.decode(errors="replace") for raw in lines):
                    if seen < boundary:
                        if line.startswith("MapNotify"):
                            mapped += 1
                        continue
                    if popup_ms is None and line.startswith("MapNotify"):
                        popup_ms = (seen - boundary) * 1000.0
                    if sound_ms is None and "'new' on sink-input" in line:
                        sound_ms = (seen - boundary) * 1000.0
    finally:
        for w in watchers:
            w.kill()
            w.wait()
        os.killpg(session.pid, signal.SIGTERM)
        try:
            session.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(session.pid, signal.SIGKILL)
            session.wait()
    log(f"ring {index}: popup {popup_ms} ms, sound {sound_ms} ms after the minute")
    if popup_ms is None or sound_ms is None:
        return None
    return {"popup_ms": popup_ms, "sound_ms": sound_ms}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(here, "..", "..", "build", "bin", "brimbell"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=20.0, help="length of each idle round")
    parser.add_argument("--settle", type=float, default=2.0, help="wait before each idle round")
    parser.add_argument("--spin-ms", type=float, default=3000.0, help="CPU a minute that counts as a spin")
    parser.add_argument("--out", default=None, help="folder for spin stacks (default: a new temporary one)")
    parser.add_argument("--rings", type=int, default=3, help="first rings measured (each waits for a minute)")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    if not os.access(args.binary, os.X_OK):
        raise SystemExit(f"no program at {args.binary}; build it first")
    for tool in ("Xvfb", "trayer", "xev", "xprop", "xdotool", "dbus-run-session", "stdbuf"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed (scripts/install-deps)")
    if args.runs < 1:
        raise SystemExit("--runs must be at least 1")

    workdir = tempfile.mkdtemp(prefix="brimbell-bench-")
    args.out = args.out or workdir
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "PULSE_", "QT_"))}
    display = free_display()
    env["DISPLAY"] = display
    runtime = os.path.join(workdir, "runtime")
    os.makedirs(runtime, mode=0o700)
    env["XDG_RUNTIME_DIR"] = runtime
    started = []
    pulse = False
    try:
        started.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: quiet(["xdpyinfo"], env), 10):
            raise SystemExit("Xvfb did not start")
        started.append(subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                         "--width", "200", "--height", "32"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if shutil.which("pulseaudio") and shutil.which("pactl"):
            quiet(["pulseaudio", "--start", "--exit-idle-time=-1", "--system=false", "--disallow-exit",
                   "--log-target=file:" + os.path.join(workdir, "pulse.log")], env)
            pulse = wait_for(lambda: quiet(["pactl", "info"], env), 10)
            if pulse:
                quiet(["pactl", "load-module", "module-null-sink", "sink_name=bench_null"], env)
                quiet(["pactl", "set-default-sink", "bench_null"], env)
        log(f"display {display}, sound server {'up' if pulse else 'missing'}, work folder {workdir}")
        time.sleep(0.5)
        results = [r for r in (one_run(args, env, workdir, i + 1) for i in range(args.runs)) if r]
        rings = []
        if pulse:
            rings = [r for r in (ring_run(args, env, workdir, i + 1) for i in range(args.rings)) if r]
    finally:
        if pulse:
            quiet(["pulseaudio", "--kill"], env)
        for p in reversed(started):
            p.terminate()
            p.wait()
    if not results:
        raise SystemExit("no run reached its main window")

    rows = [
        ("exec to main window mapped", "start_ms", "ms"),
        ("CPU in the first 5 s", "cpu_ms", "ms"),
        ("RSS 5 s after start (tree)", "rss_mb", "MB"),
        ("private dirty (smaps_rollup)", "private_mb", "MB"),
        ("threads", "threads", ""),
        ("idle switches/min, shown", "idle_shown", ""),
        ("idle switches/min, hidden", "idle_hidden", ""),
    ]
    print(f"median of {len(results)} runs of {args.binary}")
    print(f"{'figure':32} {'brimbell':>10} {'KAlarm*':>9} {'ratio':>6} {'Clocks*':>9} {'ratio':>6}  goal")
    for label, key, unit in rows:
        ours = statistics.median(r[key] for r in results)
        ka, gc = PEERS[key]
        goal = ""
        if key in GOALS:
            limit = GOALS[key] * min(ka, gc)
            goal = f"<= {limit:.1f} {unit}: {'met' if ours <= limit else 'not met'}"
        elif key.startswith("idle"):
            goal = f"<= 5: {'met' if ours <= 5 else 'not met'}"
        print(f"{label:32} {ours:10.1f} {ka:9} {ours / ka:6.2f} {gc:9} {ours / gc:6.2f}  {goal}")
    for label, key, limit in (("minute to popup mapped", "popup_ms", 100), ("minute to sound stream", "sound_ms", 300)):
        if rings:
            ours = statistics.median(r[key] for r in rings)
            print(f"{label:32} {ours:10.1f} {'':9} {'':6} {'':9} {'':6}  <= {limit} ms: "
                  f"{'met' if ours <= limit else 'not met'} (first ring, fresh profile, median of {len(rings)})")
    print("* figures of the other programs as measured earlier on the reference machine, not in this run")
    if not any(name.startswith("spin-") for name in os.listdir(workdir)):
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
