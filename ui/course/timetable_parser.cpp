// SPDX-License-Identifier: MIT
#include "ui/course/timetable_parser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>

namespace brimbell {

namespace {

// Reads the rows of a timetable sheet, checks them and turns them into named sections with time
// ranges and weekdays. Column 1 holds the period label, column 2 the time, and columns 3 to 9 the
// weekdays. checkHeaderRow and checkSectionRows return the first problem they meet, which
// sectionErrorText puts into words. buildSections does its own reading through the same cell and
// time helpers and collects its finds in a SectionBuilder. sectionsToJson writes the list for
// storage and normalizeSections reads it back, along with an older entry form.
const QString periodLabel = QStringLiteral("节次");
const QString timeLabel = QStringLiteral("时间");

// Either label is enough, so a row still counts as a header when only one of its first two columns
// carries the expected text.
bool isHeaderRow(const PreviewRow& row) {
    return cellTextAt(row, 1) == periodLabel || cellTextAt(row, 2) == timeLabel;
}

// The position in the string gives the day: 一 is at index 0 and yields 1, 日 is at index 6 and
// yields 7. Zero means no weekday. 天 is not in the string, so weekdayOfHeader handles it before
// calling here.
int weekdayOfChar(QChar c) {
    static const QString weekdayChars = QStringLiteral("一二三四五六日");
    const qsizetype i = weekdayChars.indexOf(c);
    return i < 0 ? 0 : int(i) + 1;
}

// Each key is wrapped in braces before the search, so the entry "col" replaces "{col}". A
// placeholder without an entry stays in the text.
QString fill(QString text, const QHash<QString, QString>& named) {
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        text.replace(u'{' + it.key() + u'}', it.value());
    return text;
}

QString pad2(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Integer text with an optional sign, as a time part; false otherwise.
bool decimal(const QString& text, int* out) {
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?[0-9]+\\s*$"));
    if (!re.match(text).hasMatch())
        return false;
    // The pattern limits the characters but not the size, so a number too large for int still
    // fails here.
    bool ok = false;
    *out = text.trimmed().toInt(&ok);
    return ok;
}

// Gathers ranges under section names while buildSections walks the sheet. Repeated names share one
// section, and repeated times within it share one range whose days are merged.
class SectionBuilder {
public:
    void add(const QString& name, const QString& type, const TimeRange& period, const QList<int>& days) {
        auto it = index_.constFind(name);
        // The type given with the first add of a name stays; later adds only contribute ranges and
        // days.
        if (it == index_.constEnd()) {
            it = index_.insert(name, sections_.size());
            sections_.append(Section{name, type, {}});
        }
        Section& section = sections_[*it];
        for (SectionRange& range : section.ranges) {
            if (range.start == period.start && range.end == period.end) {
                // Dereferencing is valid because every range in the builder is made by the append
                // at the end of this method, which sets days.
                QList<int>& have = *range.days;
                // The same course at 08:00-08:45 on Monday and then on Wednesday ends as one range
                // with days 1 and 3.
                for (int d : days) {
                    if (!have.contains(d))
                        have.append(d);
                }
                return;
            }
        }
        section.ranges.append(SectionRange{period.start, period.end, days});
    }

    // Days are collected in the order the cells were met, so they are sorted first. The two passes
    // then put courses ahead of the other sections and keep the sheet's order within each group.
    QList<Section> finish() {
        QList<Section> out;
        for (Section& s : sections_) {
            for (SectionRange& r : s.ranges)
                std::sort(r.days->begin(), r.days->end());
        }
        for (const Section& s : sections_) {
            if (s.type == u"course")
                out.append(s);
        }
        for (const Section& s : sections_) {
            if (s.type != u"course")
                out.append(s);
        }
        return out;
    }

private:
    QList<Section> sections_;
    // Maps a name to its position in sections_. Positions stay valid because sections are only
    // ever appended.
    QHash<QString, qsizetype> index_;
};

} // namespace

// A position covered by a merged cell has no entry in the row, so it reads as empty, just like a
// blank cell or a column beyond the sheet.
QString cellTextAt(const PreviewRow& row, int col) {
    for (const PreviewCell& cell : row.cells) {
        if (cell.col == col)
            return cell.text.trimmed();
    }
    return {};
}

// The pattern is not anchored, so a range inside longer text is found too. Either colon form and
// several dash forms are accepted, and a one-digit hour is padded: "8:00～8:45" gives "08:00" and
// "08:45".
std::optional<TimeRange> parseTimeRange(const QString& text) {
    // With Unicode properties \s is any white space, the ideographic space
    // included; the digits stay ASCII.
    static const QRegularExpression re(
        QStringLiteral("([0-9]{1,2})[:：]([0-9]{2})\\s*[\\-~—–～至]\\s*([0-9]{1,2})[:：]([0-9]{2})"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    auto hours = [](QStringView h) { return h.size() == 1 ? u'0' + h.toString() : h.toString(); };
    return TimeRange{hours(m.capturedView(1)) + u':' + m.capturedView(2),
                     hours(m.capturedView(3)) + u':' + m.capturedView(4)};
}

// "08:45" gives 8 * 60 + 45 = 525. Text without a colon is taken as whole hours, and a part that
// is not a number counts as 0.
int toMinutes(const QString& time) {
    const qsizetype colon = time.indexOf(u':');
    if (colon < 0)
        return time.toInt() * 60;
    return QStringView(time).left(colon).toInt() * 60 + QStringView(time).mid(colon + 1).toInt();
}

// The result wraps around midnight: "00:10" shifted by -20 gives "23:50". Text without two integer
// parts gives an empty string, and parts after the second are ignored.
QString shiftTime(const QString& time, int minutes) {
    const QStringList parts = time.split(u':');
    int h = 0;
    int m = 0;
    if (parts.size() < 2 || !decimal(parts.at(0), &h) || !decimal(parts.at(1), &m))
        return {};
    // The sum is taken in 64 bits so that a large hour or shift cannot overflow int.
    const qint64 t0 = qint64(h) * 60 + m + minutes;
    // In C++ the remainder of a negative number is negative or zero, so a day is added and the
    // remainder taken again: -10 becomes 1430.
    const int t = int(((t0 % 1440) + 1440) % 1440);
    return pad2(t / 60) + u':' + pad2(t % 60);
}

// Looser than the test in checkHeaderRow: the weekday may stand anywhere in the text, follow 星期 or
// have white space before its last character. Zero means none was found, which buildSections uses
// as false.
int weekdayOfHeader(const QString& text) {
    static const QRegularExpression re(QStringLiteral("(?:周|週|星期)\\s*([一二三四五六日天])"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return 0;
    const QChar c = m.capturedView(1).at(0);
    return c == u'天' ? 7 : weekdayOfChar(c);
}

// The sheet may end before Sunday, since only columns up to the last one in use are compared. A
// sheet that ends at column 7 needs just 周一 to 周五.
std::optional<SectionError> checkHeaderRow(const QList<PreviewRow>& rows) {
    static const QStringList expectedWeekdays{
        QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
        QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日")};
    const PreviewRow empty;
    const PreviewRow& header = rows.isEmpty() ? empty : rows.first();
    // Starting at 3 makes an empty sheet fail on the missing Monday heading instead of passing.
    int last = 3;
    for (const PreviewRow& row : rows) {
        for (const PreviewCell& cell : row.cells)
            last = std::max(last, cell.col + std::max(1, cell.colspan) - 1);
    }
    for (int c = TimetableParser::firstWeekdayCol; c <= last; ++c) {
        if (c > TimetableParser::lastWeekdayCol) {
            SectionError e;
            e.type = QStringLiteral("headerExtra");
            e.col = c;
            return e;
        }
        const QString found = cellTextAt(header, c);
        // Exactly two characters are accepted, and the day must match the column: column 3 needs
        // 一, as 3 - 2 = 1, and column 9 needs 日.
        const bool ok = found.size() == 2 && (found.at(0) == u'周' || found.at(0) == u'週') &&
                        weekdayOfChar(found.at(1)) == c - 2;
        if (!ok) {
            SectionError e;
            e.type = QStringLiteral("header");
            e.col = c;
            e.expect = expectedWeekdays.at(c - 3);
            e.actual = found;
            return e;
        }
    }
    return std::nullopt;
}

// Rows without a label are passed over, whatever their time column holds. The labelled rows must
// be in time order, and the first one that breaks a rule ends the check.
std::optional<SectionError> checkSectionRows(const QList<PreviewRow>& rows) {
    int count = 0;
    std::optional<int> previousEnd;
    for (const PreviewRow& row : rows) {
        const QString label = cellTextAt(row, 1);
        if (label.isEmpty())
            continue;
        const QString time = cellTextAt(row, 2);
        if (label == periodLabel || time == timeLabel)
            continue;
        ++count;
        auto fail = [&](const char* type) {
            SectionError e;
            e.type = QString::fromLatin1(type);
            e.name = label;
            e.time = time;
            return e;
        };
        if (time.isEmpty())
            return fail("empty");
        const auto range = parseTimeRange(time);
        if (!range)
            return fail("format");
        const int s = toMinutes(range->start);
        const int e = toMinutes(range->end);
        // Rejects a range of no length and one that runs past midnight, such as 23:30-00:15, where
        // 15 is less than 1410.
        if (e <= s)
            return fail("format");
        // A period may start at the very minute the previous one ends; 08:45 after 08:00-08:45
        // passes, 08:40 does not.
        if (previousEnd && s < *previousEnd)
            return fail("order");
        previousEnd = e;
    }
    if (count == 0) {
        SectionError e;
        e.type = QStringLiteral("noSections");
        return e;
    }
    return std::nullopt;
}

// Works in two steps: the first header row maps columns to weekdays, then each other row adds its
// label as an "other" section or its weekday cells as courses.
QList<Section> buildSections(const QList<PreviewRow>& rows) {
    QMap<int, int> weekdayOfCol;
    for (const PreviewRow& row : rows) {
        if (!isHeaderRow(row))
            continue;
        for (const PreviewCell& cell : row.cells) {
            if (cell.col < TimetableParser::firstWeekdayCol)
                continue;
            if (const int d = weekdayOfHeader(cell.text.trimmed()))
                weekdayOfCol.insert(cell.col, d);
        }
        break; // later header rows never change the mapping
    }
    // Without any readable weekday heading, columns 3 to 7 stand for Monday to Friday.
    if (weekdayOfCol.isEmpty()) {
        for (int c = 3; c <= 7; ++c)
            weekdayOfCol.insert(c, c - 2);
    }
    // The distinct weekdays of the mapping. A labelled break has no weekday of its own, so it is
    // given all of these.
    QList<int> allDays;
    for (int d : weekdayOfCol) {
        if (!allDays.contains(d))
            allDays.append(d);
    }
    std::sort(allDays.begin(), allDays.end());

    // Labels such as "1" or "第2节" number a teaching period and make no section themselves, whereas
    // "午休" becomes one.
    static const QRegularExpression periodNumber(QStringLiteral("^(?:[0-9]|第\\s*[0-9])"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    SectionBuilder builder;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PreviewRow& row = rows.at(i);
        if (isHeaderRow(row))
            continue;
        const QString label = cellTextAt(row, 1);
        const auto period = parseTimeRange(cellTextAt(row, 2));
        if (!label.isEmpty() && period && !periodNumber.match(label).hasMatch())
            builder.add(label, QStringLiteral("other"), *period, allDays);
        for (const PreviewCell& cell : row.cells) {
            if (cell.col < TimetableParser::firstWeekdayCol)
                continue;
            const QString name = cell.text.trimmed();
            const auto weekday = weekdayOfCol.constFind(cell.col);
            if (name.isEmpty() || weekday == weekdayOfCol.constEnd() || !period)
                continue;
            // The span is cut at the last row so that a rowspan larger than the remaining rows
            // cannot index past the list.
            const qsizetype last = std::min(i + std::max(1, cell.rowspan) - 1, rows.size() - 1);
            // A course merged over several rows gets one range per row. With a rowspan of 2 over
            // 08:00-08:45 and 08:55-09:40 it has both, and a spanned row without a readable time
            // is left out.
            for (qsizetype j = i; j <= last; ++j) {
                if (const auto p = parseTimeRange(cellTextAt(rows.at(j), 2)))
                    builder.add(name, QStringLiteral("course"), *p, QList<int>{*weekday});
            }
        }
    }
    return builder.finish();
}

// Damaged entries are dropped one by one, so the rest of the list survives. A value that is not an
// array gives an empty list.
QList<Section> normalizeSections(const QJsonValue& stored) {
    QList<Section> out;
    if (!stored.isArray())
        return out;
    for (const QJsonValue& value : stored.toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject item = value.toObject();
        const QString name = item.value(QLatin1StringView("name")).toString();
        if (name.isEmpty())
            continue;
        const QJsonValue ranges = item.value(QLatin1StringView("ranges"));
        if (ranges.isArray()) {
            // Any type other than "other" is read as "course". The section is kept even when none
            // of its ranges turns out usable.
            Section s{name,
                      item.value(QLatin1StringView("type")).toString() == u"other" ? QStringLiteral("other")
                                                                                   : QStringLiteral("course"),
                      {}};
            for (const QJsonValue& r : ranges.toArray()) {
                if (!r.isObject())
                    continue;
                const QJsonObject range = r.toObject();
                const QString start = range.value(QLatin1StringView("start")).toString();
                const QString end = range.value(QLatin1StringView("end")).toString();
                if (start.isEmpty() || end.isEmpty())
                    continue;
                SectionRange sr{start, end, std::nullopt};
                const QJsonValue days = range.value(QLatin1StringView("days"));
                // A missing days array leaves days unset, which means every day, while an empty
                // array stays an empty list. The two must not be merged.
                if (days.isArray()) {
                    QList<int> list;
                    for (const QJsonValue& d : days.toArray()) {
                        if (d.isDouble())
                            list.append(d.toInt());
                    }
                    sr.days = list;
                }
                s.ranges.append(sr);
            }
            out.append(s);
            continue;
        }
        // An older entry: one time text and no ranges.
        if (const auto range = parseTimeRange(item.value(QLatin1StringView("time")).toString()))
            out.append(Section{
                name, QStringLiteral("other"), {SectionRange{range->start, range->end, std::nullopt}}});
    }
    return out;
}

// Without a translator the Chinese key itself is the text and only its placeholders are filled. An
// unknown error type gives an empty string.
QString sectionErrorText(const SectionError& error, const SectionTextTranslator& translate) {
    const SectionTextTranslator t =
        translate ? translate
                  : [](const QString& key, const QHash<QString, QString>& named) { return fill(key, named); };
    const QString col = QString::number(error.col);
    if (error.type == u"header") {
        // The expected weekday is translated on its own first, as it is put into the translated
        // sentence as a value.
        const QString expect = t(error.expect, {});
        if (!error.actual.isEmpty())
            return t(QStringLiteral("第一行第{col}列应为「{name}」，实际为「{actual}」"),
                     {{QStringLiteral("col"), col},
                      {QStringLiteral("name"), expect},
                      {QStringLiteral("actual"), error.actual}});
        return t(QStringLiteral("第一行第{col}列应为「{name}」"),
                 {{QStringLiteral("col"), col}, {QStringLiteral("name"), expect}});
    }
    if (error.type == u"headerExtra")
        return t(QStringLiteral("第一行第{col}列超出周日，最多到「周日」"), {{QStringLiteral("col"), col}});
    if (error.type == u"noSections")
        return t(QStringLiteral("模板中未解析到节次时间，请检查节次和时间两列"), {});
    if (error.type == u"empty")
        return t(QStringLiteral("节次时间未填写："), {}) + error.name;
    if (error.type == u"order")
        return t(QStringLiteral("节次时间顺序不正确："), {}) + error.name + u'（' + error.time + u'）';
    if (error.type == u"format")
        return t(QStringLiteral("节次时间格式不正确："), {}) + error.name + u'（' + error.time + u'）';
    return {};
}

QJsonArray sectionsToJson(const QList<Section>& sections) {
    QJsonArray out;
    for (const Section& s : sections) {
        QJsonArray ranges;
        for (const SectionRange& r : s.ranges) {
            QJsonObject range{{QStringLiteral("start"), r.start}, {QStringLiteral("end"), r.end}};
            // Left out when unset, so that normalizeSections reads the range back as applying
            // every day.
            if (r.days) {
                QJsonArray days;
                for (int d : *r.days)
                    days.append(d);
                range.insert(QStringLiteral("days"), days);
            }
            ranges.append(range);
        }
        out.append(QJsonObject{{QStringLiteral("name"), s.name},
                               {QStringLiteral("type"), s.type},
                               {QStringLiteral("ranges"), ranges}});
    }
    return out;
}

QByteArray sectionsToJsonText(const QList<Section>& sections) {
    return QJsonDocument(sectionsToJson(sections)).toJson(QJsonDocument::Compact);
}

} // namespace brimbell
