// SPDX-License-Identifier: MIT
#include "cli/lunar_command.h"

#include "ui/alarms/lunar_calendar.h"

#include <QDate>

namespace brimbell {

namespace {

// Exactly yyyy-MM-dd with a real date: 2023-02-29 and 2023-2-1 are refused.
bool parseDate(const QString& text, QDate* out) {
    // "2023-2-1" has 8 characters and already stops here.
    if (text.size() != 10)
        return false;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // The parsed date written out again must equal the input, so a spelling that Qt might read
    // more loosely than the format is refused as well.
    if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != text)
        return false;
    *out = date;
    return true;
}

} // namespace

CliCommandTable::Command LunarCommand::command() {
    return CliCommandTable::Command{
        QStringLiteral("lunar"), QStringLiteral("FROM [TO]"),
        QStringLiteral("lunar date of each day from FROM to TO (yyyy-MM-dd), one per line"),
        &LunarCommand::run};
}

int LunarCommand::run(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty() || args.size() > 2) {
        err << "usage: brimbell-cli lunar FROM [TO]   (dates as yyyy-MM-dd)\n";
        return CliCommandTable::exitUsage;
    }
    QDate from;
    QDate to;
    // Both dates are checked before the first line is printed, so refused arguments leave out
    // empty.
    if (!parseDate(args.at(0), &from)) {
        err << "brimbell-cli lunar: not a date (yyyy-MM-dd): " << args.at(0) << '\n';
        return CliCommandTable::exitUsage;
    }
    if (args.size() == 2 && !parseDate(args.at(1), &to)) {
        err << "brimbell-cli lunar: not a date (yyyy-MM-dd): " << args.at(1) << '\n';
        return CliCommandTable::exitUsage;
    }
    // A null QDate sorts before any valid one. Without this copy, a single date would look like a
    // reversed range below and args.at(1) would be read though it is not there.
    if (args.size() == 1)
        to = from;
    if (to < from) {
        err << "brimbell-cli lunar: TO (" << args.at(1) << ") is before FROM (" << args.at(0) << ")\n";
        return CliCommandTable::exitUsage;
    }
    // Both ends count: 2024-02-28 to 2024-03-01 gives three lines, with 29 February between them.
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        out << d.toString(QStringLiteral("yyyy-MM-dd"));
        // A day without a lunar date still gets its line, so lines and days match one to one and
        // the exit code stays 0.
        if (const auto l = LunarCalendar::solar2lunar(d))
            out << ' ' << l->lYear << ' ' << l->lMonth << ' ' << l->lDay << ' ' << (l->isLeap ? "leap" : "-")
                << '\n';
        else
            out << " none\n";
    }
    return CliCommandTable::exitOk;
}

} // namespace brimbell
