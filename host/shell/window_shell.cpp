// SPDX-License-Identifier: MIT
#include "host/shell/window_shell.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace brimbell {

namespace {

// Makes top-level windows from definitions, finds them by label, places them on screen and takes
// them down. WindowShell lists its windows through guarded pointers, and a label can be in use by
// one live window at a time. A window ends in one of two ways: a close request, which listeners
// may refuse and which then deletes the window from the event loop, or destroyWindow(), which asks
// nobody. Both lead to a single windowDestroyed. Sizes and outer positions cross the interface in
// physical pixels, while Qt works in logical ones.
Qt::WindowFlags flagsFor(const WindowDefinition& def) {
    Qt::WindowFlags flags = Qt::Window;
    if (!def.decorations)
        flags |= Qt::FramelessWindowHint;
    if (def.alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // A tool window is the portable way to stay out of the task bar.
    if (def.skipTaskbar)
        flags |= Qt::Tool;
    return flags;
}

QPoint centredIn(const QRect& area, const QSize& size) {
    return area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

// Centred on the screen, then moved into its free area where it fits, and
// with its top-left corner (the title bar) inside that area where it does
// not.
QPoint placedOn(const QScreen* screen, const QSize& size) {
    // Some platforms give an empty free area; the whole screen stands in for it then.
    const QRect free =
        screen->availableGeometry().isEmpty() ? screen->geometry() : screen->availableGeometry();
    const QPoint centre = centredIn(screen->geometry(), size);
    const auto into = [](int at, int length, int start, int span) {
        // The early return also keeps std::clamp valid, whose lower bound must not exceed the
        // upper. With a screen 1080 high and 1040 of it free from the top, a window 1020 high
        // centres at 30 and is moved up to 20; one 1100 high starts at 0.
        if (length >= span)
            return start;
        return std::clamp(at, start, start + span - length);
    };
    return {into(centre.x(), size.width(), free.left(), free.width()),
            into(centre.y(), size.height(), free.top(), free.height())};
}

// Rounds to the nearest pixel, halves away from zero: 101 at a ratio of 1.5 is 151.5 and becomes
// 152.
int toPhysical(int logical, qreal dpr) {
    return int(std::lround(logical * dpr));
}

// A thin strip along an edge or a corner of a frameless window that lets
// the user resize it, as a system frame would.
class EdgeGrip final : public QWidget {
public:
    EdgeGrip(QWidget* window, Qt::Edges edges) : QWidget(window), edges_(edges) {
        setObjectName(QStringLiteral("resize-grip"));
        const bool horizontal = edges == Qt::LeftEdge || edges == Qt::RightEdge;
        const bool vertical = edges == Qt::TopEdge || edges == Qt::BottomEdge;
        const bool mainDiagonal =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        setCursor(horizontal     ? Qt::SizeHorCursor
                  : vertical     ? Qt::SizeVerCursor
                  : mainDiagonal ? Qt::SizeFDiagCursor
                                 : Qt::SizeBDiagCursor);
    }
    Qt::Edges edges() const { return edges_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // The native handle is null until the window has been created on the platform; the
            // press then does nothing. Otherwise the window system runs the whole resize, so no
            // move or release handling is needed here.
            if (QWindow* handle = window()->windowHandle())
                handle->startSystemResize(edges_);
        }
    }

private:
    Qt::Edges edges_;
};

constexpr int gripWidth = 4;

} // namespace

HostWindow::HostWindow(const WindowDefinition& def, QWidget* parent)
    : QWidget(parent, flagsFor(def)), def_(def) {
    // Closing must not delete the window by itself: closeEvent() schedules the deletion once no
    // listener has objected.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(def.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (def.resizable) {
        setMinimumSize(def.minimumSize);
        resize(def.innerSize);
    } else {
        setFixedSize(def.innerSize);
    }
    // A decorated window already has a system frame to resize by, and a fixed one must not offer
    // grips.
    if (def.resizable && !def.decorations) {
        for (Qt::Edges edges :
             {Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge), Qt::Edges(Qt::LeftEdge),
              Qt::Edges(Qt::RightEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
              Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
            grips_.append(new EdgeGrip(this, edges));
        }
        placeGrips();
    }
}

void HostWindow::placeGrips() {
    const int w = width();
    const int h = height();
    for (QWidget* grip : std::as_const(grips_)) {
        const Qt::Edges e = static_cast<EdgeGrip*>(grip)->edges();
        // Edge strips leave out the corners, so the eight grips don't overlap. In an 800 x 600
        // window the top strip is 792 x 4 at (4, 0) and the bottom right corner 4 x 4 at (796,
        // 596).
        const int x = e & Qt::LeftEdge ? 0 : e & Qt::RightEdge ? w - gripWidth : gripWidth;
        const int y = e & Qt::TopEdge ? 0 : e & Qt::BottomEdge ? h - gripWidth : gripWidth;
        const int gw = (e & (Qt::LeftEdge | Qt::RightEdge)) ? gripWidth : w - 2 * gripWidth;
        const int gh = (e & (Qt::TopEdge | Qt::BottomEdge)) ? gripWidth : h - 2 * gripWidth;
        grip->setGeometry(x, y, gw, gh);
        grip->raise();
    }
}

HostWindow::~HostWindow() {
    // Emitted from this destructor, while the object is still a HostWindow and guarded pointers to
    // it are not yet cleared; the shell needs that to find its list entry.
    Q_EMIT aboutToBeDestroyed(def_.label);
}

void HostWindow::setContent(QWidget* content) {
    if (content_ == content)
        return;
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        // Deferred, so that the old page may ask for its own replacement from one of its handlers.
        content_->deleteLater();
    }
    content_ = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
        content->show();
    }
    placeGrips(); // stay above the page
}

