#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the built-in template and a fully styled 500 x 60 sheet with
# readWorkbookPreview (bench_course, Google Benchmark) and with openpyxl, in
# the same run, and prints the times and the ratio; then how fast hostile
# files are refused.
# usage: [ROUNDS=5] run-bench.sh [path/to/bench_course]   (build it in Release for figures:
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release &&
#   cmake --build build-bench -j4 --target bench_course)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
bench=${1:-$root/build-bench/bin/bench_course}

work=$(mktemp -d /tmp/brimbell-bench-course.XXXXXX)
trap 'rm -rf "$work"' EXIT
template=$root/assets/templates/course-template.xlsx
/usr/bin/python3 "$root/tests/course/producers/xlsxwriter_book.py" "$work/small.xlsx" "$work/large.xlsx"

# On a shared machine the load changes from one second to the next, so the
# pair is measured in ROUNDS rounds (default 5), each reader right after the
# other, and each figure is the median over the rounds, with the ratio's
# median and range over the rounds.
rounds=${ROUNDS:-5}
for round in $(seq "$rounds"); do
  BRIMBELL_BENCH_TEMPLATE=$template BRIMBELL_BENCH_LARGE=$work/large.xlsx \
    "$bench" --benchmark_format=json --benchmark_out="$work/ours.$round.json" --benchmark_out_format=json \
    --benchmark_min_time=1 >/dev/null
  /usr/bin/python3 "$here/openpyxl_read.py" "BM_ReadTemplate=$template" "BM_ReadLargeSheet=$work/large.xlsx" \
    >"$work/openpyxl.$round.txt"
done

/usr/bin/python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
ours = [{b["name"]: ms(b) for b in json.load(open(f"{work}/ours.{r}.json"))["benchmarks"]} for r in range(1, rounds + 1)]
theirs = [{k: float(v) for k, v in (line.split() for line in open(f"{work}/openpyxl.{r}.txt"))}
          for r in range(1, rounds + 1)]
print(f"{rounds} rounds; each figure the median of the rounds")
for name, label in (("BM_ReadTemplate", "built-in template"), ("BM_ReadLargeSheet", "500 x 60 styled sheet")):
    a = statistics.median(o[name] for o in ours)
    b = statistics.median(t[name] for t in theirs)
    ratios = sorted(t[name] / o[name] for o, t in zip(ours, theirs))
    print(f"FIGURE {label}: readWorkbookPreview {a:.3f} ms, openpyxl {b:.1f} ms, "
          f"{statistics.median(ratios):.0f} x faster (rounds {ratios[0]:.0f} to {ratios[-1]:.0f})")
for name in ("BM_TemplateToSections", "BM_RefuseZipBomb", "BM_RefuseEntityBomb", "BM_Refuse100000Entries",
             "BM_RefuseDeepNesting"):
    if name in ours[0]:
        print(f"FIGURE {name}: {statistics.median(o[name] for o in ours):.3f} ms")
PY
