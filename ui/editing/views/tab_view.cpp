// SPDX-License-Identifier: MIT
#include "ui/editing/views/tab_view.h"

#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/core/event_bus.h"
#include "ui/core/ui_layer.h"
#include "ui/editing/record_list_model.h"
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

constexpr int rowHeight = AlarmListItem::itemHeight;
constexpr int addSize = 40;
constexpr int addBottom = 10;
constexpr int autoScrollEdge = 24;
constexpr int autoScrollStep = 14;
// Rows made beyond the visible ones, so a short scroll finds them ready.
constexpr int prefetchRows = 3;

QString recordKey(const QJsonObject& record) {
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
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
    : QWidget(parent), layer_(layer), requester_(requester), scheduler_(scheduler), category_(category),
      model_(new RecordListModel(RecordsClient(requester), cache, category, this)),
      scroll_(new QScrollArea(this)), canvas_(new Canvas(this)), add_(new QPushButton(this)) {
    setObjectName(QStringLiteral("tabView"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(canvas_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ensureVisibleItems(); });

    add_->setObjectName(QStringLiteral("addAlarmButton"));
    add_->setFixedSize(addSize, addSize);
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
            .arg(addSize / 2)
            .arg(Theme::accentHover.name(), Theme::accentPressed.name()));
    connect(add_, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });

    // The cached records at once; the service is asked only when told to.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { showRecords(); });
    connect(model_, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int, const QModelIndex&, int before) {
                onRowMoved(first, before > first ? before - 1 : before);
            });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                onRecordChanged(topLeft.row(), bottomRight.row());
            });
    connect(model_, &RecordListModel::reloaded, this, &TabView::reloaded);
    showRecords();
    model_->followUpdateEvents(layer_);
}

TabView::~TabView() {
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

void TabView::refresh() {
    model_->reload();
}

const QList<QJsonObject>& TabView::records() const {
    return model_->records();
}

int TabView::count() const {
    return model_->count();
}

void TabView::showRecords() {
    cancelDrag();
    // Items whose record is unchanged (same JSON text) stay; the rest go.
    QMultiHash<QString, AlarmListItem*> pool;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i])
            pool.insert(keys_[i], items_[i].data());
    }
    const QList<QJsonObject>& records = model_->records();
    keys_.clear();
    items_.clear();
    keys_.reserve(records.size());
    items_.reserve(records.size());
    for (const QJsonObject& r : records) {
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

void TabView::onRowMoved(int from, int to) {
    keys_.move(from, to);
    items_.move(from, to);
}

void TabView::onRecordChanged(int first, int last) {
    // The item keeps its record; only the text it is known by follows.
    for (int i = qMax(0, first); i <= last && i < keys_.size(); ++i)
        keys_[i] = recordKey(model_->records()[i]);
}

int TabView::rowY(int i) const {
    return topRoom + i * (rowHeight + rowGap);
}

int TabView::rowAt(int canvasY) const {
    if (count() == 0)
        return -1;
    const int row = int(std::floor(double(canvasY - topRoom) / (rowHeight + rowGap)));
    return qBound(0, row, count() - 1);
}

QRect TabView::rowRect(int i) const {
    const int width = qBound(0, canvas_->width() - 2 * sideMargin, maxRowWidth);
    return {(canvas_->width() - width) / 2, rowY(i), width, rowHeight};
}

void TabView::updateCanvasSize() {
    const int n = count();
    const int rows = n > 0 ? n * rowHeight + (n - 1) * rowGap : 0;
    canvas_->setMinimumHeight(topRoom + rows + bottomRoom);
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
    if (count() == 0)
        return;
    const int top = scroll_->verticalScrollBar()->value();
    const int height = qMax(scroll_->viewport()->height(), rowHeight);
    const int first = qMax(0, rowAt(top) - prefetchRows);
    const int last = qMin(count() - 1, rowAt(top + height) + prefetchRows);
    for (int i = first; i <= last; ++i) {
        if (!items_[i])
            makeItem(i);
    }
}

AlarmListItem* TabView::makeItem(int i) {
    auto* item =
        new AlarmListItem(layer_, requester_, scheduler_, model_->records()[i], category_, i, false, canvas_);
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
    if (i < 0 || i >= count())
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
    add_->move((width() - addSize) / 2, height() - addSize - addBottom);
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
    if (inViewport < autoScrollEdge)
        bar->setValue(bar->value() - autoScrollStep);
    else if (inViewport > scroll_->viewport()->height() - autoScrollEdge)
        bar->setValue(bar->value() + autoScrollStep);

    const int n = count();
    const int y = qBound(rowY(0), canvas_->mapFromGlobal(global).y() - drag_.grabOffset, rowY(n - 1));
    item->move(sideMargin, y);
    const int target = rowAt(y + rowHeight / 2);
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
    const QPoint end(sideMargin, y);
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
        running->setDuration(slideMs);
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
    // The model moves the row (the items follow through rowsMoved) and
    // sends the orders that changed.
    const bool moved = model_->moveRecord(from, to);
    placeItems();
    if (moved)
        ensureVisibleItems();
}

} // namespace brimbell