void HostWindow::addCloseListener(CloseListener listener) {
    closeListeners_.append(std::move(listener));
}

void HostWindow::startDragMove() {
    if (QWindow* handle = windowHandle())
        handle->startSystemMove();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    if (destroying_) {
        event->accept();
        return;
    }
    bool prevent = false;
    // Copy: a listener may add listeners.
    const QList<CloseListener> listeners = closeListeners_;
    // A refusal does not stop the loop: later listeners still run and share the same flag.
    for (const CloseListener& listener : listeners) {
        if (listener)
            listener(prevent);
    }
    if (prevent) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before the deferred deletion, so a second close event in between is accepted at once
    // without asking the listeners again.
    destroying_ = true;
    deleteLater();
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeGrips();
    if (isMinimized())
        return;
    const qreal dpr = devicePixelRatioF();
    Q_EMIT innerSizeChanged(toPhysical(event->size().width(), dpr), toPhysical(event->size().height(), dpr));
}

void HostWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool minimized = isMinimized();
    // Maximizing or going full screen also arrives here; just a change into or out of the
    // minimized state goes further.
    if (minimized == minimized_)
        return;
    minimized_ = minimized;
    // A minimized window reports an inner size of 0 x 0, as desktop shells
    // do; the size rule skips it. Restoring reports the real size again.
    if (minimized) {
        Q_EMIT innerSizeChanged(0, 0);
    } else {
        const qreal dpr = devicePixelRatioF();
        Q_EMIT innerSizeChanged(toPhysical(width(), dpr), toPhysical(height(), dpr));
    }
}

WindowShell::WindowShell(QObject* parent) : QObject(parent) {}

WindowShell::~WindowShell() {
    // The list is emptied and the connection cut before each delete, so teardown emits no
    // windowDestroyed and no destructor touches the list being walked. Deletion is immediate
    // because the shell itself is going away.
    const QList<QPointer<HostWindow>> windows = windows_;
    windows_.clear();
    for (const QPointer<HostWindow>& w : windows) {
        if (!w)
            continue;
        QObject::disconnect(w.data(), nullptr, this, nullptr);
        delete w.data();
    }
}

void WindowShell::setContentFactory(ContentFactory factory) {
    factory_ = std::move(factory);
}

