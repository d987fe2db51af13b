// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace brimbell {

// A small circled question mark beside a form field whose tooltip explains
// it. The tooltip wraps at a maximum width and may sit above the mark.
class HelpMark : public QWidget {
    Q_OBJECT
public:
    enum class Placement { Below, Above };

    explicit HelpMark(QWidget* parent = nullptr);

    // The plain text of the tip (already translated).
    void setTip(const QString& text);
    QString tip() const { return tip_; }
    void setPlacement(Placement placement) { placement_ = placement; }
    Placement placement() const { return placement_; }
    void setMaxTipWidth(int px) { maxTipWidth_ = px; }
    int maxTipWidth() const { return maxTipWidth_; }

    // Shows the tip now (as hovering would).
    void showTip();

    // The tooltip text for text: plain when it fits in maxWidth, otherwise
    // rich text that wraps at maxWidth.
    static QString boundedToolTip(const QString& text, int maxWidth);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static int boundedInner(int maxWidth);
    static QString wrappedAt(const QString& text, int inner);

    QString tip_;
    Placement placement_ = Placement::Below;
    int maxTipWidth_ = 270;
};

} // namespace brimbell
