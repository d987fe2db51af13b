// SPDX-License-Identifier: MIT
#pragma once

// The course page's records and the states its pictures show: for the
// page's tests and brimbell-pictures.

#include "tests/course/course_page_fixture.h"
#include "ui/alarms/alarm_record.h"
#include "ui/course/views/course_alarm_drawer.h"
#include "ui/course/views/course_alarm_editor.h"
#include "ui/course/views/course_page.h"
#include "ui/course/views/sheet_view.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QTest>
#include <functional>

namespace brimbell::test {

// Builds course alarm records and walks the course page through the states worth a picture. For
// each language coursePageScenes creates a fresh PageEnv, seeds the alarm cache, waits for the
// template and then goes from the sheet to the drawer, the editor, a large sheet and an error,
// calling shot at each stop. The fake service answers the drawer with rowsAnswer, and the later
// templates come from env.host.stored. The steps build on one another, so their order matters.
inline QJsonObject courseRecord(const QString& id, const QStringList& sections, bool before, bool after,
                                int onState = 1) {
    // The minutes are present even when their flag is off, so a record can hold 10 and 5 with
    // neither reminder enabled.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("category"), QStringLiteral("101")},
            {QStringLiteral("on_state"), onState},
            {QStringLiteral("content"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("course")},
                         {QStringLiteral("name"), QString(QStringLiteral("铃 ") + id)},
                         {QStringLiteral("beforeEnabled"), before},
                         {QStringLiteral("beforeMinutes"), 10},
                         {QStringLiteral("afterEnabled"), after},
                         {QStringLiteral("afterMinutes"), 5},
                         {QStringLiteral("sections"), QJsonArray::fromStringList(sections)}}}};
}

// The query answer the fake service gives for rows.
inline QJsonObject rowsAnswer(const QJsonArray& rows) {
    // The rows are converted to the service's form first, so a test can pass the same records to
    // the cache and to the fake service.
    QJsonArray wire;
    for (const QJsonValue& v : rows)
        wire.append(AlarmRecord::toWire(v.toObject()));
    return {{QStringLiteral("retcode"), 0},
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("rows"), wire}, {QStringLiteral("total"), int(wire.size())}}}};
}

// Subtracts the scroll offsets from the cell's rectangle to get a point in the viewport, which is
// where mouse clicks go. A centre at x 500 with the sheet scrolled by 120 gives 380. A cell
// scrolled out of view gives a point outside the viewport.
inline QPoint centreOf(SheetView* sheet, int rowPosition, int col) {
    const QRect r = sheet->cellRect(rowPosition, col);
    return r.center() - QPoint(sheet->horizontalScrollBar()->value(), sheet->verticalScrollBar()->value());
}

// In both languages: the built-in template with a picked cell and marks,
// the drawer of its alarms, the editor, a 200 x 40 styled sheet and the
// error of a broken workbook; `shot` gets the window at each.
inline void coursePageScenes(const std::function<void(QWidget*, const QString&)>& shot, int waitMs) {
    for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
        PageEnv env(QSize(900, 560));
        // The language is set before the page is created, so the page is built in it.
        env.layer->settings().set(QStringLiteral("lang"), lang);
        // A failed check returns from this function only: the remaining pictures of both languages
        // are dropped, and the caller carries on.
        QVERIFY(env.cache->saveData(
            QJsonArray{courseRecord(QStringLiteral("a"), {QStringLiteral("高等数学")}, true, true),
                       courseRecord(QStringLiteral("b"), {QStringLiteral("午休"), QStringLiteral("体育")},
                                    true, false)},
            QStringLiteral("101")));
        CoursePage* page = env.makePage();
        QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->sheet()->isVisible(), waitMs);
        QTest::mouseClick(page->sheet()->viewport(), Qt::LeftButton, {}, centreOf(page->sheet(), 5, 5));
        shot(env.window.get(), QStringLiteral("course-") + lang);

        CourseAlarmDrawer* drawer = page->alarmDrawer();
        // Without animation the drawer is in its final place when the picture is taken.
        drawer->setAnimationDuration(0);
        drawer->showDrawer();
        // The drawer's query is the latest request, hence count() - 1. Record b comes back with
        // on_state 0, although the cache was seeded with 1, so the list has one alarm on and one
        // off.
        env.requester.succeed(
            env.requester.count() - 1,
            rowsAnswer({courseRecord(QStringLiteral("a"), {QStringLiteral("高等数学")}, true, true),
                        courseRecord(QStringLiteral("b"), {QStringLiteral("午休"), QStringLiteral("体育")},
                                     true, false, 0)}));
        QCOMPARE(drawer->rows().size(), 2);
        shot(env.window.get(), QStringLiteral("course-drawer-") + lang);
        drawer->editor()->setAnimationDuration(0);
        drawer->onEditItem(drawer->listItems().first());
        shot(env.window.get(), QStringLiteral("course-editor-") + lang);
        // Both are closed again so that they do not cover the sheet in the next picture.
        drawer->editor()->closeEditor();
        drawer->closeDrawer();

        env.host.stored = coursebooks::styledSheet(200, 40, env.dir.path());
        page->model().loadTemplate();
        QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), waitMs);
        // Scrolled to the middle rows and 120 to the right, so the picture shows a part of the
        // sheet that is reached only by scrolling.
        page->sheet()->verticalScrollBar()->setValue(page->sheet()->verticalScrollBar()->maximum() / 2);
        page->sheet()->horizontalScrollBar()->setValue(120);
        shot(env.window.get(), QStringLiteral("course-200x40-") + lang);
        // The built-in template is made empty too, so that the broken workbook leaves the page
        // with nothing to show but the error checked below.
        page->model().setBuiltInTemplate([] { return std::optional<QByteArray>(); });
        env.host.stored = QByteArray("broken");
        page->model().loadTemplate();
        QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), waitMs);
        QCOMPARE(page->shownState(), QStringLiteral("error"));
        shot(env.window.get(), QStringLiteral("course-error-") + lang);
    }
}

} // namespace brimbell::test
