#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the built-in template and a fully styled 500 x 60 sheet with
# readWorkbookPreview (bench_course, Google Benchmark) and with openpyxl, in
# the same run, and prints the times and the ratio; then how fast hostile
# files are refused.
# usage: run-bench.sh [path/to/bench_course]   (build it in Release for figures:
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

BRIMBELL_BENCH_TEMPLATE=$template BRIMBELL_BENCH_LARGE=$work/large.xlsx \
  "$bench" --benchmark_format=json --benchmark_out="$work/ours.json" --benchmark_out_format=json \
  --benchmark_min_time=1 >/dev/null
/usr/bin/python3 "$here/openpyxl_read.py" "BM_ReadTemplate=$template" "BM_ReadLargeSheet=$work/large.xlsx" \
  >"$work/openpyxl.txt"

/usr/bin/python3 - "$work/ours.json" "$work/openpyxl.txt" <<'PY'
import json, sys
ours = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
theirs = dict(line.split() for line in open(sys.argv[2]))
for name, label in (("BM_ReadTemplate", "built-in template"), ("BM_ReadLargeSheet", "500 x 60 styled sheet")):
    a, b = ms(ours[name]), float(theirs[name])
    print(f"FIGURE {label}: readWorkbookPreview {a:.3f} ms, openpyxl {b:.1f} ms, {b / a:.0f} x faster")
for name in ("BM_TemplateToSections", "BM_RefuseZipBomb", "BM_RefuseEntityBomb", "BM_Refuse100000Entries",
             "BM_RefuseDeepNesting"):
    if name in ours:
        print(f"FIGURE {name}: {ms(ours[name]):.3f} ms")
PY
