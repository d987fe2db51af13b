// SPDX-License-Identifier: MIT
#pragma once

#include "host/window_definition.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace brimbell {

// One top-level window of the shell. Its content (a UI layer and its root
// view) is filled in by the shell's content factory.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow(const WindowDefinition& def, QWidget* parent = nullptr);
    ~HostWindow() override;

    QString label() const { return def_.label; }
    QUrl startAddress() const { return def_.startAddress; }
    const WindowDefinition& definition() const { return def_; }

    // The page inside the window; replaces any earlier one.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Close-request listeners run in order; any of them may prevent the close.
    // Unless prevented, the window is destroyed after the listeners ran.
    using CloseListener = std::function<void(bool& prevent)>;
    void addCloseListener(CloseListener listener);

    // Start moving this window with the mouse (press on a drag area).
    void startDragMove();

    // True once the window is on its way out (closed or destroyed); the shell
    // no longer lists it.
    bool isBeingDestroyed() const { return destroying_; }
    void markDestroying() { destroying_ = true; }

Q_SIGNALS:
    void innerSizeChanged(int physicalWidth, int physicalHeight);
    void aboutToBeDestroyed(const QString& label);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeGrips();

    WindowDefinition def_;
    QList<QWidget*> grips_; // resize strips of a frameless resizable window
    QPointer<QWidget> content_;
    QList<CloseListener> closeListeners_;
    bool destroying_ = false;
    bool minimized_ = false;
};

// The window operations the host and the UI layers use. Windows are named by
// their label; positions are outer positions in physical pixels.
class WindowShell : public QObject {
    Q_OBJECT
public:
    explicit WindowShell(QObject* parent = nullptr);
    ~WindowShell() override;

    // Builds the content of every new window (set by the composition root).
    using ContentFactory = std::function<void(HostWindow& window)>;
    void setContentFactory(ContentFactory factory);

    // Creates the window (hidden unless def.visible), centred on the primary
    // screen, and its content; the creation is reported to onCreated in a
    // later event-loop turn. Labels are unique: when a window with the label
    // exists already, nothing is created, nullptr is returned and onCreated
    // receives nullptr.
    HostWindow* createWindow(const WindowDefinition& def, std::function<void(HostWindow*)> onCreated = {});
    HostWindow* findByLabel(const QString& label) const;
    QList<HostWindow*> windows() const;

    // Destroys at once, without a close request.
    void destroyWindow(HostWindow* window);
    // Asks the window to close (the close listeners decide).
    void requestClose(HostWindow* window);

    static QPoint outerPosition(const HostWindow* window);
    static void setOuterPosition(HostWindow* window, const QPoint& physical);
    static qreal devicePixelRatio(const HostWindow* window);

    // Unminimize, centre on its current monitor, show, focus.
    static void showSequence(HostWindow* window);

Q_SIGNALS:
    void windowCreated(brimbell::HostWindow* window);
    void windowDestroyed(const QString& label);

private:
    ContentFactory factory_;
    QList<QPointer<HostWindow>> windows_;
};

} // namespace brimbell
