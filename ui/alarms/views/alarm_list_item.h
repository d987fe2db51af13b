// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/dialog.h"
#include "ui/service/records_client.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QMenu;
class QPainter;

namespace brimbell {

class AlarmScheduler;
class Clock;
class IconButton;
class Requester;
class Switch;
class TextCarousel;
class UiLayer;

// A font with its metrics and the widths and right-elided forms of the
// texts measured in it, kept for every row that shares the font: a list's
// rows show a few distinct times, summaries and tips, and shaping a text
// costs far more than looking it up. The answers are the metrics' own.
// Each table holds at most `capacity` texts and starts again empty when
// full, so a long session's names cannot grow it without end. Made again
// (empty) whenever the font changes.
class MeasuredFont {
public:
    static constexpr int capacity = 512;

    explicit MeasuredFont(const QFont& font);
    const QFont& font() const { return font_; }
    const QFontMetrics& metrics() const { return fm_; }
    int height() const { return fm_.height(); }
    // QFontMetrics::horizontalAdvance(text).
    int horizontalAdvance(const QString& text) const;
    // QFontMetrics::elidedText(text, Qt::ElideRight, width).
    QString elidedText(const QString& text, int width) const;
    int cachedWidths() const { return int(widths_.size()); }
    int cachedElisions() const { return int(elided_.size()); }

private:
    const QFont font_;
    const QFontMetrics fm_;
    mutable QHash<QString, int> widths_;
    mutable QHash<std::pair<QString, int>, QString> elided_;
};

// One alarm in a group list or in the today drawer: its time or times (a
// carousel for several), the time left of a running countdown, its name,
// a repeat summary and option tips, and unless read-only the on/off switch,
// the edit button and the menu (delete, move to another group).
//
// The row paints its texts itself, with fonts made once for all rows. A
// list can hold hundreds, and under the program's style sheet every widget
// costs a good deal to make, so an idle row paints its switch and two
// buttons too, with the widgets' own paint code. It turns "live" (makes
// them as widgets, where they were painted) once anything may use them:
// the pointer coming in, the keyboard focus, a press on a painted control
// (handed on to the real one), a caller asking for a control, or a screen
// reader being about. Once live, a row stays live.
//
// The item works on its own deep copy of the record taken at creation; a
// list replaces the item when the record changes instead of updating it.
// The switch and the menu talk to the service themselves and keep the
// local cache in step through the bus.
class AlarmListItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int itemHeight = 68;
    static constexpr int countdownIntervalMs = 1000;
    static constexpr int carouselIntervalMs = 4000;
    // A countdown this far past its moment without having been reloaded is
    // handed to the scheduler again.
    static constexpr int overdueSeconds = -5;

    AlarmListItem(UiLayer& layer, Requester& requester, AlarmScheduler& scheduler, const QJsonObject& data,
                  const QString& category, const QJsonValue& index = QJsonValue(), bool readonly = false,
                  QWidget* parent = nullptr);
    ~AlarmListItem() override;

    // The record as given, and the item's own copy (what it shows and changes).
    const QJsonObject& data() const { return data_; }
    const QJsonObject& record() const { return copy_; }
    QString category() const { return category_; }
    QJsonValue index() const { return index_; }
    bool isReadonly() const { return readonly_; }
    bool isOn() const;
    bool isDimmed() const;

    QString name() const { return name_; }
    QStringList timeTexts() const { return timeTexts_; }
    QString countdownText() const { return countdown_; }
    bool countdownShown() const;
    QString summaryText() const { return summary_; }
    QStringList tipTexts() const { return tips_; }

