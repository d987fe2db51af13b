// SPDX-License-Identifier: MIT
// readWorkbookPreview on the built-in template and on a fully styled sheet of
// 500 x 60 cells (read to 200 x 40), and how fast hostile files are refused.
// The workbooks come from BRIMBELL_BENCH_TEMPLATE and BRIMBELL_BENCH_LARGE
// (run-bench.sh sets them and sets openpyxl beside the figures).
#include "tests/course/workbook_fixtures.h"
#include "ui/course/timetable_parser.h"
#include "ui/course/workbook_reader.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace brimbell;
using namespace brimbell::testing;

namespace {

// Times the workbook reader on good files, the step from preview rows to course sections, and the
// refusal of four files built to exhaust a reader. The good files come through environment
// variables; an unset one gives empty bytes, which end in a skipped benchmark, not a crash. The
// bad ones are made in memory once, on first use, and shared. Two helpers hold the loops and
// expect opposite outcomes: one fails when a read fails, the other when a read succeeds.
QByteArray fileFromEnv(const char* name) {
    const QString path = qEnvironmentVariable(name);
    return path.isEmpty() ? QByteArray() : readAll(path);
}

void readBench(benchmark::State& state, const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        state.SkipWithError("workbook missing (see run-bench.sh)");
        return;
    }
    qsizetype cells = 0;
    for (auto _ : state) {
        const WorkbookReadResult r = readWorkbookPreview(bytes);
        if (!r.ok()) {
            // SkipWithError() only marks the run as failed; the loop has to be left by hand.
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        // Starts again each round, so the counter tells the cells of one read: 8,000 at most for a
        // sheet cut to 200 x 40.
        cells = 0;
        for (const PreviewRow& row : r.preview->rows)
            cells += row.cells.size();
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = double(cells);
}

void BM_ReadTemplate(benchmark::State& state) {
    // The library may call this function several times while it settles the number of rounds;
    // static keeps the file from being loaded each time.
    static const QByteArray bytes = fileFromEnv("BRIMBELL_BENCH_TEMPLATE");
    readBench(state, bytes);
}
BENCHMARK(BM_ReadTemplate)->Unit(benchmark::kMillisecond);

void BM_ReadLargeSheet(benchmark::State& state) {
    static const QByteArray bytes = fileFromEnv("BRIMBELL_BENCH_LARGE");
    readBench(state, bytes);
}
BENCHMARK(BM_ReadLargeSheet)->Unit(benchmark::kMillisecond);

void BM_TemplateToSections(benchmark::State& state) {
    static const QByteArray bytes = fileFromEnv("BRIMBELL_BENCH_TEMPLATE");
    // Read once outside the loop, so the figure covers only the two checks and the building of
    // sections.
    const WorkbookReadResult r = readWorkbookPreview(bytes);
    // The loop dereferences r.preview, so a failed read must stop here.
    if (!r.ok()) {
        state.SkipWithError("template missing");
        return;
    }
    for (auto _ : state) {
        auto e = checkHeaderRow(r.preview->rows);
        benchmark::DoNotOptimize(e);
        e = checkSectionRows(r.preview->rows);
        benchmark::DoNotOptimize(e);
        const QList<Section> sections = buildSections(r.preview->rows);
        benchmark::DoNotOptimize(sections.size());
    }
}
BENCHMARK(BM_TemplateToSections)->Unit(benchmark::kMicrosecond);

// Hostile files: each must be refused, and fast.
struct Hostile {
    // Declared first, as the constructor hands its path to zipOf() for every file.
    QTemporaryDir dir;
    QByteArray zipBomb;
    QByteArray entityBomb;
    QByteArray manyEntries;
    QByteArray deep;
    Hostile() {
        const QByteArray head = QByteArray("<worksheet xmlns=\"") + kMainNs + "\">";
        // 80 << 20 is 83,886,080 spaces, 80 MiB of XML that packs down to a small fraction of
        // that.
        zipBomb = zipOf(workbookEntries(head + QByteArray(80 << 20, ' ') + "</worksheet>"), dir.path(), 1);
        QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE b [<!ENTITY a \"aaaaaaaaaa\">";
        // Each entity is ten of the one before: a is 10 letters, a1 is 100, and a8 would unfold to
        // 1,000,000,000 from a few hundred bytes of text.
        for (int i = 1; i < 9; ++i) {
            bomb += "<!ENTITY a" + QByteArray::number(i) + " \"";
            for (int j = 0; j < 10; ++j)
                bomb += i == 1 ? QByteArray("&a;") : "&a" + QByteArray::number(i - 1) + ";";
            bomb += "\">";
        }
        // The reference sits in the text of a cell, where a reader that expands entities would
        // meet it.
        entityBomb = zipOf(workbookEntries(bomb + "]>" + head +
                                           "<sheetData><row><c t=\"inlineStr\"><is><t>&a8;</t>"
                                           "</is></c></row></sheetData></worksheet>"),
                           dir.path());
        Entries many;
        // The entries are empty and their names differ, so the load lies in their number, not in
        // their data.
        for (int i = 0; i < 100000; ++i)
            many.append({QStringLiteral("e%1").arg(i), QByteArray()});
        manyEntries = zipOf(many, dir.path());
        // None of the 100,000 elements is closed, so the depth reaches 100,001 with the worksheet
        // itself.
        QByteArray nested = head;
        for (int i = 0; i < 100000; ++i)
            nested += "<a>";
        deep = zipOf(workbookEntries(nested), dir.path(), 1);
    }
};

const Hostile& hostile() {
    // Built while the caller's argument is evaluated, before refuseBench() starts its loop, so
    // making the files is not timed.
    static const Hostile h;
    return h;
}

void refuseBench(benchmark::State& state, const QByteArray& bytes) {
    for (auto _ : state) {
        const WorkbookReadResult r = readWorkbookPreview(bytes);
        // Any error counts as a refusal; which one it was is not looked at.
        if (r.ok()) {
            state.SkipWithError("a hostile file was read");
            return;
        }
    }
}

void BM_RefuseZipBomb(benchmark::State& state) {
    refuseBench(state, hostile().zipBomb);
}
BENCHMARK(BM_RefuseZipBomb)->Unit(benchmark::kMillisecond);

void BM_RefuseEntityBomb(benchmark::State& state) {
    refuseBench(state, hostile().entityBomb);
}
BENCHMARK(BM_RefuseEntityBomb)->Unit(benchmark::kMillisecond);

void BM_Refuse100000Entries(benchmark::State& state) {
    refuseBench(state, hostile().manyEntries);
}
BENCHMARK(BM_Refuse100000Entries)->Unit(benchmark::kMillisecond);

void BM_RefuseDeepNesting(benchmark::State& state) {
    refuseBench(state, hostile().deep);
}
BENCHMARK(BM_RefuseDeepNesting)->Unit(benchmark::kMillisecond);

} // namespace

// The stock main is enough, since nothing here creates a Qt application object.
BENCHMARK_MAIN();
