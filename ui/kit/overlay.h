// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QVariantAnimation;

namespace brimbell {

// Base of the in-window overlays (drawer, modal dialog): a child of its host
// widget that covers the whole host with a dimming mask and holds one panel.
// While open it takes every mouse event inside the host, so the host is
// modal; it follows the host's size. Opening and closing animate; the state
// (isOpen, opened/closed) changes at once, the picture follows.
class Overlay : public QWidget {
    Q_OBJECT
public:
    // host: the widget to cover, normally a window's top widget, or the
    // panel of another overlay (see hostFor). Must not be null.
    explicit Overlay(QWidget* host);
    ~Overlay() override;

    QWidget* host() const { return host_; }
    QFrame* panel() const { return panel_; }
    bool isOpen() const { return open_; }
    // Not animating: fully open or fully closed on screen.
    bool isSettled() const;

    // A click on the mask closes the overlay (default true).
    void setMaskClosable(bool closable) { maskClosable_ = closable; }
    bool isMaskClosable() const { return maskClosable_; }
    // Esc closes the overlay. Unless set, it follows the mask: an overlay
    // that a click beside does not close (a form with input) keeps Esc too.
    void setEscapeClosable(bool closable) { escapeClosable_ = closable ? 1 : 0; }
    bool isEscapeClosable() const { return escapeClosable_ < 0 ? maskClosable_ : escapeClosable_ == 1; }
    // Length of the open and close animation; 0 switches at once.
    void setAnimationDuration(int ms) { durationMs_ = qMax(0, ms); }
    int animationDuration() const { return durationMs_; }
    // Delete the overlay when its close animation has finished.
    void setDeleteOnClose(bool on) { deleteOnClose_ = on; }
    // Opens above everything else in its window: on opening, the overlay
    // moves from its host to the window's top widget and goes above every
    // drawer and dialog open at the time (the login panel, which any request
    // may call up while the user is in a form).
    void setAboveAll(bool on) { aboveAll_ = on; }
    bool isAboveAll() const { return aboveAll_; }

    void openOverlay();
    void closeOverlay();

    // Where an overlay opened from inside w belongs: the panel of the
    // nearest drawer or dialog that holds w, else w's window.
    static QWidget* hostFor(QWidget* w);

Q_SIGNALS:
    void opened();
    void closed();
    // A press on the mask beside the panel, closable or not.
    void maskClicked();

protected:
    // The panel's rectangle in overlay coordinates at progress p (0 closed,
    // 1 open).
    virtual QRect panelGeometry(qreal progress) const = 0;
    // What a mask click (when mask-closable) and Esc (when Esc-closable) do.
    virtual void dismiss();
    // What Enter does where the focused control has no use for it (a drawer
    // saves, a dialog takes its primary button). False: nothing to confirm.
    virtual bool confirmByKey() { return false; }
    // Places the panel again (after a size or content change).
    void relayout();
    qreal progress() const { return progress_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab stay inside the open panel: the window below is
    // out of reach as it is for the mouse.
    bool focusNextPrevChild(bool next) override;

private:
    void animateTo(qreal target);
    void setProgress(qreal p);
    void finishAnimation();
    void moveToTop();

    QPointer<QWidget> host_;
    QFrame* panel_;
    QVariantAnimation* animation_;
    QPointer<QWidget> previousFocus_;
    qreal progress_ = 0;
    bool open_ = false;
    bool maskClosable_ = true;
    int escapeClosable_ = -1; // -1: as the mask
    bool deleteOnClose_ = false;
    bool aboveAll_ = false;
    int durationMs_ = 220;
};

} // namespace brimbell
