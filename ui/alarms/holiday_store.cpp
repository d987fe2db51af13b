// SPDX-License-Identifier: MIT
#include "ui/alarms/holiday_store.h"

#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/local_storage.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

namespace brimbell {

// Keeps the table of official working days, starting from the built-in one and laying newer years
// over it. load() merges the years kept in local storage, and refresh() asks the service for more,
// each answer passing through take(), which checks, merges, saves and then signals. served_ holds
// the years that came from storage or the service, and save() writes only those. Call load()
// before refresh(): an answer taken first would save without the other stored years and so drop
// them.
HolidayStore::HolidayStore(LocalStorage& storage, Requester& requester, Clock& clock, QObject* parent)
    : QObject(parent), storage_(storage), client_(requester), clock_(clock), table_(HolidayTable::builtIn()) {
}

void HolidayStore::load() {
    const std::optional<QString> text = storage_.get(storageKey());
    if (!text)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    // Text that fails to parse gives a null document, so damaged storage ends here too, with the
    // table untouched.
    if (!doc.isObject()) {
        qWarning().noquote() << "[holidays] cached table does not read; using the built-in one";
        return;
    }
    for (const QJsonValue& year : doc.object().value(QLatin1String("years")).toArray()) {
        const QJsonObject object = year.toObject();
        const int number = object.value(QLatin1String("year")).toInt();
        QString error;
        if (!table_.mergeYear(object, &error)) {
            qWarning().noquote() << "[holidays] cached year" << number << "left out:" << error;
            // One unusable year does not cost the others, and it stays out of served_, so the next
            // save leaves it out.
            continue;
        }
        served_.insert(number);
    }
}

void HolidayStore::refresh() {
    const int year = clock_.now().date().year();
    QPointer<HolidayStore> self(this);
    // Two separate requests, so either year can succeed alone. An empty answer changes nothing,
    // and the QPointer turns null if the store is destroyed before the answer arrives.
    for (const int y : {year, year + 1}) {
        client_.fetch(region(), y, [self, y](const std::optional<QJsonObject>& answer) {
            if (self && answer)
                self->take(y, *answer);
        });
    }
}

void HolidayStore::followAccount(EventBus& bus) {
    QPointer<HolidayStore> self(this);
    bus.on(Event_updateAccount, [self](const QJsonValue&) {
        if (self)
            self->refresh();
    });
}

bool HolidayStore::take(int year, const QJsonObject& answer) {
    // Only the table that was asked for: another region's or year's days
    // must not stand in for ours.
    if (answer.value(QLatin1String("region")).toString() != region() ||
        answer.value(QLatin1String("year")).toInt() != year) {
        qWarning().noquote() << "[holidays] answer for" << year << "is not that year's table; ignored";
        return false;
    }
    QString error;
    if (!table_.mergeYear(answer, &error)) {
        qWarning().noquote() << "[holidays] answer for" << year << "ignored:" << error;
        return false;
    }
    // The year must be in served_ before save(), which writes from that set. The signal comes
    // last, so listeners find the table already merged.
    served_.insert(year);
    save();
    qInfo().noquote() << "[holidays] table of" << year << "from the service"
                      << (table_.isPublished(year) ? "(published)" : "(not published yet)");
    Q_EMIT changed();
    return true;
}

void HolidayStore::save() const {
    QList<int> years(served_.cbegin(), served_.cend());
    // Sorted so that the same years give the same stored order, whatever order served_ yields them
    // in.
    std::sort(years.begin(), years.end());
    QJsonArray list;
    for (const int y : std::as_const(years))
        list.append(table_.yearToJson(y));
    storage_.set(
        storageKey(),
        QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("years"), list}}).toJson(QJsonDocument::Compact)));
}

} // namespace brimbell
