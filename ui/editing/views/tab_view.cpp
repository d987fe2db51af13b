// SPDX-License-Identifier: MIT
#include "ui/editing/views/tab_view.h"

#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/core/event_bus.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/views/add_drawer.h"
#include "ui/editing/views/alarm_editor.h" // add_drawer.h needs it complete
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"
#include "ui/service/records_client.h"

#include <QApplication>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QMultiHash>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtDebug>
#include <cmath>

namespace brimbell {

namespace {

constexpr int kRowHeight = AlarmListItem::kHeight;
constexpr int kAddSize = 40;
constexpr int kAddBottom = 10;
constexpr int kAutoScrollEdge = 24;
constexpr int kAutoScrollStep = 14;
// Rows made beyond the visible ones, so a short scroll finds them ready.
constexpr int kPrefetchRows = 3;

const QLatin1String kId("id");
const QLatin1String kDisplayOrder("display_order");

QString recordKey(const QJsonObject& record) {
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

std::optional<double> orderOf(const QJsonObject& record) {
    return AlarmRecord::numberOf(record.value(kDisplayOrder));
}

bool namesCategory(const QJsonValue& value, const QString& category) {
    return AlarmRecord::looseEquals(value, QJsonValue(category)) ||
           (value.isDouble() && AlarmRecord::scalarText(value) == category);
}

} // namespace

// The scrolled area: holds the items and paints the drop placeholder.
class TabView::Canvas final : public QWidget {
public:
    explicit Canvas(TabView* owner) : QWidget(nullptr), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!owner_->drag_.active || owner_->drag_.target < 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF slot = QRectF(owner_->rowRect(owner_->drag_.target)).adjusted(1, 1, -1, -1);
        QPen pen(Theme::accent, 1, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Theme::accentSoft);
        p.drawRoundedRect(slot, Theme::panelRadius, Theme::panelRadius);
    }
    void resizeEvent(QResizeEvent*) override {
        owner_->placeItems();
        owner_->ensureVisibleItems();
    }

private:
    TabView* owner_;
};

TabView::TabView(UiLayer& layer, Requester& requester, LocalAlarmCache& cache, AlarmScheduler& scheduler,
                 const QString& category, QWidget* parent)
    : QWidget(parent), layer_(layer), requester_(requester), cache_(cache), scheduler_(scheduler),
      category_(category), scroll_(new QScrollArea(this)), canvas_(new Canvas(this)),
      add_(new QPushButton(this)) {
    setObjectName(QStringLiteral("tabView"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(canvas_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ensureVisibleItems(); });

    add_->setObjectName(QStringLiteral("addAlarmButton"));
    add_->setFixedSize(kAddSize, kAddSize);
    add_->setIcon(Icons::icon(QStringLiteral("plus"), Qt::white));
    add_->setIconSize(QSize(20, 20));
    add_->setCursor(Qt::PointingHandCursor);
    // A click must not leave a focus frame on the round button once the
    // drawer it opened has closed; Tab still reaches it.
    add_->setFocusPolicy(Qt::TabFocus);
    add_->setStyleSheet(
        QStringLiteral("QPushButton#addAlarmButton { background: %1; border: none; border-radius: %2px;"
                       " padding: 0; min-height: 0; }"
                       "QPushButton#addAlarmButton:hover { background: %3; }"
                       "QPushButton#addAlarmButton:pressed { background: %4; }")
            .arg(Theme::accent.name())
            .arg(kAddSize / 2)
            .arg(Theme::accentHover.name(), Theme::accentPressed.name()));
    connect(add_, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });

    // The cached records at once; the service is asked only when told to.
    QList<QJsonObject> cached;
    for (const QJsonValue& v : cache_.getData(category_).value_or(QJsonArray()))
        cached.append(v.toObject());
    setRecords(cached);

    layerAlive_ = &layer_;
    QPointer<TabView> self(this);
    busHandler_ = layer_.bus().on(Event_updateAlarmList, [self](const QJsonValue& payload) {
        if (self)
            self->onUpdateAlarmList(payload);
    });
}

TabView::~TabView() {
    if (layerAlive_)
        layer_.bus().off(Event_updateAlarmList, busHandler_);
    // The items go while the members their handlers use are still here.
    delete scroll_;
}

void TabView::setEditorContext(const EditorContext& context) {
    editorContext_.emplace(context);
}

AddDrawer* TabView::addDrawer() const {
    return addDrawer_;
}

void TabView::openEditor(const std::optional<QJsonObject>& record) {
    if (openEditor_) {
        openEditor_(record);
        return;
    }
    if (!editorContext_)
        return;
    if (!addDrawer_)
        addDrawer_ = new AddDrawer(window(), *editorContext_, category_);
    if (record)
        addDrawer_->showDrawer(*record);
    else
        addDrawer_->showDrawer();
}

void TabView::onUpdateAlarmList(const QJsonValue& payload) {
    bool mine = false;
    if (!payload.isObject()) {
        // Nothing (or nothing usable) names every list; a bare text names one.
        mine = !payload.isString() || payload.toString().isEmpty() || payload.toString() == category_;
    } else {
        const QJsonValue c = payload.toObject().value(QLatin1String("category"));
        if (c.isUndefined() || c.isNull() || (c.isString() && c.toString().isEmpty()))
            mine = true;
        else if (c.isArray()) {
            const QJsonArray list = c.toArray();
            mine = list.isEmpty();
            for (const QJsonValue& member : list)
                mine = mine || namesCategory(member, category_);
        } else
            mine = namesCategory(c, category_);
    }
    if (mine)
        refresh();
}

void TabView::refresh() {
    const quint64 seq = ++querySeq_;
    QPointer<TabView> self(this);
    RecordsClient(requester_).query(category_, [self, seq](const RecordsAnswer<RecordRows>& answer) {
        if (!self || !answer.ok())
            return;
        // Answers may arrive out of order: one older than the answer on show
        // would bring back what a later query already replaced.
        if (seq < self->shownSeq_)
            return;
        self->shownSeq_ = seq;
        const QJsonArray decoded = AlarmRecord::decodeRows(answer.data().rows);
        QList<QJsonObject> list;
        list.reserve(decoded.size());
        for (const QJsonValue& v : decoded)
            list.append(v.toObject());
        self->setRecords(list);
        qInfo().noquote() << "..alarms"
                          << QString::fromUtf8(QJsonDocument(decoded).toJson(QJsonDocument::Compact));
        self->cache_.saveData(decoded, self->category_);
        Q_EMIT self->reloaded();
    });
}

void TabView::setRecords(const QList<QJsonObject>& records) {
    cancelDrag();
    QMultiHash<QString, AlarmListItem*> pool;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i])
            pool.insert(keys_[i], items_[i].data());
    }
    records_ = records;
    keys_.clear();
    items_.clear();
    keys_.reserve(records_.size());
    items_.reserve(records_.size());
    for (const QJsonObject& r : std::as_const(records_)) {
        const QString key = recordKey(r);
        keys_.append(key);
        AlarmListItem* reused = nullptr;
        auto it = pool.find(key);
        if (it != pool.end()) {
            reused = it.value();
            pool.erase(it);
        }
        items_.append(reused);
    }
    for (AlarmListItem* gone : std::as_const(pool)) {
        // Later, so an item whose own request led here is not deleted under it.
        gone->hide();
        gone->deleteLater();
    }
    updateCanvasSize();
    placeItems();
    ensureVisibleItems();
}

