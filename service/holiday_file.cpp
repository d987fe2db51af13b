// SPDX-License-Identifier: MIT
#include "service/holiday_file.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace brimbell {

namespace {

// A holiday file is a few kilobytes a year; anything far larger is not one.
constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

} // namespace

// Keeps a parsed holiday table in memory and brings it up to date from disk when a year is asked
// for. load() has to come first, since it sets the path and the first stamp. year() then compares
// the file's current stamp with the stored ones before answering, while years() answers from the
// table as it stands. A missing file gives the default stamp, which differs from that of an
// existing file.
HolidayFile::Stamp HolidayFile::stampOf() const {
    const QFileInfo info(path_);
    if (!info.exists())
        return {};
    return Stamp{true, info.lastModified().toMSecsSinceEpoch(), info.size()};
}

// Assigns *table only after the checks have passed, so on an error the caller's table is
// untouched.
QString HolidayFile::read(HolidayTable* table) const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read holidays file %1: %2").arg(path_, file.errorString());
    if (file.size() > maxFileBytes)
        return QStringLiteral("holidays file %1 is larger than %2 bytes").arg(path_).arg(maxFileBytes);
    QString error;
    std::optional<HolidayTable> read = HolidayTable::fromJson(file.readAll(), &error);
    if (!read)
        return QStringLiteral("holidays file %1: %2").arg(path_, error);
    *table = std::move(*read);
    return {};
}

QString HolidayFile::load(const QString& path) {
    const std::lock_guard lock(mutex_);
    path_ = QFileInfo(path).absoluteFilePath();
    // Taken before reading: if the file changes in between, the next check sees a different stamp
    // and reads again.
    stamp_ = stampOf();
    refused_.reset();
    return read(&table_);
}

// The caller must hold mutex_; locking it again here would be undefined for a std::mutex.
void HolidayFile::refreshLocked() {
    const Stamp now = stampOf();
    if (now == stamp_ || now == refused_)
        return;
    HolidayTable fresh;
    if (const QString error = read(&fresh); !error.isEmpty()) {
        // stamp_ still describes the table in use, so going back to that version needs no new
        // read.
        refused_ = now;
        qWarning().noquote()
            << QStringLiteral("[holidays] the changed file is not used, the table read before stays: %1")
                   .arg(error);
        return;
    }
    table_ = std::move(fresh);
    stamp_ = now;
    refused_.reset();
    const QList<int> years = table_.years();
    qInfo().noquote() << QStringLiteral("[holidays] read %1 again: %2 years").arg(path_).arg(years.size());
}

QJsonObject HolidayFile::year(int year) {
    const std::lock_guard lock(mutex_);
    refreshLocked();
    return table_.yearToJson(year);
}

QList<int> HolidayFile::years() {
    const std::lock_guard lock(mutex_);
    return table_.years();
}

} // namespace brimbell
