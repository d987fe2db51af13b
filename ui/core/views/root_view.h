// SPDX-License-Identifier: MIT
#pragma once

#include "ui/core/views/view_registry.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace brimbell {

class UiLayer;

// The page of every window: picks the window's view from its start
// parameters, keeps every context menu of the window from opening, sets the
// document title and runs the per-window start-up hooks. In the main window
// it also starts the popup window manager and the pomodoro timer (once per
// UI layer) and answers the tray's quit request with a confirmation.
class RootView : public QWidget {
    Q_OBJECT
public:
    // Asks the user to confirm something; onConfirm runs only on confirmation.
    // Answers the open question's widget (gone once answered), or null.
    using ConfirmFn =
        std::function<QWidget*(const QString& title, const QString& text, std::function<void()> onConfirm)>;

    // Filled by the composition root; empty hooks are skipped.
    struct Hooks {
        std::function<void()> initSoundCatalogue;     // every window
        std::function<void()> initAlarmWindowManager; // main window only
        std::function<void()> initPomodoro;           // main window only
        // The quit confirmation; a plain message box when empty.
        ConfirmFn confirm;
    };

    RootView(UiLayer& layer, const ViewRegistry& registry, Hooks hooks, QWidget* parent = nullptr);
    ~RootView() override;

    QString viewName() const { return viewName_; }
    QWidget* view() const { return view_; }

Q_SIGNALS:
    // After the confirmation of the tray's quit request has been asked for,
    // or brought forward when it was open already.
    void quitConfirmationShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool belongsToThisWindow(const QWidget* widget) const;
    void applyDocumentTitle();
    void onQuitRequested();
    QWidget* confirmWithMessageBox(const QString& title, const QString& text,
                                   std::function<void()> onConfirm);

    UiLayer& layer_;
    Hooks hooks_;
    QString viewName_;
    QPointer<QWidget> view_;
    QPointer<QWidget> quitQuestion_; // the open quit confirmation
};

} // namespace brimbell