    // The controls (null when read-only); asking for one makes the row live.
    Switch* onSwitch();
    IconButton* editButton();
    IconButton* moreButton();
    // Whether the controls are widgets yet; goLive() makes them.
    bool isLive() const { return live_; }
    void goLive();
    // Where the switch and the buttons are (or are painted), in item
    // coordinates; empty when read-only.
    QRect switchRect() const { return switchRect_; }
    QRect editRect() const { return editRect_; }
    QRect moreRect() const { return moreRect_; }
    // The times' loop when there are several (null for one time).
    TextCarousel* timeCarousel() const { return carousel_; }
    // The time text on show: the only one, or the loop's current one.
    QString shownTimeText() const;
    // Where the time (or the loop with its dots) is painted, in item
    // coordinates, and the width the widest time needs to show uncut.
    QRect timeRect() const { return timeRect_; }
    int timeTextWidth() const { return timeWidth_; }
    // The font every row paints its times in, as it is now (it follows the
    // program's font).
    static const MeasuredFont& timeFont();
    // The hover title of the time area: all the times, one a line.
    QString timeToolTip() const { return timeTexts_.join(QLatin1Char('\n')); }
    // The drop-down of the more button, made on first use (null when read-only).
    QMenu* menu();
    // The delete confirmation while it is open.
    Dialog* deleteDialog() const {
        return deleteDialog_ && deleteDialog_->isOpen() ? deleteDialog_.data() : nullptr;
    }

    void openMenu();
    void openDeleteConfirm();
    void moveTo(const QString& category);
    // "跳过下次": the next ring moment goes into the content as skipNext;
    // "取消跳过" takes it out again. Both go to the service and, once it took
    // them, to the cache and the list. Not for countdowns.
    void skipNextRing();
    void cancelSkip();
    // Whether the menu offers "跳过下次" / "取消跳过" (neither for countdowns).
    bool canSkip() const;
    bool isSkipping() const;
    // "已跳过 MM月DD日 HH:MM" while a skip is set, else empty.
    QString skipText() const { return skipText_; }

    // Whether a press at pos (item coordinates) may start a drag: not on
    // the switch or the small buttons.
    bool startsDragAt(const QPoint& pos) const;
    // The distinct look while the item is being dragged.
    void setDragging(bool dragging);
    bool isDragging() const { return dragging_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The edit button was clicked ("on-edit").
    void editRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildTimeArea();
    void retranslate();
    void layoutChildren();
    void paintTexts(QPainter& p);
    void paintControls(QPainter& p);
    void applyControlTexts();
    // Hands a mouse event on to the control that took the press.
    void forwardMouse(QMouseEvent* event);
    QColor ink(const QColor& color) const;
    void measureTimes();
    void applyDimming();
    // The time left ticks once a second only while it can be seen: shown,
    // switched on and a running countdown.
    void updateCountdownTicking();
    void scheduleCountdown();
    void countdownTick();
    void onSwitchAsked(bool wanted, std::function<void(bool)> done);
    void rebuildMenu();
    void sendSkip(const QJsonValue& skipNext);

    UiLayer& layer_;
    Clock& clock_;
    RecordsClient records_;
    AlarmScheduler& scheduler_;
    const QJsonObject data_;
    QJsonObject copy_;
    const QString category_;
    const QJsonValue index_;
    const bool readonly_;

    QString kind_;
    QString name_;
    QStringList timeTexts_;
    QString countdown_;
    QString summary_;
    QStringList tips_;
    QString skipText_;

    TextCarousel* carousel_ = nullptr; // only for several times
    QRect timeRect_;
    int timeWidth_ = 0; // what the widest time needs, in the rows' time font
    QRect countdownRect_;
    QRect switchRect_;
    QRect editRect_;
    QRect moreRect_;
    // The control a press on its painted picture went to, until release.
    QPointer<QWidget> pressTarget_;
    Switch* switch_ = nullptr;
    IconButton* edit_ = nullptr;
    IconButton* more_ = nullptr;
    QMenu* menu_ = nullptr;
    QPointer<Dialog> deleteDialog_;
    int countdownTimer_ = 0;
    bool hovered_ = false;
    bool live_ = false;
    bool dragging_ = false;
    bool handedOver_ = false; // the overdue countdown went to the scheduler
};

} // namespace brimbell
