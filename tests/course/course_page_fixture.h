// SPDX-License-Identifier: MIT
// The course page on a real window offscreen: the editing environment (a
// UI layer on a manual clock, a fake service), the local alarm cache, and
// the host's four course template commands answered as the test says.
#pragma once

#include "tests/course/workbook_fixtures.h"
#include "tests/editing/editing_fixture.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/course/course_page_model.h"
#include "ui/course/views/course_page.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <functional>
#include <optional>

// Gives course page tests a page whose host, file chooser and workbooks are under the test's
// control. HostTemplateCommands answers the template commands from its own fields and records what
// it was asked, with the stored workbook shared by read, save and reset. The coursebooks helpers
// build workbook bytes to put there or to write to a file. PageEnv registers the commands, starts
// the alarm cache and only then lets makePage create the page, so answers should be set before the
// page loads or reloads.
struct HostTemplateCommands {
    // The stored workbook, or the error read_course_template answers.
    std::optional<QByteArray> stored;
    // Used only while stored is empty; a stored workbook wins over it.
    QString readError = QStringLiteral("no-user-template");
    QString saveError;
    QString resetError;
    // What export answers: a value, or an error when exportError is set.
    QJsonValue exportAnswer = true;
    // When set, this takes the place of exportAnswer, but the export is still recorded.
    QString exportError;

    // reads, resets and exports also count calls that are answered with an error, while saved
    // holds only the workbooks that were accepted.
    int reads = 0;
    QList<QByteArray> saved;
    int resets = 0;
    QList<QJsonObject> exports;

    // The handlers capture this, so the object has to stay at the same address for as long as the
    // bridge can call them.
    void registerOn(brimbell::HostBridge& bridge) {
        using namespace brimbell;
        bridge.registerCommand(QStringLiteral("read_course_template"), {},
                               [this](const HostCall&, HostReply reply) {
                                   ++reads;
                                   reply(stored ? HostResult::raw(*stored) : HostResult::fail(readError));
                               });
        bridge.registerCommand(
            QStringLiteral("save_course_template"), {},
            [this](const HostCall& call, HostReply reply) {
                // A refused save leaves stored and saved untouched, so the next read still gives
                // the earlier workbook.
                if (!saveError.isEmpty()) {
                    reply(HostResult::fail(saveError));
                    return;
                }
                saved.append(call.rawBody);
                // A save followed by a read returns the saved bytes, as a real host would.
                stored = call.rawBody;
                reply(HostResult::ok());
            },
            true);
        bridge.registerCommand(QStringLiteral("reset_course_template"), {},
                               [this](const HostCall&, HostReply reply) {
                                   ++resets;
                                   if (!resetError.isEmpty()) {
                                       reply(HostResult::fail(resetError));
                                       return;
                                   }
                                   // Whether there was a workbook has to be noted before it is
                                   // cleared. The reply is true for the first reset after a save
                                   // and false for a second one in a row.
                                   const bool had = stored.has_value();
                                   stored.reset();
                                   reply(HostResult::ok(had));
                               });
        bridge.registerCommand(
            QStringLiteral("export_course_template"),
            {{QStringLiteral("data"), ArgType::ByteList}, {QStringLiteral("fileName"), ArgType::Text}},
            [this](const HostCall& call, HostReply reply) {
                exports.append({{QStringLiteral("fileName"), call.text(QStringLiteral("fileName"))},
                                {QStringLiteral("size"), int(call.bytes(QStringLiteral("data")).size())}});
                exportedBytes = call.bytes(QStringLiteral("data"));
                reply(exportError.isEmpty() ? HostResult::ok(exportAnswer) : HostResult::fail(exportError));
            });
    }
    // The bytes of the latest export only; exports keeps just the name and size of each.
    QByteArray exportedBytes;
};

