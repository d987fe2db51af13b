// SPDX-License-Identifier: MIT
#include "service/holiday_file.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace brimbell {

namespace {

// A holiday file is a few kilobytes a year; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

} // namespace

HolidayFile::Stamp HolidayFile::stampOf() const {
    const QFileInfo info(path_);
    if (!info.exists())
        return {};
    return Stamp{true, info.lastModified().toMSecsSinceEpoch(), info.size()};
}

QString HolidayFile::read(HolidayTable* table) const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return u"cannot read holidays file %1: %2"_s.arg(path_, file.errorString());
    if (file.size() > kMaxFileBytes)
        return u"holidays file %1 is larger than %2 bytes"_s.arg(path_).arg(kMaxFileBytes);
    QString error;
    std::optional<HolidayTable> read = HolidayTable::fromJson(file.readAll(), &error);
    if (!read)
        return u"holidays file %1: %2"_s.arg(path_, error);
    *table = std::move(*read);
    return {};
}

QString HolidayFile::load(const QString& path) {
    const std::lock_guard lock(mutex_);
    path_ = QFileInfo(path).absoluteFilePath();
    stamp_ = stampOf();
    refused_.reset();
    return read(&table_);
}

void HolidayFile::refreshLocked() {
    const Stamp now = stampOf();
    if (now == stamp_ || now == refused_)
        return;
    HolidayTable fresh;
    if (const QString error = read(&fresh); !error.isEmpty()) {
        refused_ = now;
        qWarning().noquote()
            << u"[holidays] the changed file is not used, the table read before stays: %1"_s.arg(error);
        return;
    }
    table_ = std::move(fresh);
    stamp_ = now;
    refused_.reset();
    const QList<int> years = table_.years();
    qInfo().noquote() << u"[holidays] read %1 again: %2 years"_s.arg(path_).arg(years.size());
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
