// SPDX-License-Identifier: MIT
#include "ui/shell/main_view.h"

#include "ui/core/event_bus.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"
#include "ui/kit/dialog.h"
#include "ui/kit/drag_area.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/overlay.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/tab_strip.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/shell/settings_drawer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace brimbell {

namespace {
// Builds the main window's view: a sidebar, a title bar and a stack of four pages, the first of
// which holds the alarm groups in a stack of its own. The constructor reads the remembered view
// and group, builds the widgets, and only then shows both, because showNav() and selectGroup()
// work on the finished stacks. Clicks and shortcuts reach those same two functions, which write
// each choice back to local storage. Positions tie everything together: names, icons, titles,
// buttons and pages share one index. Feature code enters through the optional functions in parts_,
// each tested before it is called.
constexpr int sidebarWidth = 56;

// Must keep the order and length of MainView::navNames, because buildSidebar() pairs them by
// position: index 2 is "course" with "week-grid".
const QStringList& navIcons() {
    static const QStringList icons{QStringLiteral("alarm"), QStringLiteral("calendar"),
                                   QStringLiteral("week-grid"), QStringLiteral("tomato")};
    return icons;
}
// Same order as navNames. The texts are also the catalogue keys that buildSidebar() looks up for
// the tooltips.
const QStringList& navTitles() {
    static const QStringList titles{QStringLiteral("闹钟"), QStringLiteral("日历"), QStringLiteral("课程表"),
                                    QStringLiteral("番茄钟")};
    return titles;
}
// The build's contact lines in the language on show.
QString contactLines(const QString& language) {
    // Every language other than zh-TW gets the default lines.
    const char* lines =
        language == QLatin1String("zh-TW") ? BRIMBELL_CONTACT_LINES_ZH_TW : BRIMBELL_CONTACT_LINES;
    // The build text uses '|' as its line break. Empty parts are dropped, so "a||b|" becomes two
    // lines, "a" and "b".
    return QString::fromUtf8(lines).split(QLatin1Char('|'), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
}
} // namespace

MainView::MainView(UiLayer& layer, MainViewParts parts, QWidget* parent)
    : QWidget(parent), layer_(layer), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("IndexView"));
    // A QWidget subclass draws a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);

    // 1. The remembered view and group.
    currMainTab_ = layer_.storage().value(QStringLiteral("currMainTab"), QStringLiteral("0"));
    // The stored text may be anything. An unknown group such as "7" has no page, so selectGroup()
    // would return without showing it and currMainTab_ would name a list that does not exist.
    if (!QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}
             .contains(currMainTab_))
        currMainTab_ = QStringLiteral("0");
    currNav_ = layer_.storage().value(QStringLiteral("currNavTab"), QStringLiteral("alarm"));
    // The same guard for the view: showNav() refuses a name that is not in navNames.
    if (!navNames.contains(currNav_))
        currNav_ = QStringLiteral("alarm");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildSidebar();
    row->addWidget(sidebar_);

    auto* main = new QWidget;
    main->setObjectName(QStringLiteral("mainArea"));
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBar_ = new TitleBar(layer_.catalogue(), layer_.host());
    column->addWidget(titleBar_);

    // All four views exist from the start and are only shown or hidden, so
    // the calendar's and the course page's first loads run at once.
    pages_ = new QStackedWidget;
    // The alarm page goes in first and the loop adds the rest in navNames order, so a view's stack
    // index equals its position there. showNav() and page() depend on this.
    pages_->addWidget(buildAlarmPage());
    for (const QString& nav :
         {QStringLiteral("calendar"), QStringLiteral("course"), QStringLiteral("pomodoro")}) {
        QWidget* page = parts_.page ? parts_.page(nav, pages_) : nullptr;
        // The empty widget holds the place. Without it a missing calendar would move "course" from
        // index 2 to 1, and the sidebar would show the wrong page.
        if (!page)
            page = new QWidget;
        page->setObjectName(nav + QStringLiteral("Page"));
        pages_->addWidget(page);
    }
    column->addWidget(pages_, 1);
    row->addWidget(main, 1);

    settings_ = new SettingsDrawer(this, layer_);

    connect(titleBar_, &TitleBar::menuClicked, this, [this] {
        // The click only writes the setting. The sidebar follows through valueChanged below, so a
        // change made elsewhere takes the same path.
        layer_.settings().set(QStringLiteral("showSidebar"), !layer_.settings().showSidebar());
    });
    connect(titleBar_, &TitleBar::contactClicked, this, [this] {
        Dialog::information(this, layer_.catalogue(), QStringLiteral("联系我"),
                            contactLines(layer_.catalogue().language()));
    });
    connect(titleBar_, &TitleBar::settingsClicked, this, [this] { settings_->showDrawer(); });
    connect(titleBar_, &TitleBar::todayClicked, this, [this] {
        if (parts_.showToday)
            parts_.showToday(this);
    });
    connect(&layer_.settings(), &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("showSidebar"))
            applySidebar();
    });
    // Sets the starting state, since the signal reports only later changes.
    applySidebar();

    // Overlays.
    if (parts_.loginPanel)
        openLogin_ = parts_.loginPanel(this);
    if (parts_.updatePrompt)
        parts_.updatePrompt(this);

    // 2. The login panel opens on demand from anywhere in this layer.
    layer_.bus().on(Event_showLoginPanel, [self = QPointer<MainView>(this)](const QJsonValue&) {
        // The handler is registered without a receiver object, so its life is not tied to the
        // view. The QPointer turns null once the view is destroyed, and a late event then does
        // nothing.
        if (self)
            self->showLoginPanel();
    });

    // showNav() and not selectNav(), so restoring the view does not ask for a reload on top of the
    // page's first load.
    showNav(currNav_);
    // Like showNav(), this also stores the value again, so an unusable remembered "7" is replaced
    // by "0".
    selectGroup(currMainTab_);

    addShortcuts();

    // 3. The scheduler.
    if (parts_.startScheduler)
        parts_.startScheduler();
}

