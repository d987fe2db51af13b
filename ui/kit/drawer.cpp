// SPDX-License-Identifier: MIT
#include "ui/kit/drawer.h"

#include "ui/core/message_catalogue.h"
#include "ui/kit/drag_area.h"
#include "ui/kit/icon_button.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace brimbell {

namespace {
// Builds a panel with a fixed header above a body that can scroll, and slides it in from the
// overlay's right edge. panelWidth() picks a pixel width or a share of the host, and
// panelGeometry() turns it into a position for the given progress. An event filter on the body
// recomputes its side margins on each resize, so narrow content stays centred.
constexpr int bodySide = 16;
}

// Members are initialised in declaration order, so header_ has to be declared before the layout,
// title and button built on it, and body_ before its layout.
Drawer::Drawer(QWidget* host, MessageCatalogue& catalogue)
    : Overlay(host), catalogue_(catalogue), header_(new DragArea(panel())),
      headerLayout_(new QHBoxLayout(header_)), title_(new QLabel(header_)),
      closeButton_(new IconButton(QStringLiteral("close"), header_)), panelLayout_(new QVBoxLayout(panel())),
      scroll_(new QScrollArea(panel())), body_(new QWidget), bodyLayout_(new QVBoxLayout(body_)) {
    panel()->setObjectName(QStringLiteral("brimbellDrawerPanel"));
    header_->setObjectName(QStringLiteral("brimbellDrawerHeader"));
    header_->setFixedHeight(48);
    title_->setObjectName(QStringLiteral("brimbellDrawerTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setMinimumWidth(0);
    headerLayout_->setContentsMargins(16, 0, 10, 0);
    headerLayout_->setSpacing(4);
    headerLayout_->addWidget(title_, 1);
    headerLayout_->addWidget(closeButton_);

    body_->setObjectName(QStringLiteral("brimbellDrawerBody"));
    body_->installEventFilter(this);
    bodyLayout_->setContentsMargins(bodySide, 12, bodySide, 16);
    bodyLayout_->setSpacing(12);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of body_, which was created without a parent.
    scroll_->setWidget(body_);

    panelLayout_->setContentsMargins(0, 0, 0, 0);
    panelLayout_->setSpacing(0);
    panelLayout_->addWidget(header_);
    panelLayout_->addWidget(scroll_, 1);

    connect(closeButton_, &IconButton::clicked, this, [this] { closeDrawer(); });
    connect(&catalogue_, &MessageCatalogue::languageChanged, this, [this] { retranslate(); });
    retranslate();
}

void Drawer::setTitle(const QString& text) {
    titleKey_.clear();
    title_->setText(text);
}

void Drawer::setTitleKey(const QString& key, const QHash<QString, QString>& named) {
    titleKey_ = key;
    titleNamed_ = named;
    retranslate();
}

QString Drawer::title() const {
    return title_->text();
}

void Drawer::setHeaderVisible(bool visible) {
    header_->setVisible(visible);
}

void Drawer::retranslate() {
    if (!titleKey_.isEmpty())
        title_->setText(catalogue_.t(titleKey_, titleNamed_));
    closeButton_->setToolTip(catalogue_.t(QStringLiteral("关闭")));
}

void Drawer::setWidthRatio(double share) {
    share_ = qBound(0.01, share, 1.0);
    // Zero selects the share; setWidthPx() stores at least 1, so a pixel width wins until this
    // runs again.
    widthPx_ = 0;
    relayout();
}

void Drawer::setWidthPx(int px) {
    widthPx_ = qMax(1, px);
    relayout();
}

// With a share of 0.5 and the default limit of 760, a host 1200 wide gives 600 and one 2000 wide
// gives 760, not 1000. A pixel width skips that limit and is bounded by the host alone.
int Drawer::panelWidth() const {
    const int hostWidth = host() ? host()->width() : width();
    int wanted = widthPx_;
    if (wanted <= 0) {
        wanted = int(std::lround(hostWidth * share_));
        if (maxPanelWidth_ > 0)
            wanted = qMin(wanted, maxPanelWidth_);
    }
    return qBound(0, wanted, hostWidth);
}

void Drawer::setMaxPanelWidth(int px) {
    maxPanelWidth_ = qMax(0, px);
    relayout();
}

void Drawer::setContentMaxWidth(int px) {
    contentMaxWidth_ = qMax(0, px);
    centreContent();
}

void Drawer::centreContent() {
    int side = bodySide;
    // A body 1000 wide with a limit of 640 gets 180 on each side. At 660 the sum gives 10, so the
    // usual 16 stays.
    if (contentMaxWidth_ > 0)
        side = qMax(bodySide, (body_->width() - contentMaxWidth_) / 2);
    const QMargins m = bodyLayout_->contentsMargins();
    // Margins are written only when they differ, which avoids a needless new layout on each
    // resize.
    if (m.left() != side || m.right() != side)
        bodyLayout_->setContentsMargins(side, m.top(), side, m.bottom());
}

bool Drawer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::Resize)
        centreContent();
    return Overlay::eventFilter(watched, event);
}

void Drawer::setBody(QWidget* content) {
    while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (content)
        bodyLayout_->addWidget(content);
}

void Drawer::setBodyScrollable(bool scrollable) {
    if (scrollable == scrollable_)
        return;
    scrollable_ = scrollable;
    if (scrollable) {
        panelLayout_->removeWidget(body_);
        scroll_->setWidget(body_);
        scroll_->show();
    } else {
        // takeWidget() hands body_ back instead of deleting it, so its layout, content and event
        // filter survive the switch.
        scroll_->takeWidget();
        scroll_->hide();
        body_->setParent(panel());
        panelLayout_->addWidget(body_, 1);
        // setParent() hides a widget, so it has to be shown again.
        body_->show();
    }
}

void Drawer::addHeaderWidget(QWidget* widget) {
    // The close icon is last, so inserting before it keeps extra widgets in the order added.
    headerLayout_->insertWidget(headerLayout_->count() - 1, widget);
}

QRect Drawer::panelGeometry(qreal progress) const {
    const int w = panelWidth();
    // Only x changes with progress, so the content keeps its width during the slide. For an
    // overlay of 1000 and a panel of 400, x runs from 1000 (out of view) through 800 to 600.
    const int x = width() - int(std::lround(w * progress));
    return {x, 0, w, height()};
}

} // namespace brimbell
