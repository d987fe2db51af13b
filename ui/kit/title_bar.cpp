// SPDX-License-Identifier: MIT
#include "ui/kit/title_bar.h"

#include "ui/core/host_client.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QStyle>

namespace brimbell {

// Lays out the window bar, forwards its icon clicks as signals and switches between a main and a
// popup form. The constructor connects everything first, then calls setIsMainTitle() and
// retranslate() once, so the form and the texts are set along the same path as later changes. A
// click on the close icon goes through onClose(), which sends a host request chosen by
// isMainTitle_. The catalogue and the host are held by reference and must outlive the bar.
TitleBar::TitleBar(MessageCatalogue& catalogue, HostClient& host, QWidget* parent)
    : DragArea(parent), catalogue_(catalogue), host_(host), title_(new QLabel(this)),
      menu_(new IconButton(QStringLiteral("menu"), this)),
      contact_(new IconButton(QStringLiteral("paper-plane"), this)),
      settings_(new IconButton(QStringLiteral("hammer"), this)),
      today_(new IconButton(QStringLiteral("clock"), this)),
      close_(new IconButton(QStringLiteral("close"), this)) {
    setObjectName(QStringLiteral("brimbellTitleBar"));
    setFixedHeight(barHeight);
    title_->setObjectName(QStringLiteral("brimbellTitle"));
    title_->setTextFormat(Qt::PlainText);
    close_->setHoverBackground(Theme::error, Qt::white);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(2);
    layout->addWidget(menu_);
    layout->addSpacing(4);
    layout->addWidget(title_);
    layout->addStretch(1);
    layout->addWidget(contact_);
    layout->addWidget(settings_);
    layout->addWidget(today_);
    layout->addSpacing(4);
    layout->addWidget(close_);

    connect(menu_, &IconButton::clicked, this, &TitleBar::menuClicked);
    connect(contact_, &IconButton::clicked, this, &TitleBar::contactClicked);
    connect(settings_, &IconButton::clicked, this, &TitleBar::settingsClicked);
    connect(today_, &IconButton::clicked, this, &TitleBar::todayClicked);
    connect(close_, &IconButton::clicked, this, [this] { onClose(); });
    connect(&catalogue_, &MessageCatalogue::languageChanged, this, [this] { retranslate(); });
    setIsMainTitle(true);
    retranslate();
}

// The layout leaves out hidden buttons, so in the popup form the title moves to the left and the
// close icon keeps the right edge.
void TitleBar::setIsMainTitle(bool main) {
    isMainTitle_ = main;
    for (IconButton* b : {menu_, contact_, settings_, today_})
        b->setVisible(main);
    setProperty("popupForm", !main);
    // The property selects the style; make the style sheet look again.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

QString TitleBar::titleText() const {
    return title_->text();
}

// The Chinese texts are the keys handed to the catalogue; changing one here without the catalogue
// loses its translation.
void TitleBar::retranslate() {
    title_->setText(catalogue_.t(QStringLiteral("Brimbell")));
    menu_->setToolTip(catalogue_.t(QStringLiteral("侧边栏")));
    contact_->setToolTip(catalogue_.t(QStringLiteral("联系我")));
    settings_->setToolTip(catalogue_.t(QStringLiteral("设置")));
    today_->setToolTip(catalogue_.t(QStringLiteral("今日闹钟")));
    close_->setToolTip(catalogue_.t(QStringLiteral("关闭")));
}

// The signal goes out in both forms and before the host call, so directly connected slots run
// first.
void TitleBar::onClose() {
    Q_EMIT closeClicked();
    if (isMainTitle_) {
        host_.invoke(QStringLiteral("hide_main_window"), {}, {}, [](const QString& error) {
            qWarning().noquote() << "[titlebar] hide_main_window error:" << error;
        });
        return;
    }
    // The id is read at the moment of the click, so setPopupId() must have been called by then.
    qInfo().noquote() << "[titlebar] emit alarm-close-request, popupId:" << popupId_;
    const QJsonObject payload{{QStringLiteral("popup_id"), popupId_}};
    host_.emitEvent(QStringLiteral("alarm-close-request"), payload);
}

} // namespace brimbell