int TabView::rowY(int i) const {
    return kTopRoom + i * (kRowHeight + kRowGap);
}

int TabView::rowAt(int canvasY) const {
    if (records_.isEmpty())
        return -1;
    const int row = int(std::floor(double(canvasY - kTopRoom) / (kRowHeight + kRowGap)));
    return qBound(0, row, int(records_.size()) - 1);
}

QRect TabView::rowRect(int i) const {
    return {kSideMargin, rowY(i), qMax(0, canvas_->width() - 2 * kSideMargin), kRowHeight};
}

void TabView::updateCanvasSize() {
    const int n = int(records_.size());
    const int rows = n > 0 ? n * kRowHeight + (n - 1) * kRowGap : 0;
    canvas_->setMinimumHeight(kTopRoom + rows + kBottomRoom);
}

void TabView::placeItems() {
    for (qsizetype i = 0; i < items_.size(); ++i) {
        AlarmListItem* item = items_[i];
        if (!item || (drag_.active && item == drag_.pressed))
            continue;
        if (QVariantAnimation* a = slides_.take(item))
            a->stop(), a->deleteLater();
        item->setGeometry(rowRect(int(i)));
    }
}

void TabView::ensureVisibleItems() {
    if (records_.isEmpty())
        return;
    const int top = scroll_->verticalScrollBar()->value();
    const int height = qMax(scroll_->viewport()->height(), kRowHeight);
    const int first = qMax(0, rowAt(top) - kPrefetchRows);
    const int last = qMin(int(records_.size()) - 1, rowAt(top + height) + kPrefetchRows);
    for (int i = first; i <= last; ++i) {
        if (!items_[i])
            makeItem(i);
    }
}

