// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace brimbell {

class Clock;
class IconButton;
class MessageCatalogue;

// A month of six weeks, Monday first, the neighbouring months' days filling
// the first and last rows; a header with the month's title and buttons for
// the previous month, "今天" and the next month (the widget's own texts;
// with a catalogue set they follow its language). Each day cell shows its day number and, one
// per line below it, the names of its entries, cut off when they do not fit
// and dimmed outside the month on show. Hovering a cell with entries shows
// a tooltip below it listing each entry's times and name.
class MonthGrid : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString name;
        QString timesText; // for example "07:30、18:00"
    };

    explicit MonthGrid(Clock& clock, QWidget* parent = nullptr);

    // The header's texts ("今天", the month's title) from the catalogue,
    // again on every change of its language.
    void setCatalogue(MessageCatalogue& catalogue);
    QPushButton* todayButton() const { return today_; }
    IconButton* previousButton() const { return previous_; }
    IconButton* nextButton() const { return next_; }

    int year() const { return year_; }
    int month() const { return month_; }
    void setMonth(int year, int month);
    void showPreviousMonth();
    void showNextMonth();
    // The month of today (on the injected clock), today selected.
    void showToday();

    QDate selectedDate() const { return selected_; }
    void setSelectedDate(const QDate& date);

    // Entries by date text "yyyy-MM-dd", each list in display order.
    void setEntries(const QHash<QString, QList<Entry>>& entries);
    QList<Entry> entriesOn(const QDate& date) const;

    // Height of every day cell (the owner computes it from its own height).
    void setCellHeight(int px);
    int cellHeight() const { return cellHeight_; }
    // Heights the owner needs for that computation.
    int headerHeight() const;
    int weekdayRowHeight() const { return weekdayRowHeight_; }
    static constexpr int headerSpacing = 10;
    static constexpr int borderCount = 7;

    // The first date shown (the Monday on or before the 1st).
    QDate firstShownDate() const;
    // A date's cell in grid coordinates; empty when not shown.
    QRect cellRect(const QDate& date) const;
    QDate dateAt(const QPoint& pos) const;
    // The tooltip of a date's cell; empty when it has no entries.
    QString toolTipFor(const QDate& date) const;
    QString titleText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void dateClicked(const QDate& date);
    void monthChanged(int year, int month);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect gridRect() const;
    int columnLeft(int column) const;

    Clock& clock_;
    QWidget* header_;
    QLabel* title_;
    IconButton* previous_;
    IconButton* next_;
    QPushButton* today_;
    int year_ = 2000;
    int month_ = 1;
    QDate selected_;
    QDate hovered_;
    QHash<QString, QList<Entry>> entries_;
    int cellHeight_ = 88;
    int weekdayRowHeight_ = 30;
    MessageCatalogue* catalogue_ = nullptr;
};

} // namespace brimbell
