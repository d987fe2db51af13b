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

using namespace Qt::Literals::StringLiterals;

inline QJsonObject courseRecord(const QString& id, const QStringList& sections, bool before, bool after,
                                int onState = 1) {
    return {{u"id"_s, id},
            {u"category"_s, u"101"_s},
            {u"on_state"_s, onState},
            {u"content"_s, QJsonObject{{u"type"_s, u"course"_s},
                                       {u"name"_s, QString(u"铃 "_s + id)},
                                       {u"beforeEnabled"_s, before},
                                       {u"beforeMinutes"_s, 10},
                                       {u"afterEnabled"_s, after},
                                       {u"afterMinutes"_s, 5},
                                       {u"sections"_s, QJsonArray::fromStringList(sections)}}}};
}

// The query answer the fake service gives for rows.
inline QJsonObject rowsAnswer(const QJsonArray& rows) {
    QJsonArray wire;
    for (const QJsonValue& v : rows)
        wire.append(AlarmRecord::toWire(v.toObject()));
    return {{u"retcode"_s, 0}, {u"data"_s, QJsonObject{{u"rows"_s, wire}, {u"total"_s, int(wire.size())}}}};
}

inline QPoint centreOf(SheetView* sheet, int rowPosition, int col) {
    const QRect r = sheet->cellRect(rowPosition, col);
    return r.center() - QPoint(sheet->horizontalScrollBar()->value(), sheet->verticalScrollBar()->value());
}

// In both languages: the built-in template with a picked cell and marks,
// the drawer of its alarms, the editor, a 200 x 40 styled sheet and the
// error of a broken workbook; `shot` gets the window at each.
inline void coursePageScenes(const std::function<void(QWidget*, const QString&)>& shot, int waitMs) {
    for (const QString& lang : {u"zh-CN"_s, u"zh-TW"_s}) {
        PageEnv env(QSize(900, 560));
        env.layer->settings().set(u"lang"_s, lang);
        QVERIFY(env.cache->saveData(QJsonArray{courseRecord(u"a"_s, {u"高等数学"_s}, true, true),
                                               courseRecord(u"b"_s, {u"午休"_s, u"体育"_s}, true, false)},
                                    u"101"_s));
        CoursePage* page = env.makePage();
        QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->sheet()->isVisible(), waitMs);
        QTest::mouseClick(page->sheet()->viewport(), Qt::LeftButton, {}, centreOf(page->sheet(), 5, 5));
        shot(env.window.get(), u"course-"_s + lang);

        CourseAlarmDrawer* drawer = page->alarmDrawer();
        drawer->setAnimationDuration(0);
        drawer->showDrawer();
        env.requester.succeed(env.requester.count() - 1,
                              rowsAnswer({courseRecord(u"a"_s, {u"高等数学"_s}, true, true),
                                          courseRecord(u"b"_s, {u"午休"_s, u"体育"_s}, true, false, 0)}));
        QCOMPARE(drawer->rows().size(), 2);
        shot(env.window.get(), u"course-drawer-"_s + lang);
        drawer->editor()->setAnimationDuration(0);
        drawer->onEditItem(drawer->listItems().first());
        shot(env.window.get(), u"course-editor-"_s + lang);
        drawer->editor()->closeEditor();
        drawer->closeDrawer();

        env.host.stored = coursebooks::styledSheet(200, 40, env.dir.path());
        page->model().loadTemplate();
        QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), waitMs);
        page->sheet()->verticalScrollBar()->setValue(page->sheet()->verticalScrollBar()->maximum() / 2);
        page->sheet()->horizontalScrollBar()->setValue(120);
        shot(env.window.get(), u"course-200x40-"_s + lang);
        page->model().setBuiltInTemplate([] { return std::optional<QByteArray>(); });
        env.host.stored = QByteArray("broken");
        page->model().loadTemplate();
        QTRY_VERIFY_WITH_TIMEOUT(env.loaded(), waitMs);
        QCOMPARE(page->shownState(), u"error"_s);
        shot(env.window.get(), u"course-error-"_s + lang);
    }
}

} // namespace brimbell::test
