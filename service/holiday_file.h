// SPDX-License-Identifier: MIT
#pragma once

#include "ui/alarms/holiday_table.h"

#include <QJsonObject>
#include <QString>
#include <mutex>
#include <optional>

namespace brimbell {

// The operator's holiday file, shared by every worker. It is checked fully
// at start; afterwards a change of its modification time or size is noticed
// at the next question and the file read again, so next year's announcement
// goes in without a restart. A new version that does not pass the checks
// leaves the table read before in place and is logged once.
class HolidayFile {
public:
    // Reads and checks `path`. Returns an error text, empty on success.
    QString load(const QString& path);
    // One year as the endpoint answers it: {region, year, published, days}.
    QJsonObject year(int year);
    QString path() const { return path_; }
    QList<int> years();

private:
    struct Stamp {
        bool exists = false;
        qint64 modifiedMs = 0;
        qint64 size = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    Stamp stampOf() const;
    QString read(HolidayTable* table) const;
    void refreshLocked();

    QString path_;
    std::mutex mutex_;
    HolidayTable table_;
    Stamp stamp_;                  // of the version table_ came from
    std::optional<Stamp> refused_; // of the last version refused, so it is logged once
};

} // namespace brimbell
