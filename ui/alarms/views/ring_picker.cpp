// SPDX-License-Identifier: MIT
#include "ui/alarms/views/ring_picker.h"

#include "ui/alarms/ring.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/drawer.h"
#include "ui/kit/icons.h"
#include "ui/kit/overlay.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace brimbell {

namespace {

// Lets the user pick a sound: a row in a form shows the current one and opens a panel in which
// sounds can be heard before one is taken. openPanel copies value_ into preview_ and builds the
// entries; a click on an entry goes through selectPreview, which moves the mark and plays the
// sound, and confirm copies the preview back into value_. Both fields hold raw ids that ringOf
// looks up again at each use, so an id the catalogue does not find reads as no sound. The panel
// belongs to the host widget and not to the row, so the row has to close it when it is hidden or
// destroyed.
const char* const ringIdProperty = "ringId";
constexpr int rowHeight = 32;
constexpr int entryHeight = 36;
constexpr int iconPx = 14;

QString noneKey() {
    return QStringLiteral("- 无 -");
}

// One line of the panel's list: a name, and a check mark when it is the
// preview. Painted here so hover and selection follow the kit's colours.
class PickerEntry : public QAbstractButton {
public:
    // The id is also stored as a property because markPreview compares entries through it; 0
    // stands for the "no sound" entry.
    PickerEntry(int ringId, QWidget* parent) : QAbstractButton(parent) {
        setProperty(ringIdProperty, ringId);
        setObjectName(RingPicker::entryName(ringId));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(entryHeight);
        setFocusPolicy(Qt::StrongFocus);
        setProperty("selected", false);
    }