// Workbooks for the page.
namespace coursebooks {

using brimbell::testing::sheetXmlOf;
using brimbell::testing::workbookEntries;
using brimbell::testing::zipOf;

// A small timetable: a header row, two lessons and a noon break without lessons. Empty strings
// keep each row at four columns. The parameters let a test change the Monday header or the first
// time range and leave the rest as it is.
inline QList<QStringList> timetableRows(const QString& mondayHeader = QStringLiteral("周一"),
                                        const QString& firstTime = QStringLiteral("08:00-08:45")) {
    return {{QStringLiteral("节次"), QStringLiteral("时间"), mondayHeader, QStringLiteral("周二")},
            {QStringLiteral("1"), firstTime, QStringLiteral("物理"), QString()},
            {QStringLiteral("2"), QStringLiteral("09:00-09:45"), QString(), QStringLiteral("化学")},
            {QStringLiteral("午休"), QStringLiteral("12:00-13:30"), QString(), QString()}};
}

inline QByteArray workbook(const QList<QStringList>& rows, const QString& dir) {
    return zipOf(workbookEntries(sheetXmlOf(rows)), dir);
}

// A sheet of rows x cols with widths, heights, merged areas and a few
// fonts, fills and borders: what the page must draw and scroll.
inline QByteArray styledSheet(int rows, int cols, const QString& dir) {
    // fontId, fillId and borderId are zero-based positions in the lists above them, and a cell's s
    // attribute is a position in cellXfs. Inserting an entry anywhere but at the end shifts the
    // styles after it, and the count attributes have to follow.
    QByteArray styles =
        "<?xml version=\"1.0\"?><styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"4\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b/><sz val=\"11\"/><color rgb=\"FF1F497D\"/><name val=\"微软雅黑\"/></font>"
        "<font><i/><u/><sz val=\"10\"/><color rgb=\"FFC0504D\"/><name val=\"微软雅黑\"/></font>"
        "<font><strike/><sz val=\"12\"/><color theme=\"4\" tint=\"-0.25\"/></font></fonts>"
        "<fills count=\"5\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFDDEBF7\"/></patternFill></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFCE4D6\"/></patternFill></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor theme=\"6\" "
        "tint=\"0.6\"/></patternFill></fill></fills>"
        "<borders count=\"3\"><border/>"
        "<border><left style=\"thin\"><color rgb=\"FF333333\"/></left><right style=\"thin\"><color "
        "rgb=\"FF333333\"/>"
        "</right><top style=\"thin\"><color rgb=\"FF333333\"/></top><bottom style=\"thin\"><color "
        "rgb=\"FF333333\"/>"
        "</bottom></border>"
        "<border><bottom style=\"mediumDashed\"><color rgb=\"FF2D8CF0\"/></bottom><right style=\"double\">"
        "<color rgb=\"FF9BBB59\"/></right></border></borders>"
        "<cellXfs count=\"5\"><xf/>"
        "<xf fontId=\"1\" fillId=\"2\" borderId=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" "
        "vertical=\"center\"/></xf>"
        "<xf fontId=\"0\" fillId=\"3\" borderId=\"1\"/>"
        "<xf fontId=\"2\" fillId=\"4\" borderId=\"2\" applyAlignment=\"1\"><alignment horizontal=\"right\" "
        "vertical=\"top\" wrapText=\"1\"/></xf>"
        "<xf fontId=\"3\" fillId=\"0\" borderId=\"1\" applyAlignment=\"1\"><alignment horizontal=\"left\" "
        "indent=\"1\"/></xf></cellXfs></styleSheet>";
    // Only columns 1, 2 and 5 get their own width, so default and custom widths stand side by
    // side.
    QByteArray x = QByteArray("<?xml version=\"1.0\"?><worksheet xmlns=\"") + brimbell::testing::kMainNs +
                   "\"><cols><col min=\"1\" max=\"1\" width=\"13\" customWidth=\"1\"/>"
                   "<col min=\"2\" max=\"2\" width=\"16\" customWidth=\"1\"/>"
                   "<col min=\"5\" max=\"5\" width=\"24\" customWidth=\"1\"/></cols><sheetData>";
    // Column letters have no zero digit, hence the n - 1 in both steps. For 40, 39 % 26 is 13,
    // giving N; then 39 / 26 is 1, giving A, so the name is AN. 26 gives Z and stops.
    const auto colName = [](int c) {
        QByteArray name;
        for (int n = c; n > 0; n = (n - 1) / 26)
            name.prepend(char('A' + (n - 1) % 26));
        return name;
    };
    for (int r = 1; r <= rows; ++r) {
        // Each seventh row gets a height of its own, so row positions cannot be found by
        // multiplying by one height.
        x += "<row r=\"" + QByteArray::number(r) + "\"" +
             (r % 7 == 0 ? " ht=\"30\" customHeight=\"1\"" : "") + ">";
        for (int c = 1; c <= cols; ++c) {
            // The header row takes style 1, and the others cycle through 1 to 4, so neighbouring
            // cells differ. Row 2 column 1 gives 1 + 3 % 4 = 4, and row 2 column 2 gives 1 + 4 % 4
            // = 1. Style 0 is not used.
            const int style = r == 1 ? 1 : 1 + (r + c) % 4;
            QByteArray text = colName(c) + QByteArray::number(r);
            if (r == 1)
                text = QByteArray("列 ") + colName(c);
            // Long text for column C. Of the styles only number 3 sets wrapText, and in this
            // column it falls on rows 3, 7, 11 and so on, so wrapped and unwrapped long text both
            // occur.
            if (c == 3 && r > 1)
                text = "第" + QByteArray::number(r) + "行 长文字会折行显示";
            // inlineStr keeps the text in the cell itself, so no shared string table is needed.
            x += "<c r=\"" + colName(c) + QByteArray::number(r) + "\" s=\"" + QByteArray::number(style) +
                 "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
        }
        x += "</row>";
    }
    // The merged areas are fixed, so the sheet needs at least 14 rows and 6 columns to contain
    // them. D3:E4 spans the default-width column D and the wide column E. The format wants
    // mergeCells after sheetData.
    x += "</sheetData><mergeCells count=\"2\"><mergeCell ref=\"D3:E4\"/><mergeCell "
         "ref=\"F10:F14\"/></mergeCells>"
         "</worksheet>";
    return zipOf(workbookEntries(x, styles), dir);
}

} // namespace coursebooks