QKeySequence MainView::newAlarmKey() {
    return QKeySequence(Qt::CTRL | Qt::Key_N);
}

// The first key is the one addShortcuts() names to screen readers, so the order matters.
QList<QKeySequence> MainView::refreshKeys() {
    return {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)};
}

QKeySequence MainView::settingsKey() {
    return QKeySequence(Qt::CTRL | Qt::Key_Comma);
}

// Runs after the title bar and the alarm page are built, because the descriptions are set on
// titleBar_ and refresh_.
void MainView::addShortcuts() {
    // Takes the action as a member function pointer, so all shortcuts share the one overlay test.
    const auto add = [this](const QKeySequence& key, void (MainView::*action)()) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            // While a drawer or dialog is open its own keys rule; the
            // window's shortcuts wait until it is closed.
            if (!overlayOpen())
                (this->*action)();
        });
    };
    add(newAlarmKey(), &MainView::newAlarm);
    for (const QKeySequence& key : refreshKeys())
        add(key, &MainView::refreshCurrentView);
    add(settingsKey(), &MainView::openSettings);
    // Screen readers tell the keys with the buttons that do the same.
    retranslateWith(layer_.catalogue(), this, [this] {
        const MessageCatalogue& cat = layer_.catalogue();
        const auto keyText = [&cat](const QKeySequence& key) {
            return cat.t(QStringLiteral("快捷键：{key}"),
                         {{QStringLiteral("key"), key.toString(QKeySequence::NativeText)}});
        };
        refresh_->setAccessibleDescription(keyText(refreshKeys().first()));
        titleBar_->settingsButton()->setAccessibleDescription(keyText(settingsKey()));
    });
}

// Searches the whole window, since an overlay need not be a child of this view. Finding one is not
// enough: a closed overlay can remain as a child, hence the test of its state.
bool MainView::overlayOpen() const {
    const QList<Overlay*> overlays = window()->findChildren<Overlay*>();
    return std::any_of(overlays.begin(), overlays.end(),
                       [](const Overlay* o) { return o->isOpen() && o->isVisible(); });
}