HostWindow* WindowShell::createWindow(const WindowDefinition& def,
                                      std::function<void(HostWindow*)> onCreated) {
    // A label in use yields nullptr, and the callback still comes through the event loop, as it
    // does on success, so callers see one order of events.
    if (findByLabel(def.label)) {
        if (onCreated)
            QMetaObject::invokeMethod(
                this, [onCreated] { onCreated(nullptr); }, Qt::QueuedConnection);
        return nullptr;
    }
    auto* window = new HostWindow(def);
    windows_.append(window);
    connect(window, &HostWindow::aboutToBeDestroyed, this, [this, window](const QString& label) {
        // The entry is gone already when destroyWindow() took the window down and announced it;
        // the signal is then not repeated. After an accepted close it is still listed, and this is
        // where the signal comes from.
        const bool listed = windows_.removeAll(QPointer<HostWindow>(window)) > 0;
        windows_.removeAll(QPointer<HostWindow>());
        if (listed)
            Q_EMIT windowDestroyed(label);
    });

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(placedOn(screen, window->size()));
    }
    // The content goes in before the first show, so a visible window does not appear empty first.
    if (factory_)
        factory_(*window);
    if (def.visible)
        window->show();

    // The window may be closed or deleted before the queued call runs. The guard then leads to a
    // null callback argument and no windowCreated.
    QPointer<HostWindow> guard(window);
    QMetaObject::invokeMethod(
        this,
        [this, guard, onCreated] {
            HostWindow* w = guard && !guard->isBeingDestroyed() ? guard.data() : nullptr;
            if (w)
                Q_EMIT windowCreated(w);
            if (onCreated)
                onCreated(w);
        },
        Qt::QueuedConnection);
    return window;
}

HostWindow* WindowShell::findByLabel(const QString& label) const {
    for (const QPointer<HostWindow>& w : windows_) {
        if (w && !w->isBeingDestroyed() && w->label() == label)
            return w.data();
    }
    return nullptr;
}

QList<HostWindow*> WindowShell::windows() const {
    QList<HostWindow*> list;
    for (const QPointer<HostWindow>& w : windows_) {
        if (w && !w->isBeingDestroyed())
            list.append(w.data());
    }
    return list;
}

void WindowShell::destroyWindow(HostWindow* window) {
    if (!window || window->isBeingDestroyed())
        return;
    window->markDestroying();
    window->hide();
    const QString label = window->label();
    // Unlisted before the signal, so a handler may at once create a new window with the same
    // label, although the old object lives on until the event loop deletes it.
    windows_.removeAll(QPointer<HostWindow>(window));
    Q_EMIT windowDestroyed(label);
    // Deferred: the call may come from inside the window's own handlers.
    window->deleteLater();
}

void WindowShell::requestClose(HostWindow* window) {
    // Goes through closeEvent(), so listeners can refuse, unlike with destroyWindow().
    if (window && !window->isBeingDestroyed())
        window->close();
}

QPoint WindowShell::outerPosition(const HostWindow* window) {
    if (!window)
        return {};
    const qreal dpr = window->devicePixelRatioF();
    const QPoint p = window->frameGeometry().topLeft();
    return {toPhysical(p.x(), dpr), toPhysical(p.y(), dpr)};
}

void WindowShell::setOuterPosition(HostWindow* window, const QPoint& physical) {
    if (!window)
        return;
    const qreal dpr = window->devicePixelRatioF();
    // The reverse of outerPosition(): a physical x of 300 at a ratio of 1.5 moves the window to
    // logical 200.
    window->move(int(std::lround(physical.x() / dpr)), int(std::lround(physical.y() / dpr)));
}

qreal WindowShell::devicePixelRatio(const HostWindow* window) {
    return window ? window->devicePixelRatioF() : 1.0;
}

void WindowShell::showSequence(HostWindow* window) {
    if (!window || window->isBeingDestroyed())
        return;
    // Clears the minimized bit alone, so a window that was maximized before comes back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Measured with the frame, so that the title bar counts when the window is fitted into the
        // free area.
        window->move(placedOn(screen, window->frameGeometry().size()));
    }
    // Shown first, because raising and activating have an effect on a visible window.
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace brimbell
