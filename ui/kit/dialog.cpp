// SPDX-License-Identifier: MIT
#include "ui/kit/dialog.h"

#include "ui/core/message_catalogue.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace brimbell {

namespace {
// Lays out a card of header, body and footer inside the overlay's panel and works out where that
// card sits. Texts set by key are stored with their arguments and looked up again by retranslate()
// on each language change, while a text set directly clears its key. A footer click goes through
// onButton() and a cancel through dismiss(), and both call closeOverlay(), where they close at
// all, before emitting. The static helpers build a dialog, connect its callbacks and open it last.
constexpr int hostMargin = 16;
}

// The Overlay base is built first, so panel() can already parent the children in the initialiser
// list.
Dialog::Dialog(QWidget* host, MessageCatalogue& catalogue)
    : Overlay(host), catalogue_(catalogue), icon_(new QLabel(panel())), title_(new QLabel(panel())),
      closeButton_(new IconButton(QStringLiteral("close"), panel())), text_(new QLabel(panel())),
      detail_(new QLabel(panel())), bodyLayout_(new QVBoxLayout), footerLayout_(new QHBoxLayout),
      footer_(new QWidget(panel())) {
    panel()->setObjectName(QStringLiteral("brimbellDialogPanel"));
    // Esc cancels a dialog even where a click beside it is ignored.
    setEscapeClosable(true);
    title_->setObjectName(QStringLiteral("brimbellDialogTitle"));
    text_->setObjectName(QStringLiteral("brimbellDialogText"));
    detail_->setObjectName(QStringLiteral("brimbellDialogDetail"));
    for (QLabel* label : {title_, text_, detail_}) {
        // Plain text shows markup characters in a caller's or translated text literally.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setContextMenuPolicy(Qt::NoContextMenu);
    icon_->hide();
    text_->hide();
    detail_->hide();
    closeButton_->setButtonSize(24);
    closeButton_->setIconSize(16);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(icon_, 0, Qt::AlignVCenter);
    header->addWidget(title_, 1, Qt::AlignVCenter);
    header->addWidget(closeButton_, 0, Qt::AlignTop);

    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(6);
    bodyLayout_->addWidget(text_);
    bodyLayout_->addWidget(detail_);

    footerLayout_->setContentsMargins(0, 0, 0, 0);
    footerLayout_->setSpacing(8);
    // The stretch stays first and buttons are appended after it, which pushes them to the right.
    footerLayout_->addStretch(1);
    footer_->setLayout(footerLayout_);
    // Hidden until addButton() shows it, so a dialog without buttons has no empty row and no
    // spacing for it.
    footer_->hide();

    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(20, 16, 16, 16);
    layout->setSpacing(14);
    layout->addLayout(header);
    layout->addLayout(bodyLayout_);
    layout->addWidget(footer_);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    connect(closeButton_, &IconButton::clicked, this, [this] { dismiss(); });
    connect(&catalogue_, &MessageCatalogue::languageChanged, this, [this] { retranslate(); });
    retranslate();
}

void Dialog::setTitle(const QString& text) {
    // Without this, the next retranslate() would overwrite the given text with the old key's
    // translation.
    titleKey_ = {};
    title_->setText(text);
}

void Dialog::setTitleKey(const QString& key, const QHash<QString, QString>& named) {
    titleKey_ = {key, named};
    retranslate();
}

QString Dialog::title() const {
    return title_->text();
}

void Dialog::setText(const QString& text) {
    textKey_ = {};
    text_->setText(text);
    text_->setVisible(!text.isEmpty());
}

void Dialog::setTextKey(const QString& key, const QHash<QString, QString>& named) {
    // An empty key leaves the shown text as it is, because retranslate() skips empty keys.
    textKey_ = {key, named};
    retranslate();
}

QString Dialog::text() const {
    return text_->text();
}

void Dialog::setDetail(const QString& text) {
    detailKey_ = {};
    detail_->setText(text);
    detail_->setVisible(!text.isEmpty());
}

void Dialog::setDetailKey(const QString& key) {
    detailKey_ = {key, {}};
    retranslate();
}

void Dialog::setIconName(const QString& name, const QColor& color) {
    if (name.isEmpty()) {
        icon_->clear();
        icon_->hide();
        return;
    }
    icon_->setPixmap(
        Icons::pixmap(name, QSize(18, 18), color.isValid() ? color : Theme::error, devicePixelRatioF()));
    icon_->show();
}

void Dialog::setContent(QWidget* content) {
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content_)
        bodyLayout_->addWidget(content_);
}