// Works from any view. With the calendar on show and group "2" remembered, it first switches to
// the alarm view, then hands the third list to parts_.newAlarm.
void MainView::newAlarm() {
    if (currNav_ != QLatin1String("alarm"))
        selectNav(QStringLiteral("alarm"));
    QWidget* list = groupPage(currMainTab_);
    if (list && parts_.newAlarm)
        parts_.newAlarm(list);
}

// On the alarm view only the group on show is reloaded, because pageSelected is not called for
// "alarm".
void MainView::refreshCurrentView() {
    if (currNav_ == QLatin1String("alarm")) {
        refreshCurrentGroup();
        return;
    }
    // The other views reload as when the sidebar chooses them.
    if (parts_.pageSelected)
        parts_.pageSelected(currNav_, page(currNav_));
}

void MainView::openSettings() {
    settings_->showDrawer();
}

void MainView::buildSidebar() {
    sidebar_ = new QWidget;
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setAttribute(Qt::WA_StyledBackground);
    sidebar_->setFixedWidth(sidebarWidth);
    sidebar_->setStyleSheet(QStringLiteral("#sidebar { background: %1; border-right: 1px solid %2; }")
                                .arg(Theme::backgroundSoft.name(), Theme::divider.name()));
    auto* column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(6);
    // As tall as the title bar, so the first entry starts level with the content below that bar.
    auto* drag = new DragArea;
    drag->setFixedHeight(TitleBar::barHeight);
    column->addWidget(drag);
    for (int i = 0; i < navNames.size(); ++i) {
        auto* button = new IconButton(navIcons().at(i));
        button->setObjectName(QStringLiteral("nav_") + navNames.at(i));
        button->setCheckable(true);
        button->setButtonSize(40);
        button->setIconSize(22);
        button->setCursor(Qt::PointingHandCursor);
        // A copy for the lambda to capture by value, so each button keeps its own view name.
        const QString nav = navNames.at(i);
        connect(button, &IconButton::clicked, this, [this, nav] { selectNav(nav); });
        button->installEventFilter(this); // Up and Down move along the entries
        column->addWidget(button, 0, Qt::AlignHCenter);
        navButtons_.append(button);
    }
    column->addStretch();
    retranslateWith(layer_.catalogue(), sidebar_, [this] {
        for (int i = 0; i < navButtons_.size(); ++i)
            navButtons_.at(i)->setToolTip(layer_.catalogue().t(navTitles().at(i)));
    });
}

QWidget* MainView::buildAlarmPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("alarmPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (parts_.adsStrip) {
        // A strip function may answer null, in which case no row is added.
        if (QWidget* ads = parts_.adsStrip(page))
            column->addWidget(ads);
    }
    groupTabs_ = new TabStrip(layer_.catalogue());
    for (const QString& name : groupNames)
        groupTabs_->addTab(name); // the group names are not translated
    refresh_ = new IconButton(QStringLiteral("refresh"));
    refresh_->setObjectName(QStringLiteral("refreshGroup"));
    refresh_->setCursor(Qt::PointingHandCursor);
    groupTabs_->setCornerWidget(refresh_);
    retranslateWith(layer_.catalogue(), refresh_,
                    [this] { refresh_->setToolTip(layer_.catalogue().t(QStringLiteral("刷新"))); });
    column->addWidget(groupTabs_);

    groups_ = new QStackedWidget;
    // Tab, page and category share one number: the third tab shows widget 2, whose category is
    // "2". An empty widget stands in for a missing list to keep that true.
    for (int i = 0; i < groupNames.size(); ++i) {
        const QString category = QString::number(i);
        QWidget* list = parts_.groupList ? parts_.groupList(category, groups_) : nullptr;
        if (!list)
            list = new QWidget;
        // refreshGroup and newAlarm receive only the widget, so the group it belongs to travels
        // with it.
        list->setProperty("category", category);
        groups_->addWidget(list);
    }
    column->addWidget(groups_, 1);

    // Connected after the tabs are added, so a change signalled while adding them cannot reach
    // selectGroup() and overwrite the remembered group.
    connect(groupTabs_, &TabStrip::currentChanged, this,
            [this](int index) { selectGroup(QString::number(index)); });
    connect(refresh_, &IconButton::clicked, this, [this] { refreshCurrentGroup(); });
    return page;
}

