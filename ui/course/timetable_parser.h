// SPDX-License-Identifier: MIT
#pragma once

#include "ui/course/sheet_preview.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace brimbell {

// The local storage key of the section list (one for the installation).
inline constexpr QLatin1StringView courseSectionsKey("courseSections");

struct SectionRange {
    QString start; // hh:mm
    QString end;
    std::optional<QList<int>> days; // 1 = Monday ... 7 = Sunday; none: every day

    bool operator==(const SectionRange&) const = default;
};

struct Section {
    QString name;
    QString type; // "course" or "other"
    QList<SectionRange> ranges;

    bool operator==(const Section&) const = default;
};

struct TimeRange {
    QString start;
    QString end;

    bool operator==(const TimeRange&) const = default;
};

// A failed import check. type is "header", "headerExtra", "noSections",
// "empty", "format" or "order"; the other fields as the type needs them.
struct SectionError {
    QString type;
    int col = 0;
    QString expect;
    QString actual;
    QString name;
    QString time;

    bool operator==(const SectionError&) const = default;
};

// Translates a catalogue key and fills its named placeholders; the default
// (zh-CN) keeps the key and only fills them.
using SectionTextTranslator =
    std::function<QString(const QString& key, const QHash<QString, QString>& named)>;

// The pure functions over the rows of a sheet preview that turn a timetable
// workbook into its section list. They keep no state.
namespace TimetableParser {
inline constexpr int firstWeekdayCol = 3;
inline constexpr int lastWeekdayCol = 9;
} // namespace TimetableParser

QString cellTextAt(const PreviewRow& row, int col);
std::optional<TimeRange> parseTimeRange(const QString& text);
int toMinutes(const QString& time);
QString shiftTime(const QString& time, int minutes);
int weekdayOfHeader(const QString& text);
std::optional<SectionError> checkHeaderRow(const QList<PreviewRow>& rows);
std::optional<SectionError> checkSectionRows(const QList<PreviewRow>& rows);
QList<Section> buildSections(const QList<PreviewRow>& rows);
QList<Section> normalizeSections(const QJsonValue& stored);
QString sectionErrorText(const SectionError& error, const SectionTextTranslator& translate = {});

// The stored form: an array of {name, type, ranges: [{start, end, days}]}.
QJsonArray sectionsToJson(const QList<Section>& sections);
// That array as the compact JSON text written under courseSectionsKey.
QByteArray sectionsToJsonText(const QList<Section>& sections);

} // namespace brimbell
