// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedWidget;

namespace brimbell {

class IconButton;
class SettingsDrawer;
class TabStrip;
class TitleBar;
class UiLayer;

// The feature views the main view shows. Each is optional: a view that is
// not there yet is an empty page. The composition root fills them.
struct MainViewParts {
    // The ads strip above the group tabs.
    std::function<QWidget*(QWidget* parent)> adsStrip;
    // The list of one alarm group ("0".."3").
    std::function<QWidget*(const QString& category, QWidget* parent)> groupList;
    // Reloads one group list from the service (the refresh button).
    std::function<void(QWidget* groupList)> refreshGroup;
    // Opens the add drawer of one group list (the new-alarm shortcut).
    std::function<void(QWidget* groupList)> newAlarm;
    // The "calendar", "course" and "pomodoro" pages.
    std::function<QWidget*(const QString& nav, QWidget* parent)> page;
    // Called when the sidebar selects a view (reloads of calendar, course, pomodoro).
    std::function<void(const QString& nav, QWidget* page)> pageSelected;
    // Overlays of the main window: the login panel (answers a function that
    // opens it) and the update prompt.
    std::function<std::function<void()>(QWidget* window)> loginPanel;
    std::function<void(QWidget* window)> updatePrompt;
    // The today's alarms drawer from the title bar's clock button.
    std::function<void(QWidget* window)> showToday;
    // Starts the scheduler (it guards itself against a second start).
    std::function<void()> startScheduler;
};

// The view of the main window: sidebar, title bar, the four views created at
// once (only shown or hidden afterwards), the remembered view and group.
class MainView : public QWidget {
    Q_OBJECT
public:
    static inline const QStringList navNames{QStringLiteral("alarm"), QStringLiteral("calendar"),
                                             QStringLiteral("course"), QStringLiteral("pomodoro")};
    static inline const QStringList groupNames{
        QStringLiteral("\u3000甲\u3000"), QStringLiteral("\u3000乙\u3000"), QStringLiteral("\u3000丙\u3000"),
        QStringLiteral("\u3000丁\u3000")};

    MainView(UiLayer& layer, MainViewParts parts, QWidget* parent = nullptr);

    QString currentNav() const { return currNav_; }
    QString currentGroup() const { return currMainTab_; }
    // The user chose a view: show it, remember it, and reload what it shows.
    void selectNav(const QString& nav);
    void selectGroup(const QString& category);
    void refreshCurrentGroup();
    // The keyboard's actions: a new alarm in the group on show (from any
    // view), a reload of what is on show, the settings drawer.
    void newAlarm();
    void refreshCurrentView();
    void openSettings();
    // Ctrl+N, F5 and Ctrl+R, Ctrl+, (the texts shown in hover titles).
    static QKeySequence newAlarmKey();
    static QList<QKeySequence> refreshKeys();
    static QKeySequence settingsKey();

    TitleBar* titleBar() const { return titleBar_; }
    QWidget* sidebar() const { return sidebar_; }
    SettingsDrawer* settingsDrawer() const { return settings_; }
    TabStrip* groupTabs() const { return groupTabs_; }
    IconButton* navButton(const QString& nav) const;
    IconButton* refreshButton() const { return refresh_; }
    QWidget* page(const QString& nav) const;
    QWidget* groupPage(const QString& category) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSidebar();
    QWidget* buildAlarmPage();
    void applySidebar();
    bool showNav(const QString& nav);
    void showLoginPanel();
    void addShortcuts();
    // A drawer, dialog or panel is open over the view: its keys come first.
    bool overlayOpen() const;

    UiLayer& layer_;
    MainViewParts parts_;
    QString currNav_;
    QString currMainTab_;
    QWidget* sidebar_ = nullptr;
    QList<IconButton*> navButtons_;
    TitleBar* titleBar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    TabStrip* groupTabs_ = nullptr;
    IconButton* refresh_ = nullptr;
    QStackedWidget* groups_ = nullptr;
    SettingsDrawer* settings_ = nullptr;
    std::function<void()> openLogin_;
};

} // namespace brimbell
