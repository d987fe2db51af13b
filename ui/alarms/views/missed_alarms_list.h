// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace brimbell {

class Clock;
class MessageCatalogue;

// The lines of the alarms that did not ring, newest first: each name with
// the day and time it would have rung ("今天 07:00"), at most 20 lines, then
// "还有 N 个" for the rest and a note when only the last days were walked.
// Shown by the missed-alarms popup and by today's drawer.
class MissedAlarmsList : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QString name;
        qint64 at = 0;
    };

    // textColor: white on the popup's colour, the theme's text in the drawer.
    MissedAlarmsList(MessageCatalogue& catalogue, Clock& clock, const QColor& textColor,
                     QWidget* parent = nullptr);

    // total: how many there are (lines holds at most the first 20 of them).
    void setLines(const QList<Line>& lines, qsizetype total, bool capped);

    // The texts as shown, one per line (for tests and the accessible name).
    QStringList shownTexts() const;

private:
    void rebuild();

    MessageCatalogue& catalogue_;
    Clock& clock_;
    QColor textColor_;
    QList<Line> lines_;
    qsizetype total_ = 0;
    bool capped_ = false;
    QVBoxLayout* layout_;
    QList<QWidget*> rows_;
};

} // namespace brimbell