    // markPreview calls this on every entry after each click, so the early return leaves a repaint
    // only for the entries whose mark changes.
    void setSelected(bool on) {
        if (selected_ == on)
            return;
        selected_ = on;
        setProperty("selected", on); // readable from outside, for tests and styling
        update();
    }
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override { return {200, entryHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The list has no spacing between entries, so one pixel is left free above and below to
        // keep neighbouring highlights two pixels apart.
        const QRect r = rect().adjusted(0, 1, 0, -1);
        if (isDown() || underMouse() || hasFocus()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(r), Theme::radius, Theme::radius);
            p.fillPath(path, isDown() ? Theme::pressed : Theme::hover);
        }
        const QColor color = selected_ ? Theme::accent : Theme::text;
        p.setPen(color);
        QFont f = font();
        f.setBold(selected_);
        p.setFont(f);
        // Room for the check mark is kept on unmarked entries too. In an entry 300 wide the text
        // gets 300 - 12 - 34 = 254 pixels, and a longer name is cut with an ellipsis.
        const QRect textRect = r.adjusted(12, 0, -12 - iconPx - 8, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
        if (selected_) {
            const QPixmap check = Icons::pixmap(QStringLiteral("check"), {iconPx + 2, iconPx + 2},
                                                Theme::accent, devicePixelRatioF());
            p.drawPixmap(r.right() - 12 - (iconPx + 2), r.center().y() - (iconPx + 2) / 2, check);
        }
    }
    // paintEvent reads underMouse(), so entering and leaving must each ask for a repaint or the
    // highlight would lag behind the pointer.
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    bool selected_ = false;
};

} // namespace

RingPicker::RingPicker(SoundCatalogue& sounds, MessageCatalogue& catalogue, QWidget* parent)
    : QWidget(parent), sounds_(&sounds), catalogue_(catalogue) {
    setObjectName(QStringLiteral("ringPicker"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The painted text is looked up on each paint and needs only a repaint, but the accessible
    // name is a stored copy and has to be set again.
    retranslateWith(catalogue_, this, [this] {
        setAccessibleName(text());
        update();
    });
}

RingPicker::~RingPicker() {
    if (sounds_)
        sounds_->stopAll();
    // The panel lives on the host, not on this row: take it away with us.
    if (panel_) {
        // Deletion waits for the event loop, so the panel is hidden first; otherwise it would stay
        // on screen without its row.
        panel_->hide();
        panel_->deleteLater();
    }
}

// Stores the id as given, without checking that it names a ring, and emits nothing. The preview of
// an open panel is left alone, so a later confirm still replaces the value set here.
void RingPicker::setValue(const QJsonValue& value) {
    value_ = value;
    setAccessibleName(text());
    update();
}

QString RingPicker::text() const {
    if (const Ring* r = ringOf(value_))
        return catalogue_.t(r->nameKey());
    return catalogue_.t(noneKey());
}

// Null means either that the id names no ring or that the catalogue is already gone; callers treat
// both as no sound. The ring is looked up afresh each time and never kept.
const Ring* RingPicker::ringOf(const QJsonValue& id) const {
    return sounds_ ? sounds_->ring(id) : nullptr;
}

// panel_ can still point to a panel that is closing, so being set is not enough to count as open.
Drawer* RingPicker::panel() const {
    return panel_ && panel_->isOpen() ? panel_.data() : nullptr;
}

bool RingPicker::isPanelOpen() const {
    return panel() != nullptr;
}

QString RingPicker::entryName(int ringId) {
    return QStringLiteral("ringPickerEntry_") + QString::number(ringId);
}

QString RingPicker::confirmName() {
    return QStringLiteral("ringPickerConfirm");
}

void RingPicker::openPanel() {
    if (isPanelOpen())
        return;
    QWidget* host = Overlay::hostFor(this);
    if (!host)
        return;
    if (panel_) {
        // A panel still closing from the last time: let it go.
        panel_->hide();
        panel_->deleteLater();
    }
    // The preview starts from the current value, so the panel opens with the row's own sound
    // marked.
    preview_ = value_;
    // These are plain pointers into the previous panel's list. They must be dropped before
    // buildEntryList adds new ones, or markPreview would touch entries of a deleted panel.
    entries_.clear();

    Drawer* drawer = makePanel(host);
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildEntryList());
    outer->addWidget(scroll, 1);
    outer->addWidget(buildFooter(content));
    drawer->setBody(content);

    // Needs the entries from buildEntryList and the preview set above, and runs before opening so
    // the panel appears with its mark in place.
    markPreview();
    drawer->openDrawer();
    update();
    // Bring the marked entry into view once the list has its size.
    QTimer::singleShot(0, scroll, [this, scroll] {
        // The scroll area is the timer's context, so nothing runs if the panel is deleted first.
        // The vertical margin of one entry height keeps a neighbour of the marked entry in view as
        // well.
        for (QWidget* w : std::as_const(entries_))
            if (w->property("selected").toBool())
                scroll->ensureWidgetVisible(w, 0, entryHeight);
    });
}

Drawer* RingPicker::makePanel(QWidget* host) {
    auto* drawer = new Drawer(host, catalogue_);
    panel_ = drawer;
    drawer->setObjectName(QStringLiteral("ringPickerPanel"));
    drawer->setDeleteOnClose(true);
    drawer->setTitleKey(QStringLiteral("选择铃声"));
    // Over a drawer or dialog the panel covers most of it and leaves a strip
    // of mask to click; over a whole window it is a side panel.
    if (host->isWindow())
        drawer->setWidthPx(360);
    else
        drawer->setWidthRatio(0.85);
    // The list brings its own scroll area, which keeps the footer with the confirm button in place
    // while the entries move.
    drawer->setBodyScrollable(false);
    // However the panel goes (confirm, close icon, mask, Esc), the preview ends.
    connect(drawer, &Overlay::closed, this, [this] {
        // The repaint is needed because an open panel gives the row its accent border.
        if (sounds_)
            sounds_->stopAll();
        update();
    });
    return drawer;
}

QWidget* RingPicker::buildEntryList() {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("ringPickerList"));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(12, 8, 12, 8);
    listLayout->setSpacing(0);

    // No ring stands behind this entry; it comes before the groups and is there even when the
    // catalogue is empty or gone.
    addEntry(*listLayout, 0, noneKey());
    const QList<Ring*> rings = sounds_ ? sounds_->getData() : QList<Ring*>();
    // Groups follow the order of categories(), and rings keep their getData() order within a
    // group. A ring whose category is not among them gets no entry.
    for (const QString& group : SoundCatalogue::categories()) {
        QList<Ring*> members;
        for (Ring* r : rings)
            if (r->category() == group)
                members.append(r);
        // A category without rings gets no title either.
        if (members.isEmpty())
            continue;
        listLayout->addWidget(makeGroupTitle(group, list));
        for (Ring* r : members)
            addEntry(*listLayout, r->id(), r->nameKey());
    }
    // Takes up the spare height so that a short list stays at the top.
    listLayout->addStretch(1);
    return list;
}

void RingPicker::addEntry(QVBoxLayout& listLayout, int id, const QString& key) {
    auto* entry = new PickerEntry(id, listLayout.parentWidget());
    retranslateWith(catalogue_, entry, [this, entry, key] { entry->setText(catalogue_.t(key)); });
    // "No sound" travels as empty text and not as the number 0, since empty text is how a bound
    // value expresses it.
    connect(entry, &QAbstractButton::clicked, this,
            [this, id] { selectPreview(id == 0 ? QJsonValue(QString()) : QJsonValue(id)); });
    listLayout.addWidget(entry);
    entries_.append(entry);
}

QLabel* RingPicker::makeGroupTitle(const QString& group, QWidget* list) {
    auto* title = new QLabel(list);
    title->setObjectName(QStringLiteral("ringPickerGroup"));
    title->setTextFormat(Qt::PlainText);
    title->setContentsMargins(12, 12, 12, 4);
    // The theme colours every widget's text; a group title is dimmer.
    title->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                             .arg(Theme::textSecondary.name())
                             .arg(Theme::fontPixelSize - 1));
    retranslateWith(catalogue_, title, [this, title, group] { title->setText(catalogue_.t(group)); });
    return title;
}