AlarmListItem* TabView::makeItem(int i) {
    auto* item = new AlarmListItem(layer_, requester_, scheduler_, records_[i], category_, i, false, canvas_);
    item->setCursor(Qt::OpenHandCursor);
    item->installEventFilter(this);
    connect(item, &AlarmListItem::editRequested, this, [this, item] { openEditor(item->record()); });
    items_[i] = item;
    if (drag_.active) {
        // A row coming into view during a drag takes its place beside the gap.
        int visual = i < drag_.from ? i : i - 1;
        if (visual >= drag_.target)
            ++visual;
        item->setGeometry(rowRect(visual));
    } else {
        item->setGeometry(rowRect(i));
    }
    item->show();
    return item;
}

AlarmListItem* TabView::item(int i) {
    if (i < 0 || i >= records_.size())
        return nullptr;
    return items_[i] ? items_[i].data() : makeItem(i);
}

QWidget* TabView::canvas() const {
    return canvas_;
}

AlarmListItem* TabView::existingItem(int i) const {
    if (i < 0 || i >= items_.size())
        return nullptr;
    return items_[i];
}

int TabView::createdItemCount() const {
    int n = 0;
    for (const auto& item : items_)
        n += item ? 1 : 0;
    return n;
}

void TabView::resizeEvent(QResizeEvent*) {
    scroll_->setGeometry(rect());
    placeAddButton();
}

void TabView::showEvent(QShowEvent*) {
    placeAddButton();
    ensureVisibleItems();
}

void TabView::placeAddButton() {
    add_->move((width() - kAddSize) / 2, height() - kAddSize - kAddBottom);
    add_->raise();
}

// ---- Reordering ----

bool TabView::eventFilter(QObject* watched, QEvent* event) {
    auto* item = qobject_cast<AlarmListItem*>(watched);
    if (!item)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || !item->startsDragAt(e->position().toPoint()))
            break;
        drag_.pressed = item;
        drag_.pressGlobal = e->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!drag_.pressed || drag_.pressed != item || !(e->buttons() & Qt::LeftButton))
            break;
        const QPoint global = e->globalPosition().toPoint();
        if (!drag_.active) {
            if ((global - drag_.pressGlobal).manhattanLength() < QApplication::startDragDistance())
                return true;
            beginDrag(drag_.pressGlobal);
        }
        updateDrag(global);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || drag_.pressed != item)
            break;
        if (drag_.active)
            endDrag();
        drag_ = Drag();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TabView::beginDrag(const QPoint& global) {
    const int from = int(items_.indexOf(drag_.pressed));
    if (from < 0)
        return;
    // Every row in view must exist to slide aside.
    ensureVisibleItems();
    drag_.active = true;
    drag_.from = from;
    drag_.target = from;
    drag_.grabOffset = canvas_->mapFromGlobal(global).y() - rowY(from);
    AlarmListItem* item = drag_.pressed;
    item->raise();
    item->setDragging(true);
    item->setCursor(Qt::ClosedHandCursor);
    canvas_->update();
}