struct PageEnv : EditingEnv {
    HostTemplateCommands host;
    std::unique_ptr<brimbell::LocalAlarmCache> cache;
    brimbell::CoursePage* page = nullptr;
    QStringList chosenFiles; // what the file chooser answers, in turn
    int chooserCalls = 0;

    // The base class is built first, so bridge, storage and layer are ready here.
    explicit PageEnv(QSize size = QSize(900, 600)) : EditingEnv(size) {
        host.registerOn(bridge);
        cache = std::make_unique<brimbell::LocalAlarmCache>(*storage, layer->bus());
        cache->init();
    }
    // Runs before the members and the base are destroyed, so the page goes while the cache and the
    // window still exist. Deleting a child also takes it off its parent, so the window does not
    // delete it again.
    ~PageEnv() { delete page; }

    // The page inside the window; waits for its first template load.
    brimbell::CoursePage* makePage(std::function<void(brimbell::CoursePageModel&)> before = {}) {
        page = new brimbell::CoursePage(*context, *cache, window.get());
        page->setGeometry(window->rect());
        // The chooser answers at once, without a dialog, and gives an empty path when chosenFiles
        // has run out.
        page->setFileChooser([this](QWidget*, std::function<void(const QString&)> chosen) {
            ++chooserCalls;
            chosen(chosenFiles.isEmpty() ? QString() : chosenFiles.takeFirst());
        });
        // The hook gets the model after the page is constructed and before it is shown, the last
        // moment to change the model ahead of show().
        if (before)
            before(page->model());
        page->show();
        return page;
    }
    // False before makePage and while the model is loading. makePage returns right after show(),
    // so callers poll this before they look at the sheet.
    bool loaded() const { return page && !page->model().loading(); }

    // Writes into the environment's folder, replacing a file of the same name. An empty path means
    // the file could not be opened. The QFile closes on return, so the content is complete when
    // the caller uses the path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(bytes);
        return path;
    }
};
