// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <functional>

class QPainter;
class QVariantAnimation;

namespace brimbell {

// An animated on/off toggle. With a "before change" hook, a click does not
// move the switch: the hook is asked (it may answer later, for example
// after a service request) and the switch moves only when it accepts;
// meanwhile it stays in its old position, ignores further clicks and may
// show a busy ring on its knob. setChecked() moves it without asking.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    // Everything a switch's picture depends on, so that a row can paint a
    // switch that is not a widget (yet) exactly as the widget would.
    struct Look {
        qreal position = 0; // 0 off .. 1 on
        qreal opacity = 1.0;
        qreal spinnerAngle = 0;
        bool checked = false;
        bool enabled = true;
        bool hovered = false;
        bool busy = false; // pending with the busy ring shown
        bool focusRing = false;
    };
    static constexpr int trackWidth = 40;
    static constexpr int trackHeight = 22;

    // Paints a switch of the given look into rect (in p's coordinates);
    // dpr is the device pixel ratio of what p paints on.
    static void paint(QPainter& p, const QRect& rect, const Look& look, qreal dpr);

    using Done = std::function<void(bool accept)>;
    using BeforeChange = std::function<void(bool wanted, Done done)>;

    explicit Switch(QWidget* parent = nullptr);
    ~Switch() override;

    void setBeforeChange(BeforeChange hook) { beforeChange_ = std::move(hook); }
    bool isPending() const { return pending_; }
    void setShowBusy(bool show);
    bool showsBusy() const { return showBusy_; }
    // Painted this much seen (1 fully): a row that is off dims its switch
    // with the rest of it.
    void setPaintOpacity(qreal opacity);
    qreal paintOpacity() const { return opacity_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user's change took effect (after the hook accepted it).
    void changed(bool on);

protected:
    void nextCheckState() override;
    void checkStateSet() override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void apply(bool on, bool byUser);
    void setPendingState(bool pending);
    Look look() const;
    static void paintPlain(QPainter& p, const QRectF& rect, const Look& look);
    QVariantAnimation* knob();
    QVariantAnimation* spinner();

    BeforeChange beforeChange_;
    // Made on first use: a list has a switch on every row.
    QVariantAnimation* knob_ = nullptr;
    QVariantAnimation* spinner_ = nullptr;
    qreal position_ = 0; // 0 off .. 1 on
    qreal opacity_ = 1.0;
    bool pending_ = false;
    bool showBusy_ = true;
    bool hovered_ = false;
    // Bumped by every change so a late answer to an older ask is ignored.
    quint64 generation_ = 0;
};

} // namespace brimbell
