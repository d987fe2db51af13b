// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace brimbell {

class Requester;

// The official holiday tables of the Alarm service: one region's days of
// one year, as the operator keeps them. Like the records client it sits on
// the request function and keeps no state.
class HolidaysClient {
public:
    // The year's answer ({region, year, published, days}) on success;
    // nothing on any failure (the request function has told the user) or
    // when the answer holds no such object.
    using Done = std::function<void(const std::optional<QJsonObject>& year)>;

    explicit HolidaysClient(Requester& requester) : requester_(requester) {}

    void fetch(const QString& region, int year, Done done);

    // The path with its query, as it is asked.
    static QString path(const QString& region, int year);
    // The year object of a successful answer: its data, when that is an object.
    static std::optional<QJsonObject> yearOf(const QJsonObject& answer);

private:
    Requester& requester_;
};

} // namespace brimbell
