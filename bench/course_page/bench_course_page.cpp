// SPDX-License-Identifier: MIT
// The course page on a 200 x 40 styled sheet: loading it (read, sections,
// layout), painting the view while scrolling through it, and the course
// bell rule as the minute pass asks it.
#include "tests/course/course_page_fixture.h"
#include "ui/course/course_bell_rule.h"
#include "ui/course/views/sheet_view.h"
#include "ui/course/workbook_reader.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace brimbell;

namespace {

void BM_ReadStyledSheet(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray bytes = coursebooks::styledSheet(200, 40, dir.path());
    for (auto _ : state) {
        const WorkbookReadResult read = readWorkbookPreview(bytes);
        benchmark::DoNotOptimize(buildSections(read.preview->rows));
    }
}
BENCHMARK(BM_ReadStyledSheet)->Unit(benchmark::kMillisecond);

// One scroll step and the repaint it causes, through the whole sheet.
void BM_ScrollStyledSheet(benchmark::State& state) {
    PageEnv env(QSize(900, 600));
    env.host.stored = coursebooks::styledSheet(200, 40, env.dir.path());
    CoursePage* page = env.makePage();
    while (page->model().loading())
        QCoreApplication::processEvents();
    SheetView* sheet = page->sheet();
    QScrollBar* v = sheet->verticalScrollBar();
    QScrollBar* h = sheet->horizontalScrollBar();
    int step = 0;
    for (auto _ : state) {
        ++step;
        v->setValue((step * 24) % (v->maximum() + 1));
        h->setValue((step * 16) % (h->maximum() + 1));
        sheet->viewport()->repaint();
    }
    state.counters["cells/paint"] = sheet->lastPaintedCells();
}
BENCHMARK(BM_ScrollStyledSheet)->Unit(benchmark::kMicrosecond);

// What a minute pass costs for one course alarm: the stored list read and
// decoded, then the bells compared.
void BM_CourseRule(benchmark::State& state) {
    QTemporaryDir dir;
    LocalStorage storage(dir.path());
    const WorkbookReadResult read = readWorkbookPreview(*CoursePageModel::readBuiltInTemplate());
    storage.set(QString(courseSectionsKey),
                QString::fromUtf8(sectionsToJsonText(buildSections(read.preview->rows))));
    const CourseBellRule rule(storage);
    const QJsonObject record{
        {QStringLiteral("on_state"), 1},
        {QStringLiteral("content"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("course")},
                     {QStringLiteral("beforeEnabled"), true},
                     {QStringLiteral("beforeMinutes"), 10},
                     {QStringLiteral("afterEnabled"), true},
                     {QStringLiteral("afterMinutes"), 5},
                     {QStringLiteral("sections"),
                      QJsonArray{QStringLiteral("高等数学"), QStringLiteral("晚自习")}}}}};
    const QDateTime now(QDate(2024, 1, 1), QTime(7, 50));
    for (auto _ : state)
        benchmark::DoNotOptimize(rule.course(now, record));
}
BENCHMARK(BM_CourseRule)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::apply(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