int Dialog::addButton(const QString& key, ButtonRole role, bool closes) {
    auto* button = new QPushButton(footer_);
    button->setProperty("kitRole", role == ButtonRole::Primary  ? QStringLiteral("primary")
                                   : role == ButtonRole::Danger ? QStringLiteral("danger")
                                                                : QStringLiteral("secondary"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    // Taken before the append, so it is the new entry's position: 0 for the first button, 1 for
    // the second. The click handler captures it.
    const int index = int(buttons_.size());
    buttons_.append({button, key, role, closes});
    footerLayout_->addWidget(button);
    footer_->show();
    connect(button, &QPushButton::clicked, this, [this, index] { onButton(index); });
    retranslate();
    return index;
}

QPushButton* Dialog::button(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index].widget : nullptr;
}

void Dialog::onButton(int index) {
    // A copy keeps role and closes readable whatever the slots called below do to the list. A
    // button with closes false still emits accepted() or rejected(), and the dialog stays open.
    const Button b = buttons_.value(index);
    if (b.closes)
        closeOverlay();
    Q_EMIT buttonClicked(index);
    if (b.role == ButtonRole::Primary || b.role == ButtonRole::Danger)
        Q_EMIT accepted();
    else
        Q_EMIT rejected();
}

void Dialog::setClosable(bool closable) {
    closable_ = closable;
    closeButton_->setVisible(closable);
    // Overrides an earlier setMaskClosable(), so a dialog that should ignore clicks beside it
    // needs that call after this one.
    setMaskClosable(closable);
    setEscapeClosable(closable);
}

void Dialog::setPanelWidth(int px) {
    panelWidth_ = qMax(120, px);
    relayout();
}

void Dialog::dismiss() {
    // When the dialog is not closable or not open, nothing is emitted either, so a cancel callback
    // does not run.
    if (!closable_ || !isOpen())
        return;
    closeOverlay();
    Q_EMIT rejected();
}

void Dialog::retranslate() {
    if (!titleKey_.key.isEmpty())
        title_->setText(catalogue_.t(titleKey_.key, titleKey_.named));
    if (!textKey_.key.isEmpty()) {
        text_->setText(catalogue_.t(textKey_.key, textKey_.named));
        text_->show();
    }
    if (!detailKey_.key.isEmpty()) {
        detail_->setText(catalogue_.t(detailKey_.key));
        detail_->show();
    }
    // as_const keeps the loop from detaching the list, which would copy it if it were shared.
    for (const Button& b : std::as_const(buttons_))
        b.widget->setText(catalogue_.t(b.key));
    closeButton_->setToolTip(catalogue_.t(QStringLiteral("关闭")));
}

// Width is settled first because the wrapped labels make the height depend on it. With an overlay
// 400 wide and the default 360, w is 360 and x is 20; at 300 wide, w shrinks to 268 and x is 16.
// An overlay smaller than both margins gives a size of 0, not a negative one.
QRect Dialog::panelGeometry(qreal progress) const {
    const int w = qMax(0, qMin(panelWidth_, width() - 2 * hostMargin));
    QLayout* layout = panel()->layout();
    int h =
        layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : panel()->sizeHint().height();
    h = qMax(0, qMin(h, height() - 2 * hostMargin));
    const int x = (width() - w) / 2;
    // A little above the middle, as the eye expects a dialog.
    const int y = qMax(hostMargin, (height() - h) * 2 / 5);
    // The card rises into place: 16 px low at progress 0, 8 at 0.5 and none at 1.
    const int lift = int(std::lround((1.0 - progress) * 16));
    return {x, y + lift, w, h};
}

Dialog* Dialog::information(QWidget* host, MessageCatalogue& catalogue, const QString& titleKey,
                            const QString& textKey, std::function<void()> onOk) {
    auto* dialog = new Dialog(host, catalogue);
    dialog->setTitleKey(titleKey);
    dialog->setTextKey(textKey);
    dialog->addButton(QStringLiteral("确定"), ButtonRole::Primary);
    dialog->setDeleteOnClose(true);
    // An empty function must not be connected, since calling it would throw. The host as context
    // drops the connection if the host is destroyed first.
    if (onOk)
        connect(dialog, &Dialog::accepted, host, std::move(onOk));
    dialog->openDialog();
    return dialog;
}

Dialog* Dialog::confirm(QWidget* host, MessageCatalogue& catalogue, const QString& titleKey,
                        const QString& textKey, std::function<void()> onConfirm,
                        std::function<void()> onCancel) {
    auto* dialog = new Dialog(host, catalogue);
    dialog->setTitleKey(titleKey);
    dialog->setTextKey(textKey);
    dialog->setPanelWidth(320);
    dialog->addButton(QStringLiteral("取消"), ButtonRole::Secondary);
    dialog->addButton(QStringLiteral("确定"), ButtonRole::Primary);
    dialog->setDeleteOnClose(true);
    if (onConfirm)
        connect(dialog, &Dialog::accepted, host, std::move(onConfirm));
    // rejected() comes from both the secondary button and dismiss(), so one connection covers each
    // way of cancelling.
    if (onCancel)
        connect(dialog, &Dialog::rejected, host, std::move(onCancel));
    dialog->openDialog();
    return dialog;
}

} // namespace brimbell
