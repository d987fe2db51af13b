#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Load generator for brimbell-service: many users doing what the program does.

Starts the service itself (one node on SQLite, or several nodes over one
PostgreSQL database), signs in every simulated user through the outbox
mailer (sendCode, the code read from the .eml file, loginWithCode), then for
the given time each user runs the desktop program's request mix on its own
keep-alive connection, one request after the other:

  - start-up: a query of every category ("0".."3", "100", "101", "102"),
    as the program sends them when it starts or comes back online
  - an add to one of the alarm groups
  - a switch change (update of on_state), as the list item's switch
  - a reorder (updateBatch of a group's display_order), as a drag in a list

and prints throughput, latency percentiles and errors per request kind.
Afterwards every write the service answered with success is looked up: each
added record must exist with its content, and each record must show the
on_state and display_order of the last change the service acknowledged.

Python 3 standard library only. Users are spread over worker processes
(--procs), each running an asyncio loop.

  bench/service/load.py --service build-release/bin/brimbell-service
  bench/service/load.py --service ... --database postgresql://postgres@127.0.0.1:5432/bench --nodes 2
"""

import argparse
import asyncio
import base64
import json
import multiprocessing
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

CATEGORIES = ["0", "1", "2", "3", "100", "101", "102"]
GROUPS = ["0", "1", "2", "3"]
# Steps of each kind in a hundred. A start-up is seven queries; an add is
# followed by the query of its group, as a save makes the list refresh.
MIX = [("startup", 8), ("add", 30), ("switch", 42), ("reorder", 20)]


class HttpError(Exception):
    pass


class Connection:
    """One keep-alive HTTP/1.1 connection to one node."""

    def __init__(self, host, port):
        self.host, self.port = host, port
        self.reader = self.writer = None

    async def open(self):
        self.reader, self.writer = await asyncio.open_connection(self.host, self.port)

    async def close(self):
        if self.writer:
            self.writer.close()
            try:
                await self.writer.wait_closed()
            except OSError:
                pass
            self.writer = None

    async def post(self, path, body, token=None, timeout=30.0):
        """POST JSON; (status, headers, parsed body). Reopens a closed connection once."""
        payload = json.dumps(body, ensure_ascii=False).encode()
        head = [f"POST {path} HTTP/1.1", f"Host: {self.host}:{self.port}",
                "Content-Type: application/json", f"Content-Length: {len(payload)}"]
        if token:
            head.append(f"x-user-token: {token}")
        request = ("\r\n".join(head) + "\r\n\r\n").encode() + payload
        for attempt in (0, 1):
            if self.writer is None:
                await self.open()
            try:
                self.writer.write(request)
                return await asyncio.wait_for(self._answer(), timeout)
            except (ConnectionError, asyncio.IncompleteReadError) as e:
                # A connection the service closed while idle: once more on a
                # new one. A request that was sent may have been answered;
                # only an answer counts, so nothing is counted twice.
                await self.close()
                if attempt == 1:
                    raise HttpError(f"connection: {e!r}") from e

    async def _answer(self):
        head = await self.reader.readuntil(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split(" ", 2)[1])
        headers = {}
        for line in lines[1:]:
            if ":" in line:
                k, v = line.split(":", 1)
                headers[k.strip().lower()] = v.strip()
        length = int(headers.get("content-length", "0"))
        data = await self.reader.readexactly(length) if length else b""
        if headers.get("connection", "").lower() == "close":
            await self.close()
        return status, headers, (json.loads(data) if data else None)


def alarm_content(n):
    return json.dumps({"type": "week", "name": f"闹钟 {n}", "time": [f"{7 + n % 12:02d}:{n % 60:02d}"],
                       "freq": [1, 2, 3, 4, 5], "once": False, "ring": 3}, ensure_ascii=False)


class User:
    def __init__(self, index, account, node):
        self.index, self.account, self.node = index, account, node
        self.token = None
        # What the service acknowledged: id -> {category, content, on_state, display_order?}
        self.records = {}
        self.by_group = {g: [] for g in GROUPS}
        self.adds = 0


class Stats:
    def __init__(self):
        self.latencies = {}   # kind -> [seconds]
        self.errors = {}      # kind -> count
        self.samples = []     # first few error texts

    def ok(self, kind, seconds):
        self.latencies.setdefault(kind, []).append(seconds)

    def error(self, kind, text):
        self.errors[kind] = self.errors.get(kind, 0) + 1
        if len(self.samples) < 5:
            self.samples.append(f"{kind}: {text}")


async def timed(stats, kind, conn, path, body, token):
    start = time.perf_counter()
    try:
        status, _, answer = await conn.post(path, body, token)
    except (HttpError, OSError, asyncio.TimeoutError, ValueError) as e:
        stats.error(kind, repr(e))
        return None
    elapsed = time.perf_counter() - start
    if status != 200 or not isinstance(answer, dict) or answer.get("retcode") != 0:
        stats.error(kind, f"HTTP {status} {answer}")
        return None
    stats.ok(kind, elapsed)
    return answer


async def run_user(user, nodes, deadline, stats, seed):
    rng = random.Random(seed)
    host, port = nodes[user.node]
    conn = Connection(host, port)
    kinds = [k for k, _ in MIX]
    weights = [w for _, w in MIX]
    try:
        startup = True  # every session begins with the program's start-up queries
        while time.monotonic() < deadline:
            kind = "startup" if startup else rng.choices(kinds, weights)[0]
            startup = False
            if kind == "startup":
                for category in CATEGORIES:
                    body = {"size": 9999, "page": 1, "__EQS_category": category,
                            "order": {"display_order": "desc", "created_time": "desc"}}
                    await timed(stats, "query", conn, "/api/alarm/query", body, user.token)
            elif kind == "add" or not any(user.by_group.values()):
                group = rng.choice(GROUPS)
                user.adds += 1
                content = alarm_content(user.adds)
                on_state = rng.randint(0, 1)
                answer = await timed(stats, "add", conn, "/api/alarm/add",
                                     {"category": group, "content": content, "on_state": on_state}, user.token)
                if answer:
                    row = answer["data"]
                    user.records[row["id"]] = {"category": group, "content": content, "on_state": on_state,
                                               "display_order": row["display_order"]}
                    user.by_group[group].append(row["id"])
                    await timed(stats, "query", conn, "/api/alarm/query",
                                {"size": 9999, "page": 1, "__EQS_category": group,
                                 "order": {"display_order": "desc", "created_time": "desc"}}, user.token)
            elif kind == "switch":
                rid = rng.choice([i for g in GROUPS for i in user.by_group[g]])
                on_state = 1 - user.records[rid]["on_state"]
                answer = await timed(stats, "switch", conn, "/api/alarm/update",
                                     {"id": rid, "on_state": on_state}, user.token)
                if answer:
                    user.records[rid]["on_state"] = on_state
            else:  # reorder a group: the list's new order, top first
                group = rng.choice([g for g in GROUPS if user.by_group[g]])
                ids = list(user.by_group[group])
                rng.shuffle(ids)
                orders = [{"id": rid, "display_order": len(ids) - i} for i, rid in enumerate(ids)]
                answer = await timed(stats, "reorder", conn, "/api/alarm/updateBatch", orders, user.token)
                if answer:
                    for o in orders:
                        user.records[o["id"]]["display_order"] = o["display_order"]
    finally:
        await conn.close()


def codes_in(outboxes):
    """account -> latest login code, from the outbox .eml files."""
    found = {}
    for outbox in outboxes:
        for name in sorted(os.listdir(outbox)):
            if not name.endswith(".eml"):
                continue
            with open(os.path.join(outbox, name), "rb") as f:
                eml = f.read()
            head, _, body = eml.partition(b"\r\n\r\n")
            to = re.search(rb"\r\nTo: ([^\r\n]+)\r\n", head)
            code = re.search(r"\b(\d{6})\b", base64.b64decode(body).decode("utf-8", "replace"))
            if to and code:
                found[to.group(1).decode()] = code.group(1)
    return found


async def sign_in(users, nodes, outboxes, stats):
    limit = asyncio.Semaphore(64)

    async def send(user):
        async with limit:
            conn = Connection(*nodes[user.node])
            await timed(stats, "sendCode", conn, "/api/alarm/auth/sendCode", {"account": user.account}, None)
            await conn.close()

    await asyncio.gather(*(send(u) for u in users))
    codes = codes_in(outboxes)

    async def login(user):
        async with limit:
            conn = Connection(*nodes[user.node])
            start = time.perf_counter()
            try:
                status, headers, answer = await conn.post(
                    "/api/alarm/user/loginWithCode", {"account": user.account, "code": codes.get(user.account, "")})
            except (HttpError, OSError, asyncio.TimeoutError) as e:
                stats.error("login", repr(e))
                return
            finally:
                await conn.close()
            if status == 200 and answer and answer.get("retcode") == 0 and headers.get("x-user-token"):
                user.token = headers["x-user-token"]
                stats.ok("login", time.perf_counter() - start)
            else:
                stats.error("login", f"HTTP {status} {answer}")

    await asyncio.gather(*(login(u) for u in users))


async def check_stored(users, nodes):
    """Every acknowledged write, looked up through a node other than the one that took it."""
    problems = []
    limit = asyncio.Semaphore(32)

    async def check(user):
        async with limit:
            conn = Connection(*nodes[(user.node + 1) % len(nodes)])
            stored = {}
            try:
                for group in GROUPS:
                    _, _, answer = await conn.post("/api/alarm/query",
                                                   {"size": 9999, "page": 1, "__EQS_category": group}, user.token)
                    if not answer or answer.get("retcode") != 0:
                        problems.append(f"{user.account}: query {group} failed: {answer}")
                        return
                    for row in answer["data"]["rows"]:
                        stored[row["id"]] = row
            finally:
                await conn.close()
            for rid, want in user.records.items():
                row = stored.get(rid)
                if row is None:
                    problems.append(f"{user.account}: record {rid} was answered but is not stored")
                    continue
                for field in ("category", "content", "on_state", "display_order"):
                    if row[field] != want[field]:
                        problems.append(f"{user.account}: record {rid} {field} is {row[field]!r}, "
                                        f"the last answered write said {want[field]!r}")

    await asyncio.gather(*(check(u) for u in users if u.token))
    return problems


def worker(job, barrier, results):
    """One process: sign in its users, run them, check their writes; puts plain data on results."""
    part, users_spec, nodes, outboxes, seconds, seed = job
    users = [User(i, account, node) for i, account, node in users_spec]

    async def main():
        stats = Stats()
        await sign_in(users, nodes, outboxes, stats)
        signed = sum(1 for u in users if u.token)
        # All processes start the mix together, once every user is signed in.
        await asyncio.get_running_loop().run_in_executor(None, barrier.wait)
        run_stats = Stats()
        began = time.monotonic()
        deadline = began + seconds
        await asyncio.gather(*(run_user(u, nodes, deadline, run_stats, seed * 100003 + u.index)
                               for u in users if u.token))
        elapsed = time.monotonic() - began
        problems = await check_stored(users, nodes)
        writes = sum(len(u.records) for u in users)
        return {"signin": (stats.latencies, stats.errors, stats.samples), "signed": signed,
                "run": (run_stats.latencies, run_stats.errors, run_stats.samples), "elapsed": elapsed,
                "problems": problems, "records": writes}

    results.put((part, asyncio.run(main())))


def start_node(service, database, work, index, threads):
    data = os.path.join(work, f"data{index}")
    outbox = os.path.join(work, f"outbox{index}")
    config = os.path.join(work, "config.json")
    log = open(os.path.join(work, f"node{index}.log"), "wb")
    cmd = [service, "--listen", "127.0.0.1:0", "--data-dir", data, "--mail", f"outbox:{outbox}", "--config", config]
    if database:
        cmd += ["--database", database]
    if threads:
        cmd += ["--threads", str(threads)]
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=log)
    # The request log goes to the file; the announcement is read back from it.
    path = os.path.join(work, f"node{index}.log")
    for _ in range(600):
        with open(path, "rb") as f:
            m = re.search(rb"listening on http://127\.0\.0\.1:(\d+)", f.read())
        if m:
            return proc, ("127.0.0.1", int(m.group(1))), outbox
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    with open(path, "rb") as f:
        sys.stderr.write(f.read().decode(errors="replace"))
    raise SystemExit(f"node {index} did not start")


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    k = min(len(values) - 1, max(0, int(round(p / 100.0 * len(values) + 0.5)) - 1))
    return values[k]


def merge(parts, key):
    latencies, errors, samples = {}, {}, []
    for part in parts:
        lat, err, smp = part[key]
        for k, v in lat.items():
            latencies.setdefault(k, []).extend(v)
        for k, v in err.items():
            errors[k] = errors.get(k, 0) + v
        samples.extend(smp)
    return latencies, errors, samples


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--service", required=True, help="the brimbell-service binary")
    ap.add_argument("--database", default="", help="postgresql://... (default: SQLite in a temporary folder)")
    ap.add_argument("--nodes", type=int, default=1, help="service nodes (several need --database)")
    ap.add_argument("--users", type=int, default=1000)
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--procs", type=int, default=max(1, min(8, (os.cpu_count() or 2) // 2)),
                    help="generator processes")
    ap.add_argument("--threads", type=int, default=0, help="--threads of each node (default: the service's)")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    if args.nodes > 1 and not args.database:
        ap.error("several nodes share one PostgreSQL database: give --database")

    work = tempfile.mkdtemp(prefix="brimbell-load.")
    nodes, procs, outboxes = [], [], []
    try:
        with open(os.path.join(work, "config.json"), "w") as f:
            # One machine plays every user: the per-client limits would count
            # them all as one client.
            json.dump({"codes_per_client_hour": 1000000, "connections_per_client": 100000}, f)
        for i in range(args.nodes):
            proc, address, outbox = start_node(args.service, args.database, work, i, args.threads)
            procs.append(proc)
            nodes.append(address)
            outboxes.append(outbox)
        version = subprocess.run([args.service, "--version"], capture_output=True, text=True).stdout.strip()
        storage = "PostgreSQL" if args.database else "SQLite"
        print(f"{version}: {args.nodes} node(s) on {storage}, {args.users} users, {args.seconds:.0f} s, "
              f"{args.procs} generator processes, {os.cpu_count()} processors")

        run_tag = f"{os.getpid()}x{int(time.time())}"
        specs = [[] for _ in range(args.procs)]
        for i in range(args.users):
            specs[i % args.procs].append((i, f"load{run_tag}u{i}@example.com", i % args.nodes))
        barrier = multiprocessing.Barrier(args.procs)
        results = multiprocessing.Queue()
        workers = [multiprocessing.Process(target=worker,
                                           args=((p, specs[p], nodes, outboxes, args.seconds, args.seed + p),
                                                 barrier, results))
                   for p in range(args.procs)]
        for w in workers:
            w.start()
        parts = [results.get() for _ in workers]
        for w in workers:
            w.join()
        parts = [data for _, data in sorted(parts, key=lambda x: x[0])]

        s_lat, s_err, s_smp = merge(parts, "signin")
        signed = sum(p["signed"] for p in parts)
        print(f"SIGNIN users={signed}/{args.users} sendCode_ok={len(s_lat.get('sendCode', []))} "
              f"login_ok={len(s_lat.get('login', []))} errors={sum(s_err.values())} "
              f"login_p99_ms={percentile(s_lat.get('login', []), 99) * 1000:.1f}")
        r_lat, r_err, r_smp = merge(parts, "run")
        elapsed = max(p["elapsed"] for p in parts)
        total_ok = sum(len(v) for v in r_lat.values())
        total_err = sum(r_err.values())
        all_lat = [x for v in r_lat.values() for x in v]
        print(f"FIGURE load storage={storage} nodes={args.nodes} users={signed} seconds={elapsed:.1f} "
              f"rps={total_ok / elapsed:.0f} p50_ms={percentile(all_lat, 50) * 1000:.2f} "
              f"p99_ms={percentile(all_lat, 99) * 1000:.2f} errors={total_err}")
        for kind in ("query", "add", "switch", "reorder"):
            lat = r_lat.get(kind, [])
            print(f"  {kind:8s} ok={len(lat):8d} rps={len(lat) / elapsed:8.0f} "
                  f"p50_ms={percentile(lat, 50) * 1000:7.2f} p99_ms={percentile(lat, 99) * 1000:7.2f} "
                  f"errors={r_err.get(kind, 0)}")
        for sample in (s_smp + r_smp)[:5]:
            print(f"  error: {sample}")
        problems = [x for p in parts for x in p["problems"]]
        records = sum(p["records"] for p in parts)
        print(f"CHECK records={records} answered writes stored: "
              f"{'all' if not problems else f'{len(problems)} problems'}")
        for problem in problems[:10]:
            print(f"  {problem}")
        ok = not problems and signed == args.users and total_err == 0 and sum(s_err.values()) == 0
        return 0 if ok else 1
    finally:
        for proc in procs:
            proc.terminate()
        for proc in procs:
            try:
                proc.wait(30)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