QWidget* RingPicker::buildFooter(QWidget* parent) {
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("ringPickerFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 10, 16, 14);
    auto* ok = new QPushButton(footer);
    ok->setObjectName(confirmName());
    ok->setProperty("kitRole", QStringLiteral("primary"));
    ok->setIcon(Icons::icon(QStringLiteral("check"), Qt::white));
    ok->setIconSize({18, 18});
    ok->setMinimumHeight(34);
    ok->setCursor(Qt::PointingHandCursor);
    // The button shows only an icon, so the tooltip and the accessible name are the only places
    // where its word appears.
    retranslateWith(catalogue_, ok, [this, ok] {
        ok->setToolTip(catalogue_.t(QStringLiteral("确定")));
        ok->setAccessibleName(catalogue_.t(QStringLiteral("确定")));
    });
    footerLayout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    return footer;
}

// The mark moves before the catalogue is checked, so the choice is kept even when nothing can be
// played. Choosing "no sound" silences the preview that was running.
void RingPicker::selectPreview(const QJsonValue& id) {
    preview_ = id;
    markPreview();
    if (!sounds_)
        return;
    if (ringOf(id))
        sounds_->play(id);
    else
        sounds_->stopAll();
}

void RingPicker::confirm() {
    // A preview that names no ring, such as empty text or the id of a removed sound, becomes
    // undefined, so "no sound" leaves here in one form.
    const QJsonValue chosen = ringOf(preview_) ? preview_ : QJsonValue(QJsonValue::Undefined);
    if (sounds_)
        sounds_->stopAll();
    // Must be compared before setValue overwrites value_. The comparison includes the JSON type: a
    // stored text "7" and a click on entry 7, which gives the number 7, count as a change and are
    // reported.
    const bool changed = chosen != value_;
    setValue(chosen);
    if (panel_)
        panel_->closeDrawer();
    // Emitted last, so that listeners find the new value in place and the panel already told to
    // close.
    if (changed)
        Q_EMIT valueChanged(value_);
}

// Compares by the ring's own numeric id, so a value stored as the text "7" still marks entry 7. An
// id without a ring falls back to 0 and marks "no sound". The cast holds because only addEntry
// fills entries_, and it adds nothing but PickerEntry.
void RingPicker::markPreview() {
    const Ring* current = ringOf(preview_);
    const int currentId = current ? current->id() : 0;
    for (QWidget* w : std::as_const(entries_))
        static_cast<PickerEntry*>(w)->setSelected(w->property(ringIdProperty).toInt() == currentId);
}

QSize RingPicker::sizeHint() const {
    return {200, rowHeight};
}

QSize RingPicker::minimumSizeHint() const {
    return {80, rowHeight};
}

void RingPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels, which keeps its straight
    // edges sharp under antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, Theme::radius, Theme::radius);
    p.fillPath(path, isEnabled() ? Theme::background : Theme::backgroundSoft);
    const bool active = isEnabled() && (hovered_ || hasFocus() || isPanelOpen());
    p.setPen(QPen(active ? Theme::accent : Theme::border, 1));
    p.drawPath(path);

    const bool none = ringOf(value_) == nullptr;
    p.setPen(!isEnabled() ? Theme::textDisabled : none ? Theme::textSecondary : Theme::text);
    // In a row 200 wide the text runs from 10 to 170 and the arrow starts at 200 - 10 - 14 = 176,
    // leaving a gap of 6.
    const QRect textRect = rect().adjusted(10, 0, -10 - iconPx - 6, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    const QPixmap arrow = Icons::pixmap(QStringLiteral("arrow-right"), {iconPx, iconPx},
                                        active ? Theme::accent : Theme::textSecondary, devicePixelRatioF());
    p.drawPixmap(width() - 10 - iconPx, (height() - iconPx) / 2, arrow);
}

// The release must fall inside the row, so a press can be called off by dragging away before
// letting go.
void RingPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled()) {
        openPanel();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RingPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        openPanel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RingPicker::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

// Hiding the row does not hide the panel, which has another parent, so it is closed here
// explicitly.
void RingPicker::hideEvent(QHideEvent* event) {
    // Only hiding by the program (a drawer or dialog closing), not the window
    // being minimised by the user.
    if (!event->spontaneous() && panel_ && panel_->isOpen())
        panel_->closeDrawer(); // its closed() stops the preview
    QWidget::hideEvent(event);
}

void RingPicker::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace brimbell
