// SPDX-License-Identifier: MIT
#include "ui/alarms/views/missed_alarms_list.h"

#include "ui/alarms/missed_alarms.h"
#include "ui/core/clock.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace brimbell {

namespace {

// A name too long for its line ends in an ellipsis; the tooltip has it whole.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Elides only while painting, so text() still holds the whole name and a change of width needs
    // no bookkeeping: the next paint measures again. It replaces QLabel's own painting, so only
    // plain text in one colour and font is drawn here.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        p.drawText(contentsRect(), int(alignment()), shown);
    }
};

// The parent owns the returned label. With elide set the text shortens to whatever width the
// layout gives; without it a text wider than the label is cut off with no ellipsis.
QLabel* plainLabel(const QString& text, const QColor& color, int px, QWidget* parent, bool elide = false) {
    QLabel* label = elide ? new ElidedLabel(text, parent) : new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // names are never markup
    QFont font = Theme::font();
    font.setPixelSize(px);
    label->setFont(font);
    // A style sheet, not the palette: the window's own sheet would win over a palette.
    label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4); background: transparent;")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alpha()));
    return label;
}

} // namespace

MissedAlarmsList::MissedAlarmsList(MessageCatalogue& catalogue, Clock& clock, const QColor& textColor,
                                   QWidget* parent)
    : QWidget(parent), catalogue_(catalogue), clock_(clock), textColor_(textColor),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("missedAlarmsList"));
    // Room on the right for the popup's scroll bar.
    layout_->setContentsMargins(0, 0, 8, 0);
    layout_->setSpacing(4);
    // This stretch must stay the last item. Rows go in at count() - 1, just before it: with the
    // stretch alone that is index 0, with one row already there index 1, so they keep their order.
    layout_->addStretch(1); // the lines sit at the top however tall the list is
    connect(&catalogue_, &MessageCatalogue::languageChanged, this, [this] { rebuild(); });
}

// Raises the total to at least the number of lines kept, so the remainder shown by rebuild() can't
// be negative: 3 lines with a total of 0 count as 3 and get no "more" line.
void MissedAlarmsList::setLines(const QList<Line>& lines, qsizetype total, bool capped) {
    lines_ = lines.mid(0, MissedAlarms::maxLines);
    total_ = std::max<qsizetype>(total, lines_.size());
    capped_ = capped;
    rebuild();
}

// Makes all rows anew from the stored lines, since both the day words and the closing notes depend
// on the language. The clock is read once, so every row is dated against the same moment; the day
// words then stand until the next rebuild.
void MissedAlarmsList::rebuild() {
    // Deleting a widget also takes it out of the layout, which leaves just the stretch. The list
    // must be cleared straight after, as its pointers now dangle.
    qDeleteAll(rows_);
    rows_.clear();
    const QDateTime now = clock_.now();
    QColor secondary = textColor_;
    secondary.setAlphaF(0.78);
    for (const Line& line : std::as_const(lines_)) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("missedAlarmRow"));
        auto* box = new QHBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(8);
        QLabel* name = plainLabel(line.name, textColor_, 13, row, true);
        // shownTexts() finds the two labels of a row by these object names, so a rename has to be
        // made there as well.
        name->setObjectName(QStringLiteral("missedAlarmName"));
        name->setMinimumWidth(40);
        // Ignoring the size hint keeps a long name from widening the list. The name takes the
        // width the time leaves over, but no less than 40 pixels.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setToolTip(line.name);
        QLabel* when = plainLabel(MissedAlarms::dayAndTime(now, line.at, catalogue_), secondary, 13, row);
        when->setObjectName(QStringLiteral("missedAlarmWhen"));
        when->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->addWidget(name, 1);
        box->addWidget(when, 0);
        layout_->insertWidget(layout_->count() - 1, row);
        row->show(); // at once, also when the list is on screen already
        rows_.append(row);
    }
    // With a total of 25 and 20 lines kept, n is 5. The label joins rows_ like any row, so the
    // next rebuild removes it too.
    if (total_ > lines_.size()) {
        QLabel* more =
            plainLabel(catalogue_.t(QStringLiteral("还有 {n} 个"),
                                    {{QStringLiteral("n"), QString::number(total_ - lines_.size())}}),
                       secondary, 12, this);
        more->setObjectName(QStringLiteral("missedAlarmsMore"));
        layout_->insertWidget(layout_->count() - 1, more);
        more->show();
        rows_.append(more);
    }
    if (capped_) {
        QLabel* note = plainLabel(catalogue_.t(QStringLiteral("只列出了最近 7 天")), secondary, 12, this);
        note->setObjectName(QStringLiteral("missedAlarmsCapped"));
        layout_->insertWidget(layout_->count() - 1, note);
        note->show();
        rows_.append(note);
    }
}

// Tells the entries apart by type: the closing notes are labels themselves, while a row is a plain
// QWidget whose two labels are joined with a space. Names come out whole even where the screen
// shows an ellipsis.
QStringList MissedAlarmsList::shownTexts() const {
    QStringList out;
    for (QWidget* row : rows_) {
        if (auto* label = qobject_cast<QLabel*>(row)) {
            out.append(label->text());
            continue;
        }
        const auto* name = row->findChild<QLabel*>(QStringLiteral("missedAlarmName"));
        const auto* when = row->findChild<QLabel*>(QStringLiteral("missedAlarmWhen"));
        out.append((name ? name->text() : QString()) + u' ' + (when ? when->text() : QString()));
    }
    return out;
}

} // namespace brimbell