void MainView::applySidebar() {
    sidebar_->setVisible(layer_.settings().showSidebar());
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Anything that is not a sidebar button gives -1: the cast yields null, and the list holds
        // no null.
        const int i = int(navButtons_.indexOf(qobject_cast<IconButton*>(watched)));
        const auto* key = static_cast<QKeyEvent*>(event);
        if (i >= 0 && key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // Moves the focus only; the view changes when the button is clicked. Up on the first
            // entry gives -1 and moves nothing, yet the key is still consumed, so the button's own
            // arrow handling does not move the focus elsewhere.
            const int to = i + (key->key() == Qt::Key_Up ? -1 : 1);
            if (to >= 0 && to < navButtons_.size())
                navButtons_.at(to)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

IconButton* MainView::navButton(const QString& nav) const {
    const int i = int(navNames.indexOf(nav));
    return i < 0 ? nullptr : navButtons_.at(i);
}

QWidget* MainView::page(const QString& nav) const {
    const int i = int(navNames.indexOf(nav));
    return i < 0 ? nullptr : pages_->widget(i);
}

// Null for text that is not a number and for one out of range, such as "x", "-1" or "4" with four
// groups. Callers use that null as their validity test.
QWidget* MainView::groupPage(const QString& category) const {
    bool ok = false;
    const int i = category.toInt(&ok);
    return ok && i >= 0 && i < groups_->count() ? groups_->widget(i) : nullptr;
}

void MainView::selectNav(const QString& nav) {
    if (!showNav(nav))
        return;
    // Choosing a view reloads what it shows; "alarm" reloads nothing.
    if (nav != QLatin1String("alarm") && parts_.pageSelected)
        parts_.pageSelected(nav, page(nav));
}

// Checks the name before changing anything, so an unknown one leaves view, buttons and storage as
// they were.
bool MainView::showNav(const QString& nav) {
    const int i = int(navNames.indexOf(nav));
    if (i < 0)
        return false;
    currNav_ = nav;
    pages_->setCurrentIndex(i);
    // Sets every button, the clicked one included: a checkable button toggles itself on a click,
    // so clicking the current entry would otherwise leave it unchecked.
    for (int k = 0; k < navButtons_.size(); ++k)
        navButtons_.at(k)->setChecked(k == i);
    layer_.storage().set(QStringLiteral("currNavTab"), nav);
    return true;
}

void MainView::selectGroup(const QString& category) {
    QWidget* list = groupPage(category);
    if (!list)
        return;
    currMainTab_ = category;
    groups_->setCurrentWidget(list);
    const int index = category.toInt();
    // selectGroup() is also the handler of the strip's currentChanged, so the tab is set only when
    // it differs. That keeps the two from setting each other in turn.
    if (groupTabs_->currentIndex() != index)
        groupTabs_->setCurrentIndex(index);
    layer_.storage().set(QStringLiteral("currMainTab"), category);
}

void MainView::refreshCurrentGroup() {
    QWidget* list = groupPage(currMainTab_);
    if (list && parts_.refreshGroup)
        parts_.refreshGroup(list);
}

void MainView::showLoginPanel() {
    qInfo().noquote() << "[index] showLoginPanel called, has loginRef:" << (openLogin_ ? "true" : "false");
    // Empty when no login panel function was supplied or when it answered an empty one. Calling an
    // empty std::function would throw.
    if (!openLogin_) {
        qWarning().noquote() << "[index] login panel does not exist";
        return;
    }
    openLogin_();
}

} // namespace brimbell
