#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks a real brimbell-service with wrk: /healthz (the HTTP stack's
# ceiling), an authenticated query of 20 rows, and durable adds on SQLite.
# usage: run-bench.sh [path/to/brimbell-service] [seconds] [connections]
# Extra service flags (for example --database postgresql://...) go in
# BRIMBELL_BENCH_FLAGS. Prints one FIGURE line per run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
service=${1:-$here/../../build/bin/brimbell-service}
seconds=${2:-10}
connections=${3:-64}
threads=${BRIMBELL_BENCH_WRK_THREADS:-4}

work=$(mktemp -d /tmp/brimbell-bench.XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The adds of one run go far beyond the 10,000 records an account may hold.
echo '{"records_per_account": 100000000}' >"$work/config.json"
# shellcheck disable=SC2086
"$service" --listen 127.0.0.1:0 --data-dir "$work/data" --mail "outbox:$work/outbox" \
  --config "$work/config.json" ${BRIMBELL_BENCH_FLAGS:-} 2>"$work/service.log" &
pid=$!
port=""
for _ in $(seq 1 200); do
  port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service.log")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/service.log" >&2; exit 1; }
  sleep 0.05
done
[ -n "$port" ] || { echo "service did not start" >&2; exit 1; }
base="http://127.0.0.1:$port/api/alarm"

account="bench$$@example.com"
curl -sf -XPOST "$base/auth/sendCode" -d "{\"account\":\"$account\"}" >/dev/null
mail=$(ls "$work/outbox"/*.eml | head -n 1)
code=$(sed '1,/^\r\?$/d' "$mail" | tr -d '\r\n' | base64 -d | grep -o '[0-9]\{6\}' | head -n 1)
token=$(curl -sf -D - -o /dev/null -XPOST "$base/user/loginWithCode" \
  -d "{\"account\":\"$account\",\"code\":\"$code\"}" | sed -n 's/^x-user-token: *\([^\r]*\).*/\1/ip')
[ -n "$token" ] || { echo "login failed" >&2; exit 1; }
export BRIMBELL_BENCH_TOKEN=$token
for i in $(seq 1 20); do
  curl -sf -XPOST "$base/add" -H "x-user-token: $token" \
    -d "{\"category\":\"0\",\"on_state\":1,\"content\":\"{\\\"type\\\":\\\"week\\\",\\\"name\\\":\\\"闹钟 $i\\\",\\\"time\\\":[\\\"07:30\\\"],\\\"freq\\\":[1,2,3,4,5],\\\"once\\\":false,\\\"ring\\\":3}\"}" >/dev/null
done

echo "service: $("$service" --version | tr -d '\n'), $(nproc) cores, wrk -t$threads -c$connections -d${seconds}s"
healthz=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" -s "$here/healthz.lua" "http://127.0.0.1:$port/healthz" | grep FIGURE)
query=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" -s "$here/query.lua" "$base/query" | grep FIGURE)
add=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" -s "$here/add.lua" "$base/add" | grep FIGURE)
printf '%s\n%s\n%s\n' "$healthz" "$query" "$add"

# The goals are ratios to the HTTP stack's own ceiling in the same run, so
# they hold on any machine: the 20-row query at least half of /healthz with
# p99 under 10 ms, durable adds at least a tenth.
rps() { sed -n 's/.* rps=\([0-9]*\).*/\1/p' <<<"$1"; }
p99() { sed -n 's/.* p99_ms=\([0-9.]*\).*/\1/p' <<<"$1"; }
awk -v h="$(rps "$healthz")" -v q="$(rps "$query")" -v a="$(rps "$add")" -v qp="$(p99 "$query")" 'BEGIN {
  qr = q / h; ar = a / h
  printf "RATIO query/healthz=%.2f (goal >= 0.50) query_p99_ms=%.2f (goal < 10) add/healthz=%.3f (goal >= 0.10)\n", qr, qp, ar
  ok = (qr >= 0.5 && qp < 10 && ar >= 0.1)
  print ok ? "GOALS met" : "GOALS missed"
}'
