// SPDX-License-Identifier: MIT
#include "ui/kit/toaster.h"

#include "ui/core/clock.h"
#include "ui/kit/drag_area.h"
#include "ui/kit/drawer.h"

#include <QEvent>

namespace brimbell {

// Shows, renews and stacks the messages of one window. show() either restarts the timer of an
// equal entry or appends a new one, expire() drops the entry and starts the fade, and restack()
// places whatever entries_ still holds. The bubbles are children of the window, so entries and
// window are held through guarded pointers. The clock must outlive the toaster.
Toaster::Toaster(QWidget* window, Clock& clock, QObject* parent)
    : QObject(parent), window_(window), clock_(clock) {
    if (window_)
        window_->installEventFilter(this);
}

// The pending callbacks capture this, so they are cancelled before it goes away.
Toaster::~Toaster() {
    for (const Entry& e : std::as_const(entries_))
        clock_.cancel(e.timerId);
}

void Toaster::show(Toast::Kind kind, const QString& text, int ms) {
    if (!window_)
        return;
    if (ms <= 0)
        ms = defaultMs;
    for (Entry& e : entries_) {
        if (e.toast && e.toast->kind() == kind && e.toast->text() == text) {
            // The old timer must go, or it would end the toast early: shown at 0 ms for 1500 and
            // repeated at 1000, it now stays until 2500.
            clock_.cancel(e.timerId);
            Toast* t = e.toast;
            e.timerId = clock_.schedule(
                ms, [this, t] { expire(t); }, t);
            return;
        }
    }
    auto* toast = new Toast(kind, text, window_);
    const int id = clock_.schedule(
        ms, [this, toast] { expire(toast); }, toast);
    entries_.append({toast, id});
    restack();
    toast->show();
    toast->raise();
    toast->fadeIn(fadeMs_);
}

QList<Toast*> Toaster::toasts() const {
    QList<Toast*> list;
    for (const Entry& e : entries_)
        if (e.toast)
            list.append(e.toast);
    return list;
}

// The entry goes before the fade, so the toasts below move up meanwhile and an equal message gets
// a new bubble.
void Toaster::expire(Toast* toast) {
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].toast == toast) {
            entries_.removeAt(i);
            break;
        }
    }
    toast->fadeOut(fadeMs_);
    restack();
}

void Toaster::restack() {
    if (!window_)
        return;
    // Toasts deleted with their window leave empty entries behind.
    entries_.removeIf([](const Entry& e) { return e.toast.isNull(); });
    int y = topMargin;
    const int maxWidth = qMax(80, window_->width() - 48);
    // The headers of the open drawers, which a toast must not hide: their
    // titles and close icons stay readable and reachable.
    QList<QRect> headers;
    for (Drawer* d : window_->findChildren<Drawer*>())
        if (d->isOpen() && d->isVisible() && d->header()->isVisible())
            headers.append(QRect(d->header()->mapTo(window_, QPoint(0, 0)), d->header()->size()));
    for (const Entry& e : std::as_const(entries_)) {
        Toast* t = e.toast;
        t->setMaximumTextWidth(qMin(360, maxWidth));
        const QSize size = t->sizeHint();
        const int w = qMin(size.width(), window_->width());
        const int x = (window_->width() - w) / 2;
        // A header 48 px high at the top pushes a toast to y = 47 + 1 + 8 = 56.
        for (const QRect& h : std::as_const(headers))
            if (QRect(x, y, w, size.height()).intersects(h))
                y = h.bottom() + 1 + gap;
        t->setGeometry(x, y, w, size.height());
        t->raise();
        y += size.height() - 8 + gap; // the shadow margins overlap
    }
}

bool Toaster::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        restack();
    return QObject::eventFilter(watched, event);
}

} // namespace brimbell
