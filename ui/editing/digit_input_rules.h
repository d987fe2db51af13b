// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace brimbell {

// The rules behind the time entry: what a key of the keypad does to the
// text on display, and how any text (typed by hand, or given by a record
// from the service) becomes a time of day "HH:mm". Pure functions, so the
// widgets stay thin and every case is testable without a screen.
class DigitInputRules {
public:
    struct KeyResult {
        QString text;     // what the box shows now
        int position = 0; // the next key position, 0..3
    };

    // A digit key at position (0..3, counting the four digits from the
    // left): overwrites that digit (appends when the text is shorter),
    // keeps four digits and shows them as hour ":" minute, a lone digit of
    // either part read as tens ("1" shows 10).
    static KeyResult keyPress(const QString& text, int position, int digit);

    // Any text to a valid time of day: "0930" -> 09:30, "9:5" -> 09:05,
    // "12：30" -> 12:30, an hour of 24 or more and a minute of 60 or more
    // become 0. Anything else (no colon and not four digits, negative or
    // fractional parts) is "00:00". Full-width digits count as digits.
    static QString validate(const QString& text);

    // What hand typing leaves in the box: the text without leading and
    // trailing blanks.
    static QString cutBlanks(const QString& text);

    // The texts of a bound time list as the list entry holds them: members
    // that are texts as they are, numbers as their digits, other members
    // left out; a lone text is a list of one; an empty or missing list is
    // one entry "00:00".
    static QStringList timeTexts(const QJsonValue& list);

    static QString zeroTime() { return QStringLiteral("00:00"); }
};

} // namespace brimbell
