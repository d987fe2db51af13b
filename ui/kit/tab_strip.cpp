// SPDX-License-Identifier: MIT
#include "ui/kit/tab_strip.h"

#include "ui/core/message_catalogue.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QTabBar>

namespace brimbell {

// Wraps a QTabBar in a row with room for a corner widget, and keeps tabs added by key in the
// catalogue's language. keys_ maps a tab's index to its key; on languageChanged, retranslate()
// looks each one up again, and tabs without a key keep their text. Changes of the current tab are
// passed on through currentChanged().
TabStrip::TabStrip(MessageCatalogue& catalogue, QWidget* parent)
    : QWidget(parent), catalogue_(catalogue), bar_(new QTabBar(this)), layout_(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("brimbellTabStrip"));
    setAttribute(Qt::WA_StyledBackground);
    bar_->setObjectName(QStringLiteral("brimbellTabBar"));
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(true);
    bar_->setElideMode(Qt::ElideNone);
    bar_->setCursor(Qt::PointingHandCursor);
    bar_->setFocusPolicy(Qt::TabFocus);
    layout_->setContentsMargins(8, 0, 8, 0);
    layout_->setSpacing(8);
    layout_->addWidget(bar_, 0, Qt::AlignBottom);
    layout_->addStretch(1);
    connect(bar_, &QTabBar::currentChanged, this, &TabStrip::currentChanged);
    connect(&catalogue_, &MessageCatalogue::languageChanged, this, [this] { retranslate(); });
}

// The first tab added becomes the current one, so currentChanged(0) is emitted during this call.
int TabStrip::addTab(const QString& text) {
    return bar_->addTab(text);
}

int TabStrip::addTabKey(const QString& key) {
    const int index = bar_->addTab(catalogue_.t(key));
    // Stored by index, so the entry holds as long as the tabs keep their places.
    keys_.insert(index, key);
    return index;
}

void TabStrip::setTabText(int index, const QString& text) {
    // A text set by hand drops the key, or the next language change would overwrite it.
    keys_.remove(index);
    bar_->setTabText(index, text);
}

QString TabStrip::tabText(int index) const {
    return bar_->tabText(index);
}

int TabStrip::count() const {
    return bar_->count();
}

int TabStrip::currentIndex() const {
    return bar_->currentIndex();
}

void TabStrip::setCurrentIndex(int index) {
    bar_->setCurrentIndex(index);
}

void TabStrip::setCornerWidget(QWidget* widget) {
    if (corner_)
        corner_->deleteLater();
    corner_ = widget;
    if (corner_)
        layout_->addWidget(corner_, 0, Qt::AlignVCenter);
}

QPoint TabStrip::tabCenter(int index) const {
    return bar_->mapTo(this, bar_->tabRect(index).center());
}

void TabStrip::retranslate() {
    for (auto it = keys_.cbegin(); it != keys_.cend(); ++it)
        bar_->setTabText(it.key(), catalogue_.t(it.value()));
}

void TabStrip::paintEvent(QPaintEvent*) {
    // Lets the style draw the background and border that a style sheet gives this widget.
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

} // namespace brimbell
