// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/drag_area.h"

#include <QString>

class QHBoxLayout;
class QLabel;

namespace brimbell {

class HostClient;
class IconButton;
class MessageCatalogue;

// The bar across the top of the main window and of the popup windows; it
// drags its window. Main form: menu icon, title, then paper-plane, hammer,
// clock and close icons. Popup form: title and close icon, on a transparent
// background. The buttons are reported as signals; the close icon also does
// its own host call: "hide_main_window" in the main form, the host event
// "alarm-close-request" with {popup_id} in the popup form.
class TitleBar : public DragArea {
    Q_OBJECT
    Q_PROPERTY(bool isMainTitle READ isMainTitle WRITE setIsMainTitle)
    Q_PROPERTY(QString popupId READ popupId WRITE setPopupId)
public:
    TitleBar(MessageCatalogue& catalogue, HostClient& host, QWidget* parent = nullptr);

    bool isMainTitle() const { return isMainTitle_; }
    void setIsMainTitle(bool main);
    QString popupId() const { return popupId_; }
    void setPopupId(const QString& id) { popupId_ = id; }

    QString titleText() const;
    IconButton* menuButton() const { return menu_; }
    IconButton* contactButton() const { return contact_; }
    IconButton* settingsButton() const { return settings_; }
    IconButton* todayButton() const { return today_; }
    IconButton* closeButton() const { return close_; }

    static constexpr int barHeight = 40;

Q_SIGNALS:
    void menuClicked();
    void contactClicked();
    void settingsClicked();
    void todayClicked();
    void closeClicked();

private:
    void retranslate();
    void onClose();

    MessageCatalogue& catalogue_;
    HostClient& host_;
    QLabel* title_;
    IconButton* menu_;
    IconButton* contact_;
    IconButton* settings_;
    IconButton* today_;
    IconButton* close_;
    bool isMainTitle_ = true;
    QString popupId_;
};

} // namespace brimbell
