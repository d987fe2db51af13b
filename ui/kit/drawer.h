// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/overlay.h"

#include <QHash>
#include <QString>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace brimbell {

class DragArea;
class IconButton;
class MessageCatalogue;

// A panel that slides in from the right over its host (a window's top
// widget, or another drawer's or dialog's panel), over a dimming mask.
// Header: the title, optional extra widgets and a close icon; pressing the
// header drags the window. Body: the content, scrollable by default.
class Drawer : public Overlay {
    Q_OBJECT
public:
    Drawer(QWidget* host, MessageCatalogue& catalogue);

    // The header title as given (caller-translated) ...
    void setTitle(const QString& text);
    // ... or as a catalogue key, translated again on every language change.
    void setTitleKey(const QString& key, const QHash<QString, QString>& named = {});
    QString title() const;
    void setHeaderVisible(bool visible);

    // Width as a share (0..1] of the host's width, or in logical pixels;
    // the last one set wins. Never wider than the host.
    void setWidthRatio(double share);
    void setWidthPx(int px);
    int panelWidth() const;
    // A share-sized panel is never wider than this (logical pixels), so a
    // maximised window keeps a drawer of a readable size. 0: no limit.
    static constexpr int defaultMaxPanelWidth = 760;
    void setMaxPanelWidth(int px);
    int maxPanelWidth() const { return maxPanelWidth_; }
    // The body's content is at most this wide, centred in the panel. 0: the
    // full width.
    static constexpr int defaultContentMaxWidth = 640;
    void setContentMaxWidth(int px);
    int contentMaxWidth() const { return contentMaxWidth_; }

    // The body's layout (margins 16); add the content here ...
    QVBoxLayout* bodyLayout() const { return bodyLayout_; }
    QWidget* body() const { return body_; }
    // ... or put one widget in place of whatever the body held.
    void setBody(QWidget* content);
    // Scrollable (default) or not; a body that scrolls itself turns it off.
    void setBodyScrollable(bool scrollable);

    // Extra header widgets sit between the title and the close icon.
    void addHeaderWidget(QWidget* widget);
    DragArea* header() const { return header_; }
    IconButton* closeButton() const { return closeButton_; }

    void openDrawer() { openOverlay(); }
    void closeDrawer() { closeOverlay(); }

protected:
    QRect panelGeometry(qreal progress) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void centreContent();

    MessageCatalogue& catalogue_;
    DragArea* header_;
    QHBoxLayout* headerLayout_;
    QLabel* title_;
    IconButton* closeButton_;
    QVBoxLayout* panelLayout_;
    QScrollArea* scroll_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    QString titleKey_;
    QHash<QString, QString> titleNamed_;
    double share_ = 0.5;
    int widthPx_ = 0;
    int maxPanelWidth_ = defaultMaxPanelWidth;
    int contentMaxWidth_ = defaultContentMaxWidth;
    bool scrollable_ = true;
};

} // namespace brimbell
