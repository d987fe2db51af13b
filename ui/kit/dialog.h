// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/overlay.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brimbell {

class IconButton;
class MessageCatalogue;

// A modal dialog inside its host window: a card in the middle over a mask.
// Header: an optional icon, the title and (when closable) a close icon;
// body: a text, an optional dimmed detail line and/or a content widget;
// footer: buttons, right-aligned in the order added.
//
// Closable (default): the close icon, Esc and a click beside it close the
// dialog and emit rejected(). Not closable: none of them shows or works;
// only the buttons close it. setMaskClosable(false) keeps the close icon and
// Esc but ignores clicks beside.
class Dialog : public Overlay {
    Q_OBJECT
public:
    // Danger: the primary action when it destroys something (drawn in the
    // theme's error colour); it accepts like Primary.
    enum class ButtonRole { Primary, Secondary, Danger };

    Dialog(QWidget* host, MessageCatalogue& catalogue);

    // Texts as given (caller-translated) or as catalogue keys, translated
    // again on every language change. A key without an entry shows as is.
    void setTitle(const QString& text);
    void setTitleKey(const QString& key, const QHash<QString, QString>& named = {});
    QString title() const;
    void setText(const QString& text);
    void setTextKey(const QString& key, const QHash<QString, QString>& named = {});
    QString text() const;
    void setDetail(const QString& text);
    void setDetailKey(const QString& key);
    // A kit icon name (for example "trash") before the title; empty for none.
    void setIconName(const QString& name, const QColor& color = QColor());
    // Content below the text; the dialog takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // A button labelled with the catalogue text of key; answers its index.
    // closes: whether the click also closes the dialog.
    int addButton(const QString& key, ButtonRole role, bool closes = true);
    QPushButton* button(int index) const;
    int buttonCount() const { return int(buttons_.size()); }
    // The button Enter presses when the focus is on none (-1: Enter does
    // nothing). Only the harmless answers are made the default.
    void setDefaultButton(int index) { defaultButton_ = index; }
    int defaultButton() const { return defaultButton_; }

    void setClosable(bool closable);
    bool isClosable() const { return closable_; }
    // Card width in logical pixels (default 360; 320 for confirmations).
    void setPanelWidth(int px);
    int panelWidth() const { return panelWidth_; }

    void openDialog() { openOverlay(); }
    void closeDialog() { closeOverlay(); }

    // An open information dialog with one primary "确定" button. text is a
    // catalogue key or plain text. The dialog deletes itself when closed.
    static Dialog* information(QWidget* host, MessageCatalogue& catalogue, const QString& titleKey,
                               const QString& textKey, std::function<void()> onOk = {});
    // An open confirmation: "取消" (secondary) and "确定" (primary), 320 px
    // wide. onConfirm runs on "确定"; onCancel on "取消", the close icon, Esc
    // or a click beside. Deletes itself when closed.
    static Dialog* confirm(QWidget* host, MessageCatalogue& catalogue, const QString& titleKey,
                           const QString& textKey, std::function<void()> onConfirm,
                           std::function<void()> onCancel = {});

Q_SIGNALS:
    void buttonClicked(int index);
    // A primary button was clicked.
    void accepted();
    // A secondary button, the close icon, Esc or a click beside (when closable).
    void rejected();

protected:
    QRect panelGeometry(qreal progress) const override;
    void dismiss() override;
    bool confirmByKey() override;

private:
    struct Button {
        QPushButton* widget;
        QString key;
        ButtonRole role;
        bool closes;
    };
    struct KeyText {
        QString key;
        QHash<QString, QString> named;
    };
    void retranslate();
    void onButton(int index);

    MessageCatalogue& catalogue_;
    int defaultButton_ = -1;
    QLabel* icon_;
    QLabel* title_;
    IconButton* closeButton_;
    QLabel* text_;
    QLabel* detail_;
    QVBoxLayout* bodyLayout_;
    QHBoxLayout* footerLayout_;
    QWidget* footer_;
    QWidget* content_ = nullptr;
    QList<Button> buttons_;
    KeyText titleKey_, textKey_, detailKey_;
    int panelWidth_ = 360;
    bool closable_ = true;
};

} // namespace brimbell
