// SPDX-License-Identifier: MIT
#include "ui/core/views/root_view.h"

#include "ui/core/host_client.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimbell {

RootView::RootView(UiLayer& layer, const ViewRegistry& registry, Hooks hooks, QWidget* parent)
    : QWidget(parent), layer_(layer), hooks_(std::move(hooks)) {
    // 1. No context menu anywhere in this window: the filter sits on the
    // application so it sees each request before the widget it is meant for.
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);

    // 2. The view chosen by the window's type.
    viewName_ = ViewRegistry::viewNameFor(layer_.params());
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    view_ = registry.create(viewName_, layer_, this);
    if (!view_) {
        qWarning().noquote() << "[index] no view registered for" << viewName_ << "- the window stays empty";
        view_ = new QWidget(this);
    }
    box->addWidget(view_);

    // 3. What only the main window does, once per UI layer.
    if (layer_.isMainWindow() && layer_.takeOnce(QStringLiteral("rootView.mainExtras"))) {
        if (hooks_.initAlarmWindowManager)
            hooks_.initAlarmWindowManager();
        if (hooks_.initPomodoro)
            hooks_.initPomodoro();
        layer_.host().listen(QStringLiteral("tray-quit-requested"),
                             [self = QPointer<RootView>(this)](const QJsonValue&) {
                                 if (self)
                                     self->onQuitRequested();
                             });
    }

    // 4. The document title, in the window's language.
    applyDocumentTitle();
    connect(&layer_.catalogue(), &MessageCatalogue::languageChanged, this, [this] { applyDocumentTitle(); });

    // 5. Every window has its sound catalogue.
    if (hooks_.initSoundCatalogue)
        hooks_.initSoundCatalogue();
}

RootView::~RootView() = default;

bool RootView::belongsToThisWindow(const QWidget* widget) const {
    // The window itself and the dialogs opened over it.
    const QWidget* mine = window();
    for (const QWidget* top = widget ? widget->window() : nullptr; top;) {
        if (top == mine)
            return true;
        const QWidget* owner = top->parentWidget();
        top = owner ? owner->window() : nullptr;
    }
    return false;
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ContextMenu || type == QEvent::Polish) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (belongsToThisWindow(widget)) {
            if (type == QEvent::ContextMenu) {
                event->accept();
                return true;
            }
            // Some widgets open their menu without a context-menu event
            // (QWebEngineView asks its policy directly); PreventContextMenu
            // stops those too.
            widget->setContextMenuPolicy(Qt::PreventContextMenu);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool RootView::event(QEvent* event) {
    // Put into its window after construction: the title follows.
    if (event->type() == QEvent::ParentChange)
        applyDocumentTitle();
    return QWidget::event(event);
}

void RootView::applyDocumentTitle() {
    window()->setWindowTitle(layer_.catalogue().t(QStringLiteral("Brimbell")));
}

void RootView::onQuitRequested() {
    // Bring the window forward first, without waiting for the answer, so
    // the confirmation is on top of a visible main window.
    layer_.host().invoke(QStringLiteral("show_main_window"));
    if (quitQuestion_) {
        // A second request while the question is open: ask once, and bring
        // that question forward.
        quitQuestion_->raise();
        quitQuestion_->activateWindow();
        quitQuestion_->setFocus();
        Q_EMIT quitConfirmationShown();
        return;
    }
    const MessageCatalogue& catalogue = layer_.catalogue();
    const QString title = catalogue.t(QStringLiteral("确认退出"));
    const QString text = catalogue.t(QStringLiteral("确定要退出Brimbell吗？"));
    auto quit = [self = QPointer<RootView>(this)] {
        if (self)
            self->layer_.host().invoke(QStringLiteral("quit_app"));
    };
    quitQuestion_ =
        hooks_.confirm ? hooks_.confirm(title, text, quit) : confirmWithMessageBox(title, text, quit);
    Q_EMIT quitConfirmationShown();
}

QWidget* RootView::confirmWithMessageBox(const QString& title, const QString& text,
                                         std::function<void()> onConfirm) {
    auto* box =
        new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->button(QMessageBox::Ok)->setText(layer_.catalogue().t(QStringLiteral("确定")));
    box->button(QMessageBox::Cancel)->setText(layer_.catalogue().t(QStringLiteral("取消")));
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [onConfirm = std::move(onConfirm)](int result) {
        if (result == QMessageBox::Ok)
            onConfirm();
    });
    box->open();
    return box;
}

} // namespace brimbell