void TabView::updateDrag(const QPoint& global) {
    AlarmListItem* item = drag_.pressed;
    if (!drag_.active || !item)
        return;
    // Near an edge the list scrolls along.
    const int inViewport = scroll_->viewport()->mapFromGlobal(global).y();
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (inViewport < kAutoScrollEdge)
        bar->setValue(bar->value() - kAutoScrollStep);
    else if (inViewport > scroll_->viewport()->height() - kAutoScrollEdge)
        bar->setValue(bar->value() + kAutoScrollStep);

    const int n = int(records_.size());
    const int y = qBound(rowY(0), canvas_->mapFromGlobal(global).y() - drag_.grabOffset, rowY(n - 1));
    item->move(kSideMargin, y);
    const int target = rowAt(y + kRowHeight / 2);
    if (target != drag_.target) {
        drag_.target = target;
        slideOthers();
        canvas_->update();
    }
}

void TabView::slideOthers() {
    for (qsizetype i = 0; i < items_.size(); ++i) {
        AlarmListItem* item = items_[i];
        if (!item || item == drag_.pressed)
            continue;
        int visual = int(i) < drag_.from ? int(i) : int(i) - 1;
        if (visual >= drag_.target)
            ++visual;
        slideTo(item, rowY(visual));
    }
}

void TabView::slideTo(AlarmListItem* item, int y) {
    QVariantAnimation* running = slides_.value(item);
    const QPoint end(kSideMargin, y);
    if (running && running->endValue().toPoint() == end)
        return;
    if (item->pos() == end) {
        if (running)
            slides_.take(item)->stop(), running->deleteLater();
        return;
    }
    if (running)
        running->stop();
    else {
        running = new QPropertyAnimation(item, "pos", item);
        running->setDuration(kSlideMs);
        running->setEasingCurve(QEasingCurve::OutCubic);
        slides_.insert(item, running);
        connect(item, &QObject::destroyed, this, [this, item] { slides_.remove(item); });
    }
    running->setStartValue(item->pos());
    running->setEndValue(end);
    running->start();
}

void TabView::endDrag() {
    AlarmListItem* item = drag_.pressed;
    const int from = drag_.from, to = drag_.target;
    drag_.active = false;
    if (item) {
        item->setDragging(false);
        item->setCursor(Qt::OpenHandCursor);
    }
    canvas_->update();
    moveItem(from, to);
}

void TabView::cancelDrag() {
    if (!drag_.active) {
        drag_ = Drag();
        return;
    }
    if (drag_.pressed)
        drag_.pressed->setDragging(false);
    drag_ = Drag();
    placeItems();
    canvas_->update();
}

void TabView::moveItem(int from, int to) {
    const int n = int(records_.size());
    if (from < 0 || from >= n || to < 0 || to >= n) {
        placeItems();
        return;
    }
    if (from != to) {
        records_.move(from, to);
        keys_.move(from, to);
        items_.move(from, to);
    }
    placeItems();
    ensureVisibleItems();
    if (from != to)
        sendOrder();
}

void TabView::sendOrder() {
    const int n = int(records_.size());
    QList<DisplayOrder> pairs;
    for (int p = 0; p < n; ++p) {
        const int order = n - p;
        const std::optional<double> held = orderOf(records_[p]);
        if (held && *held == order)
            continue;
        pairs.append({records_[p].value(kId), order});
    }
    if (pairs.isEmpty())
        return;
    QPointer<TabView> self(this);
    RecordsClient(requester_).reorder(pairs, [self, pairs](const RecordsAnswer<RecordsDone>& answer) {
        if (!self || !answer.ok())
            return;
        // The next reorder compares with the order the service now holds.
        for (const DisplayOrder& pair : pairs) {
            for (qsizetype i = 0; i < self->records_.size(); ++i) {
                if (AlarmRecord::exactEquals(self->records_[i].value(kId), pair.id)) {
                    self->records_[i].insert(kDisplayOrder, pair.displayOrder);
                    self->keys_[i] = recordKey(self->records_[i]);
                    break;
                }
            }
        }
    });
}

} // namespace brimbell
