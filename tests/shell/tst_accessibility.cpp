// SPDX-License-Identifier: MIT
// The whole main window as the program composes it, driven by the keyboard
// alone and read as a screen reader reads it: every focusable control has a
// name, the window's shortcuts, Esc and Enter in drawers and dialogs, the
// arrows in the group lists, and the Tab order of the add drawer.
#include "host/commands/course_template_files.h"
#include "host/commands/settings_files.h"
#include "host/commands/system_actions.h"
#include "host/host_bridge.h"
#include "host/host_commands.h"
#include "host/platform/autostart.h"
#include "host/platform/command_runner.h"
#include "host/platform/url_opener.h"
#include "host/shell/host_app.h"
#include "host/shell/window_shell.h"
#include "tests/support/http_peer.h"
#include "ui/alarms/views/alarm_list_item.h"
#include "ui/alarms/views/alarm_popup_view.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/popup_window_manager.h"
#include "ui/core/start_params.h"
#include "ui/course/views/course_alarm_drawer.h"
#include "ui/course/views/course_alarm_editor.h"
#include "ui/course/views/course_page.h"
#include "ui/editing/editor_kinds.h"
#include "ui/editing/views/add_drawer.h"
#include "ui/editing/views/alarm_editor.h"
#include "ui/editing/views/calendar_add_form.h"
#include "ui/editing/views/calendar_day_view.h"
#include "ui/editing/views/calendar_page.h"
#include "ui/editing/views/digit_input_time.h"
#include "ui/editing/views/tab_view.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/switch.h"
#include "ui/kit/tab_strip.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/service/views/login_panel.h"
#include "ui/shell/app_composer.h"
#include "ui/shell/main_view.h"
#include "ui/shell/settings_drawer.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace brimbell;

namespace {

// Drives a complete main window in this process with key and mouse events, then checks focus,
// accessible names and the requests that reach a scripted service. Nearly every test builds a
// fresh Program and must call start() first, because that fills view and waits for the three rows.
// From there the test opens a drawer, dialog or page and polls until it is open. The helpers walk
// the widgets, the accessibility tree or the Tab order and describe what they find, so that a
// failure names the control. Waits of the Program helpers are bounded by this many milliseconds.
constexpr int waitMs = 10000;

// Accepts enable and disable but changes nothing, so a test run leaves the machine's real
// autostart entry alone. It keeps no state either: isEnabled() is false even after enable() has
// reported success.
class KeptAutostart final : public Autostart {
public:
    bool enable(const QString&, const QStringList&, QString*) override { return true; }
    bool disable(QString*) override { return true; }
    bool isEnabled() const override { return false; }
};
// Refuses every start, so no process is launched from a test. The error text is written only when
// the caller passed somewhere to put it.
class NoCommands final : public CommandRunner {
public:
    bool start(const QString&, QString* error) override {
        if (error)
            *error = QStringLiteral("not in tests");
        return false;
    }
};
// Reports each open as failed and starts no browser.
class NoBrowser final : public UrlOpener {
public:
    bool open(const QUrl&) override { return false; }
};

// Wraps a payload in the envelope of a successful service reply: retcode 0, an empty msg and the
// payload under data.
QByteArray answer(const QJsonValue& data) {
    return QJsonDocument(QJsonObject{{QStringLiteral("retcode"), 0},
                                     {QStringLiteral("msg"), QStringLiteral("")},
                                     {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// Builds one alarm record in the form the service returns. The content field is itself a JSON
// document kept as a string, so it is serialised before it goes into the outer object. Each record
// has on_state 1, which is why the rows start switched on.
QJsonObject dayAlarm(const QString& id, const QString& name, const QString& time, int order) {
    const QJsonObject content{{QStringLiteral("type"), QStringLiteral("day")},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("time"), QJsonArray{time}}};
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("category"), QStringLiteral("0")},
                       {QStringLiteral("on_state"), 1},
                       {QStringLiteral("display_order"), order},
                       {QStringLiteral("content"),
                        QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
}

// The program in this process as the host composes it, on real host
// commands over files in a temporary folder, against a scripted service
// that knows three alarms in every group.
struct Program {
    QTemporaryDir dir;
    HttpPeer service;
    KeptAutostart autostart;
    NoCommands commands;
    NoBrowser browser;
    std::unique_ptr<SettingsFiles> settings;
    std::unique_ptr<CourseTemplateFiles> templates;
    std::unique_ptr<SystemActions> system;
    HostBridge bridge;
    std::unique_ptr<AppComposer> composer;
    std::unique_ptr<WindowShell> shell; // windows go before what they use
    HostWindow* main = nullptr;
    MainView* view = nullptr;
    int hidden = 0;

    // The order of the steps matters: the service address is in the environment before the
    // composer exists, the commands are on the bridge before a window is filled from it, and the
    // token and the content factory are set before the main window is made.
    Program() {
        const QJsonArray alarms{
            dayAlarm(QStringLiteral("a1"), QStringLiteral("早起"), QStringLiteral("07:30"), 1),
            dayAlarm(QStringLiteral("a2"), QStringLiteral("午休"), QStringLiteral("12:30"), 2),
            dayAlarm(QStringLiteral("a3"), QStringLiteral("晚读"), QStringLiteral("21:00"), 3)};
        // This one answer serves every alarm query whatever its parameters, so each group shows
        // the same three rows.
        HttpPeer::Answer list{
            200, answer(QJsonObject{{QStringLiteral("rows"), alarms}}), {}, false, "application/json"};
        service.route("/api/alarm/query", list);
        // The variable belongs to the whole process and is not put back, so each new Program
        // overwrites the address left by the one before.
        qputenv("BRIMBELL_SERVICE_URL", service.url().toString().toUtf8());

        const QString appDir = dir.filePath(QStringLiteral("com.brimbell.app"));
        QDir().mkpath(appDir);
        // The lambda holds its own copy of the path, because it is still called after the local
        // appDir is gone.
        const auto appDirFn = [appDir] { return appDir; };
        settings = std::make_unique<SettingsFiles>(appDirFn);
        templates = std::make_unique<CourseTemplateFiles>(appDirFn);
        system = std::make_unique<SystemActions>(commands, autostart, browser,
                                                 [] { return QStringLiteral("/usr/bin/brimbell"); });
        shell = std::make_unique<WindowShell>();
        // Callbacks the tests have no use for are left empty. The second one counts its calls in
        // hidden, and the one that takes done answers at once with no value, so nothing waits for
        // a user.
        HostCommands::install(
            bridge,
            HostCommands::Context{
                [](const QString&) {}, [this] { ++hidden; }, *settings, *system, *templates,
                [](const QString&, std::function<void(std::optional<QString>)> done) { done(std::nullopt); },
                appDirFn, [] {}, [](int) {}});
        composer = std::make_unique<AppComposer>(appDir);
        // Signed in already: the login panel does not open by itself.
        composer->storage().set(QStringLiteral("x-user-token"), QStringLiteral("token-for-tests"));
        composer->storage().set(QStringLiteral("loginAccount"), QStringLiteral("keys@mail.example"));
        // The lambda reaches composer, bridge and shell through this, so a Program has to stay
        // where it was built for as long as its windows exist.
        shell->setContentFactory([this](HostWindow& w) { composer->buildWindow(w, bridge, *shell); });
        main = shell->createWindow(HostApp::mainWindowDefinition());
    }

    // The windows held by shell go first, then the composer that filled them. The declarations
    // already give this order; writing it out keeps it true if a member is moved.
    ~Program() {
        shell.reset();
        composer.reset();
    }

    // Shown, active and with its lists filled.
    bool start() {
        if (!main)
            return false;
        main->show();
        main->activateWindow();
        // QApplication::focusWidget() and the shortcuts depend on an active window. Without this
        // check the keyboard tests would fail later, at a place that does not show the cause.
        if (!QTest::qWaitForWindowActive(main)) {
            qWarning() << "the main window did not become active";
            return false;
        }
        // The predicate assigns view as it polls, so view stays null until a MainView has appeared
        // in the window.
        if (!QTest::qWaitFor([this] { return (view = main->findChild<MainView*>()) != nullptr; }, waitMs))
            return false;
        view->refreshCurrentGroup();
        // list() is asked again on each poll, as the page may not be there at first. The 3 is the
        // number of alarms in the constructor: whoever adds one there must change it here, and
        // also the row indexes that the arrow tests use.
        if (QTest::qWaitFor([this] { return list() && list()->count() == 3; }, waitMs))
            return true;
        // A count of -1 means that there was no list at all, while 0 means a list that stayed
        // empty. The number of requests tells whether the service was asked.
        qWarning() << "the list holds" << (list() ? list()->count() : -1) << "after"
                   << service.requests().size() << "requests";
        return false;
    }

    // Null before start() has found the view, and also when the page of that category is not a
    // TabView.
    TabView* list(const QString& category = QStringLiteral("0")) const {
        return view ? qobject_cast<TabView*>(view->groupPage(category)) : nullptr;
    }
    // The drawers, dialogs and panels open in the main window, bottom first.
    QList<Overlay*> openOverlays() const {
        // The order is that of the object tree. Qt moves a raised widget to the end of its
        // parent's children, so among siblings the topmost overlay comes last.
        QList<Overlay*> out;
        for (Overlay* o : main->findChildren<Overlay*>())
            if (o->isOpen())
                out.append(o);
        return out;
    }
    // Polls for up to waitMs, so an overlay that is still closing does not count against the test.
    // False means that at least one stayed open.
    bool noOverlayOpen() const {
        return QTest::qWaitFor([this] { return openOverlays().isEmpty(); }, waitMs);
    }
};

// Joins the last four steps of the parent chain, taking the object name where there is one and the
// class name otherwise. For a chain of six, qMax(0, 6 - 4) starts at index 2; for a chain of two
// the result would be -2, and qMax keeps it at 0. The widget must not be null.
QString describe(QWidget* w) {
    QStringList chain;
    for (QWidget* p = w; p; p = p->parentWidget())
        chain.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                                : p->objectName());
    return QStringLiteral("%1 <%2>").arg(chain.mid(qMax(0, chain.size() - 4)).join(QStringLiteral(" > ")),
                                         QString::fromLatin1(w->metaObject()->className()));
}

// Every control the keyboard can reach on screen whose name a screen reader
// would not find.
QStringList unnamedControls(QWidget* root) {
    QStringList out;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // findChildren() leaves out root itself, which may take the focus as well.
    all.prepend(root);
    for (QWidget* w : std::as_const(all)) {
        // A widget that hands its focus on is never where the focus rests.
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisible() || !w->isEnabled() || w->focusProxy())
            continue;
        // A widget without an accessibility interface counts as unnamed, and so does one whose
        // name is only spaces.
        const auto named = [](QWidget* x) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(x);
            return iface && !iface->text(QAccessible::Name).trimmed().isEmpty();
        };
        // The text box of a composite control may be told by the control.
        QWidget* parent = w->parentWidget();
        // The parent's name is accepted only when the parent passes its own focus on to this
        // widget, since then both stand for the same control. The name of an ordinary container
        // does not excuse an unnamed child.
        const bool toldByParent = parent && parent->focusProxy() == w && named(parent);
        if (!named(w) && !toldByParent)
            out.append(describe(w));
    }
    return out;
}

// Every button a screen reader would find under root, by walking the
// accessibility tree as it does (focusable or not), that has no name.
QStringList unnamedButtons(QAccessibleInterface* node) {
    QStringList out;
    // An invisible node ends the walk for its whole subtree, so buttons on hidden pages are not
    // reported. The null test also covers children for which the tree returns no interface.
    if (!node || node->state().invisible)
        return out;
    const QAccessible::Role role = node->role();
    const bool button = role == QAccessible::Button || role == QAccessible::PushButton ||
                        role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown;
    if (button && node->text(QAccessible::Name).trimmed().isEmpty()) {
        // An accessible node need not have a widget behind it. The cast then gives null, and the
        // entry still goes into the list so that the test fails.
        QWidget* w = qobject_cast<QWidget*>(node->object());
        out.append(w ? describe(w) : QStringLiteral("<no widget>"));
    }
    // The children of a button are visited as well, so a nameless button nested in another control
    // is found.
    for (int i = 0; i < node->childCount(); ++i)
        out.append(unnamedButtons(node->child(i)));
    return out;
}

// Covers each visible top-level window, so an alarm popup is checked together with the main
// window. Two controls with the same description are printed once, which cannot turn a failing
// list into an empty one.
QStringList unnamedInAllWindows() {
    QStringList out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            out.append(unnamedControls(top));
    out.removeDuplicates();
    return out;
}

// Tab from the focus on, collecting what the focus visits, until it comes
// back to where it began (at most limit steps).
QList<QWidget*> tabWalk(QWidget* start, int limit = 60) {
    // The start widget has to take the focus itself. If it handed the focus on to a proxy, the
    // walk would never meet it again and would run to the limit.
    QList<QWidget*> seen;
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < limit; ++i) {
        QWidget* f = QApplication::focusWidget();
        // At i = 0 the focus is on start, which has to be collected; from i = 1 on, meeting start
        // again closes the circle. If the focus gets caught in a smaller circle, the limit ends
        // the walk and the list holds repeats, which the caller can detect.
        if (!f || (i > 0 && f == start))
            break;
        seen.append(f);
        QTest::keyClick(f, Qt::Key_Tab);
    }
    return seen;
}

} // namespace

// Qt Test runs initTestCase() first and then the tests in the order of their declaration. A test
// with a matching _data slot runs once per row and builds a new Program each time, so rows do not
// share windows or alarms. What does carry over is set for the whole process: the theme, the
// accessibility switch and the environment.
class TestAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
    void addDrawerHasNoUnnamedButton_data();
    void addDrawerHasNoUnnamedButton();
    void namesFollowTheLanguage();
    void pomodoroClockAndButtonAreTold();
    void shortcutsOfTheMainWindow_data();
    void shortcutsOfTheMainWindow();
    void shortcutsWaitWhileADrawerIsOpen();
    void escapeClosesTheTopOverlayOnly();
    void enterSavesTheAddDrawer_data();
    void enterSavesTheAddDrawer();
    void enterInTheTimeBoxDoesNotSave();
    void enterAnswersDialogs_data();
    void enterAnswersDialogs();
    void arrowsMoveInTheGroupList_data();
    void arrowsMoveInTheGroupList();
    void spaceAndEnterActOnTheCurrentRow();
    void arrowsMoveBetweenGroupTabs();
    void tabOrderOfTheAddDrawerFollowsReading();
    void courseAlarmRowShowsItsControlsToTheKeyboard();
    void focusIsVisible();
};

// Both settings belong to the application and not to a window, so once is enough for all the
// tests.
void TestAccessibility::initTestCase() {
    Theme::apply(*qApp);
    // Qt answers accessibility questions only once a client is there.
    QAccessible::setActive(true);
}

// Each value is a key into the if chain of the test. A key without a branch there would quietly
// check the bare main window, as "main" does on purpose, so a new row needs its own branch.
void TestAccessibility::everyFocusableControlHasAName_data() {
    QTest::addColumn<QString>("place");
    QTest::newRow("main window") << QStringLiteral("main");
    // One row per editor kind, taken from the list itself, so a new kind is tested without a
    // change here.
    for (const QString& kind : EditorKinds::names())
        QTest::newRow(qPrintable(QStringLiteral("add drawer, ") + kind)) << QStringLiteral("add:") + kind;
    QTest::newRow("edit drawer") << QStringLiteral("edit");
    QTest::newRow("delete confirmation") << QStringLiteral("delete");
    QTest::newRow("settings drawer") << QStringLiteral("settings");
    QTest::newRow("login panel") << QStringLiteral("login");
    QTest::newRow("today's drawer") << QStringLiteral("today");
    QTest::newRow("contact dialog") << QStringLiteral("contact");
    QTest::newRow("calendar page") << QStringLiteral("calendar");
    QTest::newRow("calendar day drawer") << QStringLiteral("calendar-day");
    QTest::newRow("calendar add form") << QStringLiteral("calendar-add");
    QTest::newRow("course page") << QStringLiteral("course");
    QTest::newRow("course alarm drawer") << QStringLiteral("course-alarms");
    QTest::newRow("course alarm editor") << QStringLiteral("course-add");
    QTest::newRow("pomodoro page") << QStringLiteral("pomodoro");
    QTest::newRow("alarm popup") << QStringLiteral("popup");
}

// Brings the window into the state that place names, waits until everything open has settled, and
// only then looks for unnamed controls. The scan skips hidden widgets, so a branch that did not
// wait for its drawer could pass without having looked at it.
void TestAccessibility::everyFocusableControlHasAName() {
    QFETCH(QString, place);
    Program p;
    QVERIFY(p.start());
    TabView* list = p.list();
    if (place.startsWith(QStringLiteral("add:"))) {
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        QTRY_VERIFY(list->addDrawer() && list->addDrawer()->isOpen());
        // The prefix "add:" is four characters long, so mid(4) leaves the kind, and its position
        // in names() is used as the tab index. The QCOMPARE below confirms that the drawer really
        // changed to that tab.
        const int tab = int(EditorKinds::names().indexOf(place.mid(4)));
        list->addDrawer()->tabs()->setCurrentIndex(tab);
        QTRY_VERIFY(list->addDrawer()->editor() && list->addDrawer()->editor()->isVisible());
        QCOMPARE(list->addDrawer()->currentTab(), tab);
    } else if (place == QStringLiteral("edit")) {
        QTest::mouseClick(list->item(0)->editButton(), Qt::LeftButton);
        QTRY_VERIFY(list->addDrawer() && list->addDrawer()->isOpen() && list->addDrawer()->editor());
    } else if (place == QStringLiteral("delete")) {
        list->item(0)->openDeleteConfirm();
        QTRY_VERIFY(list->item(0)->deleteDialog());
    } else if (place == QStringLiteral("settings")) {
        QTest::mouseClick(p.view->titleBar()->settingsButton(), Qt::LeftButton);
        QTRY_VERIFY(p.view->settingsDrawer()->isOpen());
    } else if (place == QStringLiteral("login")) {
        auto* panel = p.main->findChild<LoginPanel*>();
        QVERIFY(panel);
        panel->showPanel();
        QTRY_VERIFY(panel->isOpen());
    } else if (place == QStringLiteral("today")) {
        QTest::mouseClick(p.view->titleBar()->todayButton(), Qt::LeftButton);
        QTRY_VERIFY(p.main->findChild<TodayDrawer*>() && p.main->findChild<TodayDrawer*>()->isOpen());
    } else if (place == QStringLiteral("contact")) {
        QTest::mouseClick(p.view->titleBar()->contactButton(), Qt::LeftButton);
        QTRY_VERIFY(p.main->findChild<Dialog*>() && p.main->findChild<Dialog*>()->isOpen());
    } else if (place == QStringLiteral("calendar") || place == QStringLiteral("course") ||
               place == QStringLiteral("pomodoro")) {
        QTest::mouseClick(p.view->navButton(place), Qt::LeftButton);
        QTRY_VERIFY(p.view->page(place)->isVisible());
    } else if (place == QStringLiteral("course-alarms") || place == QStringLiteral("course-add")) {
        QTest::mouseClick(p.view->navButton(QStringLiteral("course")), Qt::LeftButton);
        auto* page = qobject_cast<CoursePage*>(p.view->page(QStringLiteral("course")));
        QVERIFY(page);
        // The editor belongs to the alarm drawer, so the drawer is opened and waited for first,
        // and "course-add" then goes one step further than "course-alarms".
        page->alarmDrawer()->showDrawer();
        QTRY_VERIFY(page->alarmDrawer()->isOpen());
        if (place == QStringLiteral("course-add")) {
            page->alarmDrawer()->onAddBtnClicked();
            QTRY_VERIFY(page->alarmDrawer()->editor()->isOpen());
        }
    } else if (place == QStringLiteral("calendar-add")) {
        QTest::mouseClick(p.view->navButton(QStringLiteral("calendar")), Qt::LeftButton);
        auto* page = qobject_cast<CalendarPage*>(p.view->page(QStringLiteral("calendar")));
        QVERIFY(page);
        // The form belongs to the day view, which exists only once a day has been opened; hence
        // the null test inside the wait before openAdd() is called.
        page->openDay(QDate::currentDate());
        QTRY_VERIFY(page->dayView() && page->dayView()->isOpen());
        page->dayView()->openAdd();
        QTRY_VERIFY(page->dayView()->form()->isOpen());
    } else if (place == QStringLiteral("calendar-day")) {
        QTest::mouseClick(p.view->navButton(QStringLiteral("calendar")), Qt::LeftButton);
        auto* page = qobject_cast<CalendarPage*>(p.view->page(QStringLiteral("calendar")));
        QVERIFY(page);
        page->openDay(QDate::currentDate());
        QTRY_VERIFY(page->dayView() && page->dayView()->isOpen());
    } else if (place == QStringLiteral("popup")) {
        const QJsonObject record =
            dayAlarm(QStringLiteral("a9"), QStringLiteral("响铃"), QStringLiteral("08:00"), 1);
        // The popup gets its alarm through the query string. The JSON is percent-encoded by itself
        // before it is joined on, because a & or # inside it would end the data parameter early.
        // fromEncoded() then takes the address as already encoded, so nothing is encoded twice.
        const QString address =
            QStringLiteral("index.html?type=showAlarm&popup_id=t1&data=") +
            percentEncodeComponent(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        HostWindow* popup = p.shell->createWindow(PopupWindowManager::popupDefinition(
            QStringLiteral("alarm_t1"), QUrl::fromEncoded(address.toUtf8())));
        QVERIFY(popup);
        popup->show();
        QTRY_VERIFY(popup->findChild<AlarmPopupView*>() && popup->findChild<AlarmPopupView*>()->isVisible());
    }
    // What opened has slid in.
    QTRY_VERIFY([&p] {
        // For an empty list all_of is true, so places that open no overlay pass this wait at once.
        const QList<Overlay*> open = p.openOverlays();
        return std::all_of(open.begin(), open.end(), [](Overlay* o) { return o->isSettled(); });
    }());
    const QStringList unnamed = unnamedInAllWindows();
    QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("\n  ") + unnamed.join(QStringLiteral("\n  "))));
}

// The clock in each time entry was a button without a name: a screen reader
// announced it, although clicking it did nothing.
void TestAccessibility::addDrawerHasNoUnnamedButton_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : EditorKinds::names())
        QTest::newRow(qPrintable(kind)) << kind;
}

// Walks the accessibility tree instead of the focusable widgets, so a button that refuses the
// focus is found too. The checks on time entries apply only to the kinds whose editor has one.
void TestAccessibility::addDrawerHasNoUnnamedButton() {
    QFETCH(QString, kind);
    Program p;
    QVERIFY(p.start());
    TabView* list = p.list();
    QTest::mouseClick(list->addButton(), Qt::LeftButton);
    QTRY_VERIFY(list->addDrawer() && list->addDrawer()->isOpen());
    AddDrawer* drawer = list->addDrawer();
    drawer->tabs()->setCurrentIndex(int(EditorKinds::names().indexOf(kind)));
    QTRY_VERIFY(drawer->editor() && drawer->editor()->isVisible() && drawer->isSettled());
    // Pictures are taken only when the variable names a folder. The result of save() does not
    // affect the test.
    if (const QString out = qEnvironmentVariable("BRIMBELL_SHOT_DIR"); !out.isEmpty())
        p.main->grab().save(QDir(out).filePath(QStringLiteral("add-drawer-%1.png").arg(kind)));
    const QStringList unnamed = unnamedButtons(QAccessible::queryAccessibleInterface(drawer));
    QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("\n  ") + unnamed.join(QStringLiteral("\n  "))));
    // The time entries are still there, and the clock in each stays out of
    // the Tab order.
    const QList<DigitInputTime*> entries = drawer->editor()->findChildren<DigitInputTime*>();
    for (DigitInputTime* entry : entries) {
        // Within a time entry the text box is the one visible child that may take the focus. Any
        // other child has to refuse it or be hidden.
        for (QWidget* inner : entry->findChildren<QWidget*>())
            QVERIFY2(inner == entry->lineEdit() || inner->focusPolicy() == Qt::NoFocus || !inner->isVisible(),
                     qPrintable(describe(inner)));
    }
    // A click on the clock goes on to the box, which opens its keypad.
    if (!entries.isEmpty()) {
        DigitInputTime* entry = entries.first();
        auto* clock = entry->findChild<QWidget*>(QStringLiteral("digitInputTimeClock"));
        QVERIFY(clock && clock->isVisible());
        // The click goes to the native window at the clock's position, so Qt itself decides which
        // widget lies under the pointer. Sent straight to the clock, it would skip that decision.
        // The point is mapped to the main window because the window handle expects its
        // coordinates.
        const QPoint at = clock->mapTo(p.main, clock->rect().center());
        QTest::mouseClick(p.main->windowHandle(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(entry->isPopoverOpen());
    }
}

// Reads the names in simplified Chinese, presses the button for traditional Chinese and reads the
// same widgets again. The settings pointer is kept across the change, so the names must be updated
// in place, and as the comparisons do not wait, this must be done before click() returns.
void TestAccessibility::namesFollowTheLanguage() {
    Program p;
    QVERIFY(p.start());
    IconButton* settings = p.view->titleBar()->settingsButton();
    QCOMPARE(settings->accessibleName(), QStringLiteral("设置"));
    QCOMPARE(p.view->refreshButton()->accessibleName(), QStringLiteral("刷新"));
    QCOMPARE(p.view->refreshButton()->accessibleDescription(), QStringLiteral("快捷键：F5"));
    QCOMPARE(p.list()->addButton()->accessibleName(), QStringLiteral("添加闹钟"));
    // A row's name is made of the alarm's name and its time: the first record, 早起 at 07:30, gives
    // "早起，07:30".
    QCOMPARE(p.list()->item(0)->accessibleName(), QStringLiteral("早起，07:30"));
    p.view->settingsDrawer()->showDrawer();
    QTRY_VERIFY(p.view->settingsDrawer()->isOpen());
    auto* traditional = p.view->settingsDrawer()->findChild<QAbstractButton*>(QStringLiteral("langZhTW"));
    QVERIFY(traditional);
    traditional->click();
    QCOMPARE(settings->accessibleName(), QStringLiteral("設定"));
    QCOMPARE(p.view->refreshButton()->accessibleName(), QStringLiteral("重新整理"));
    QCOMPARE(p.view->refreshButton()->accessibleDescription(), QStringLiteral("快速鍵：F5"));
    QCOMPARE(p.list()->addButton()->accessibleName(), QStringLiteral("添加鬧鐘"));
    QCOMPARE(p.list()->item(0)->onSwitch()->accessibleName(), QStringLiteral("開啟鬧鐘"));
}

// The pomodoro's clock and round button are drawn and take no focus, so the
// walk over focusable controls does not see them; a screen reader does.
void TestAccessibility::pomodoroClockAndButtonAreTold() {
    Program p;
    QVERIFY(p.start());
    QTest::mouseClick(p.view->navButton(QStringLiteral("pomodoro")), Qt::LeftButton);
    QWidget* page = p.view->page(QStringLiteral("pomodoro"));
    QTRY_VERIFY(page->isVisible());
    auto* clock = page->findChild<QWidget*>(QStringLiteral("pomodoroClock"));
    auto* button = page->findChild<QWidget*>(QStringLiteral("pomodoroMainButton"));
    QVERIFY(clock && button);
    const auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    // The clock shows 25:00 because nothing has started it. That text is the same in both
    // languages, so only the button is read again after the change.
    QCOMPARE(name(clock), QStringLiteral("25:00"));
    QCOMPARE(name(button), QStringLiteral("开始"));
    p.view->settingsDrawer()->showDrawer();
    QTRY_VERIFY(p.view->settingsDrawer()->isOpen());
    auto* traditional = p.view->settingsDrawer()->findChild<QAbstractButton*>(QStringLiteral("langZhTW"));
    QVERIFY(traditional);
    traditional->click();
    QCOMPARE(name(button), QStringLiteral("開始"));
}

// The nav column is the page shown when the key is pressed, and opens selects the branch that
// checks the result. The rows that begin on another page show that the shortcut is not tied to the
// alarm page.
void TestAccessibility::shortcutsOfTheMainWindow_data() {
    QTest::addColumn<QString>("nav");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("opens");
    QTest::newRow("Ctrl+N") << QStringLiteral("alarm") << QKeySequence(Qt::CTRL | Qt::Key_N)
                            << QStringLiteral("add");
    QTest::newRow("Ctrl+N from the calendar")
        << QStringLiteral("calendar") << QKeySequence(Qt::CTRL | Qt::Key_N) << QStringLiteral("add");
    QTest::newRow("F5") << QStringLiteral("alarm") << QKeySequence(Qt::Key_F5) << QStringLiteral("refresh");
    QTest::newRow("Ctrl+R") << QStringLiteral("alarm") << QKeySequence(Qt::CTRL | Qt::Key_R)
                            << QStringLiteral("refresh");
    QTest::newRow("Ctrl+,") << QStringLiteral("alarm") << QKeySequence(Qt::CTRL | Qt::Key_Comma)
                            << QStringLiteral("settings");
    QTest::newRow("Ctrl+, from the pomodoro")
        << QStringLiteral("pomodoro") << QKeySequence(Qt::CTRL | Qt::Key_Comma) << QStringLiteral("settings");
}

void TestAccessibility::shortcutsOfTheMainWindow() {
    QFETCH(QString, nav);
    QFETCH(QKeySequence, key);
    QFETCH(QString, opens);
    Program p;
    QVERIFY(p.start());
    p.view->selectNav(nav);
    // Counted after the page has been selected, so that requests recorded up to here are not taken
    // for the refresh.
    const int queriesBefore = int(p.service.requests().size());
    QTest::keySequence(p.main, key);
    if (opens == QStringLiteral("add")) {
        // Ctrl+N has to lead back to the alarm page, which matters for the row that starts on the
        // calendar.
        QCOMPARE(p.view->currentNav(), QStringLiteral("alarm"));
        QTRY_VERIFY(p.list()->addDrawer() && p.list()->addDrawer()->isOpen());
        // No alarmInfo() means that the drawer adds a new alarm; when it edits a row, it holds
        // that row's record.
        QVERIFY(!p.list()->addDrawer()->alarmInfo());
    } else if (opens == QStringLiteral("settings")) {
        QTRY_VERIFY(p.view->settingsDrawer()->isOpen());
    } else {
        QTRY_VERIFY(p.service.requests().size() > queriesBefore);
        // Only the path is compared, so the part after the question mark is cut off first.
        QCOMPARE(p.service.requests().constLast().target.split('?').value(0), QByteArray("/api/alarm/query"));
    }
}

void TestAccessibility::shortcutsWaitWhileADrawerIsOpen() {
    Program p;
    QVERIFY(p.start());
    p.view->settingsDrawer()->showDrawer();
    QTRY_VERIFY(p.view->settingsDrawer()->isOpen());
    QTest::keySequence(p.main, QKeySequence(Qt::CTRL | Qt::Key_N));
    // The add drawer may not have been created yet, so a null pointer counts as closed. The next
    // comparison is stricter: the settings drawer must be the only overlay open.
    QVERIFY(!p.list()->addDrawer() || !p.list()->addDrawer()->isOpen());
    QCOMPARE(p.openOverlays(), QList<Overlay*>{p.view->settingsDrawer()});
}

void TestAccessibility::escapeClosesTheTopOverlayOnly() {
    Program p;
    QVERIFY(p.start());
    SettingsDrawer* settings = p.view->settingsDrawer();
    QTest::keySequence(p.main, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QTRY_VERIFY(settings->isOpen());
    // Today's drawer over the settings drawer.
    p.view->titleBar()->todayButton()->click();
    // The pointer is fetched once, so the drawer must exist when click() returns; only its opening
    // is waited for.
    auto* panel = p.main->findChild<TodayDrawer*>();
    QTRY_VERIFY(panel && panel->isOpen());
    // Opening has to take the focus into the new drawer. Otherwise the Escape below would go to
    // the drawer underneath.
    QVERIFY(panel->isAncestorOf(QApplication::focusWidget()));

    // The key goes to whatever holds the focus, as it would from a real keyboard, and not to a
    // drawer picked by the test.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!panel->isOpen());
    QVERIFY(settings->isOpen()); // the one below stays
    // The focus has to come back to the settings drawer, since the second Escape is again sent to
    // the focused widget.
    QVERIFY(settings->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!settings->isOpen());
    QVERIFY(p.noOverlayOpen());
}

void TestAccessibility::enterSavesTheAddDrawer_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("name box") << QStringLiteral("name");
    // The test turns "other" into the drawer's panel, so this row presses Enter with the focus on
    // the panel itself.
    QTest::newRow("ring picker") << QStringLiteral("other");
    QTest::newRow("save button") << QStringLiteral("save");
}

void TestAccessibility::enterSavesTheAddDrawer() {
    QFETCH(QString, from);
    Program p;
    QVERIFY(p.start());
    QTest::keySequence(p.main, QKeySequence(Qt::CTRL | Qt::Key_N));
    QTRY_VERIFY(p.list()->addDrawer() && p.list()->addDrawer()->isOpen());
    AddDrawer* drawer = p.list()->addDrawer();
    // The name has the focus at once: type and press Enter.
    QTRY_COMPARE(QApplication::focusWidget(), drawer->editor()->nameEdit());
    // The name is typed for every row, so the three cases differ only in where the focus is when
    // Enter is pressed.
    QTest::keyClicks(drawer->editor()->nameEdit(), QStringLiteral("Read"));
    QWidget* focus = drawer->editor()->nameEdit();
    if (from == QStringLiteral("save")) {
        focus = drawer->editor()->saveButton();
    } else if (from == QStringLiteral("other")) {
        // A control that has no use for Enter itself: the focus on the panel.
        focus = drawer->panel();
    }
    focus->setFocus(Qt::TabFocusReason);
    // Set before Enter is pressed, so that the add request gets a successful answer that carries
    // the id of the new row.
    p.service.setDefault(
        {200,
         answer(QJsonObject{{QStringLiteral("rows"),
                             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("new")}}}}}),
         {},
         false,
         "application/json"});
    const int before = int(p.service.requests().size());
    QTest::keyClick(focus, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!drawer->isOpen(), waitMs);
    // Each matching request adds 1, and those recorded before Enter are skipped. Two saves would
    // give 2 and fail, while other requests, such as a new query for the list, do not count.
    int adds = 0;
    for (qsizetype i = before; i < p.service.requests().size(); ++i)
        adds += p.service.requests().at(i).target.startsWith("/api/alarm/add");
    QCOMPARE(adds, 1); // once, not by the box and again by the drawer
}

void TestAccessibility::enterInTheTimeBoxDoesNotSave() {
    Program p;
    QVERIFY(p.start());
    QTest::keySequence(p.main, QKeySequence(Qt::CTRL | Qt::Key_N));
    QTRY_VERIFY(p.list()->addDrawer() && p.list()->addDrawer()->isOpen());
    AddDrawer* drawer = p.list()->addDrawer();
    QTRY_VERIFY(drawer->editor());
    auto* box = drawer->editor()->findChild<QLineEdit*>(QStringLiteral("digitInputTimeEdit"));
    QVERIFY(box);
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Return);
    // Lets the events already queued run, so that a close put off to the event loop would have
    // happened before the drawer is checked.
    QTest::qWait(0);
    QVERIFY(drawer->isOpen());
}

void TestAccessibility::enterAnswersDialogs_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("closesOnEnter");
    QTest::newRow("contact information") << QStringLiteral("contact") << true;
    // Deleting is never the default: Enter on the panel does nothing.
    QTest::newRow("delete confirmation") << QStringLiteral("delete") << false;
}

// Both dialogs get Enter on their panel, and the table says whether that may close them. The
// contact dialog is opened by keyboard through its focused button, the confirmation directly
// through its row.
void TestAccessibility::enterAnswersDialogs() {
    QFETCH(QString, dialog);
    QFETCH(bool, closesOnEnter);
    Program p;
    QVERIFY(p.start());
    Dialog* d = nullptr;
    if (dialog == QStringLiteral("contact")) {
        IconButton* contact = p.view->titleBar()->contactButton();
        contact->setFocus(Qt::TabFocusReason);
        QTest::keyClick(contact, Qt::Key_Space);
        // The search is repeated on each poll because the dialog may not exist at first, and d
        // keeps the last result for the checks below.
        QTRY_VERIFY((d = p.main->findChild<Dialog*>()) && d->isOpen());
    } else {
        p.list()->item(0)->openDeleteConfirm();
        QTRY_VERIFY((d = p.list()->item(0)->deleteDialog()));
    }
    const int before = int(p.service.requests().size());
    // Enter has to meet the panel and not a button, because a focused button could answer the key
    // itself and hide what the dialog does.
    QTRY_VERIFY(QApplication::focusWidget() == d->panel());
    QTest::keyClick(d->panel(), Qt::Key_Return);
    QCOMPARE(!d->isOpen(), closesOnEnter);
    QCOMPARE(p.service.requests().size(), before); // nothing was deleted
    // The confirmation that ignored Enter must still give way to Escape.
    if (!closesOnEnter) {
        QTest::keyClick(d->panel(), Qt::Key_Escape);
        QVERIFY(!d->isOpen());
    }
}

// The start and expected columns are row indexes from 0 to 2, for the three alarms. The two
// "stays" rows press against an end of the list, where the focus must neither wrap round nor
// leave.
void TestAccessibility::arrowsMoveInTheGroupList_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("down") << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("up") << 2 << int(Qt::Key_Up) << 1;
    QTest::newRow("up at the top stays") << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("down at the end stays") << 2 << int(Qt::Key_Down) << 2;
    QTest::newRow("end") << 0 << int(Qt::Key_End) << 2;
    QTest::newRow("home") << 2 << int(Qt::Key_Home) << 0;
}

void TestAccessibility::arrowsMoveInTheGroupList() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    Program p;
    QVERIFY(p.start());
    AlarmListItem* item = p.list()->item(start);
    item->setFocus(Qt::TabFocusReason);
    // Makes sure that the row itself took the focus, so that a failure after the key press is
    // about the arrow and not about the starting point.
    QCOMPARE(QApplication::focusWidget(), item);
    QTest::keyClick(item, Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), p.list()->item(expected));
}

void TestAccessibility::spaceAndEnterActOnTheCurrentRow() {
    Program p;
    QVERIFY(p.start());
    AlarmListItem* item = p.list()->item(1);
    item->setFocus(Qt::TabFocusReason);
    // Space switches the row off (through the service).
    p.service.setDefault({200, answer(QJsonObject()), {}, false, "application/json"});
    const int before = int(p.service.requests().size());
    // The row is checked because dayAlarm() gives on_state 1; without this, the later check for an
    // unchecked switch could pass for nothing.
    QVERIFY(item->onSwitch()->isChecked());
    QTest::keyClick(item, Qt::Key_Space);
    QTRY_VERIFY(p.service.requests().size() > before);
    // The old count is also the index of the first new request: with 5 recorded before, the one
    // that Space caused is at index 5.
    QCOMPARE(p.service.requests().at(before).target.split('?').value(0), QByteArray("/api/alarm/update"));
    // The switch may change only after the service has replied, so its state is polled.
    QTRY_VERIFY(!item->onSwitch()->isChecked());
    // Enter opens the row in the edit drawer.
    QTest::keyClick(item, Qt::Key_Return);
    QTRY_VERIFY(p.list()->addDrawer() && p.list()->addDrawer()->isOpen());
    QVERIFY(p.list()->addDrawer()->alarmInfo());
    // Row 1 was built from the second record, so the drawer must hold a2. Another id would mean
    // that Enter had opened a different row.
    QCOMPARE(p.list()->addDrawer()->alarmInfo()->value(QStringLiteral("id")).toString(),
             QStringLiteral("a2"));
}

void TestAccessibility::arrowsMoveBetweenGroupTabs() {
    Program p;
    QVERIFY(p.start());
    QTabBar* bar = p.view->groupTabs()->tabBar();
    bar->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar, Qt::Key_Right);
    // Moving between the tabs also selects the group, with no further key and no wait.
    QCOMPARE(p.view->currentGroup(), QStringLiteral("1"));
    QTest::keyClick(bar, Qt::Key_Left);
    QCOMPARE(p.view->currentGroup(), QStringLiteral("0"));
    // The sidebar: Tab reaches its entries, Space chooses one.
    IconButton* calendar = p.view->navButton(QStringLiteral("calendar"));
    calendar->setFocus(Qt::TabFocusReason);
    QTest::keyClick(calendar, Qt::Key_Space);
    QCOMPARE(p.view->currentNav(), QStringLiteral("calendar"));
    // From here only the focus is checked: Down goes from the calendar entry to the course entry,
    // and Up returns to it.
    QTest::keyClick(calendar, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), p.view->navButton(QStringLiteral("course")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), calendar);
}

void TestAccessibility::tabOrderOfTheAddDrawerFollowsReading() {
    Program p;
    QVERIFY(p.start());
    QTest::keySequence(p.main, QKeySequence(Qt::CTRL | Qt::Key_N));
    QTRY_VERIFY(p.list()->addDrawer() && p.list()->addDrawer()->isOpen());
    AddDrawer* drawer = p.list()->addDrawer();
    QTRY_VERIFY(drawer->isSettled() && drawer->editor());
    const QList<QWidget*> walk = tabWalk(drawer->editor()->nameEdit());
    // A walk of three stops or fewer would mean that the focus left the form almost at once, and
    // the order check below would then show very little.
    QVERIFY(walk.size() > 3);
    // Only controls of the drawer, each once.
    QStringList visits;
    for (QWidget* w : walk) {
        QVERIFY2(drawer->isAncestorOf(w), qPrintable(describe(w)));
        visits.append(describe(w));
    }
    // A widget met twice makes the set smaller than the list: ten stops on nine widgets compare 9
    // with 10 and fail.
    QCOMPARE(QSet<QWidget*>(walk.begin(), walk.end()).size(), walk.size());
    // Reading order: down the form, and left to right within a row.
    for (qsizetype i = 1; i < walk.size(); ++i) {
        const QPoint a = walk[i - 1]->mapTo(drawer, QPoint(0, 0));
        const QPoint b = walk[i]->mapTo(drawer, QPoint(0, 0));
        // Top edges less than 12 pixels apart count as one row. From y = 100 to y = 108 the step
        // passes because it goes down; from y = 100 to y = 92 the widgets share a row, so the
        // second must lie further to the right; from y = 100 to y = 60 neither rule helps.
        const bool sameRow = qAbs(a.y() - b.y()) < 12;
        // Two kinds of stop are exempt from the order: the last one of the walk, and any widget
        // above the name box, which the walk can meet once it wraps round to the top of the
        // drawer.
        QVERIFY2(b.y() > a.y() || (sameRow && b.x() > a.x()) || i == walk.size() - 1 ||
                     walk[i]->mapTo(drawer, QPoint(0, 0)).y() < walk.first()->mapTo(drawer, QPoint(0, 0)).y(),
                 qPrintable(QStringLiteral("%1 after %2:\n  ").arg(i).arg(i - 1) +
                            visits.join(QStringLiteral("\n  "))));
    }
    // The order check would also pass if the save button were never visited, so that is tested
    // separately.
    QCOMPARE(walk.contains(drawer->editor()->saveButton()), true);
}

void TestAccessibility::courseAlarmRowShowsItsControlsToTheKeyboard() {
    // Its switch and buttons showed only under the pointer, so Tab never
    // reached them.
    MessageCatalogue catalogue;
    // Declared after the catalogue, so the window and the row it comes to own through the layout
    // are destroyed while the catalogue still exists.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    CourseAlarmItem item;
    item.id = QStringLiteral("c1");
    item.onState = 1;
    item.name = QStringLiteral("第一节");
    item.courseText = QStringLiteral("周一 第1节");
    auto* row = new CourseAlarmRow(item, catalogue);
    // Gives the focus a place outside the row, both at the start and at the end of the test.
    auto* elsewhere = new QLineEdit;
    column->addWidget(row);
    column->addWidget(elsewhere);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The row must begin without the focus, or the check for hidden controls would say nothing.
    elsewhere->setFocus(Qt::OtherFocusReason);
    QVERIFY(!row->controlsShown());
    QCOMPARE(row->accessibleName(), item.name);
    row->setFocus(Qt::TabFocusReason);
    QVERIFY(row->controlsShown());
    // The controls have to be able to take the focus as soon as they are shown, since Tab is
    // pressed with no wait in between. The order is switch, edit, delete.
    QTest::keyClick(row, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), row->onSwitch());
    QTest::keyClick(row->onSwitch(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), row->editButton());
    // The focus is now on a child and no longer on the row. If the row hid its controls at that
    // point, the focused button would vanish and Tab could not go on.
    QVERIFY(row->controlsShown());
    QTest::keyClick(row->editButton(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), row->deleteButton());
    elsewhere->setFocus(Qt::TabFocusReason);
    QVERIFY(!row->controlsShown());
}

void TestAccessibility::focusIsVisible() {
    Program p;
    QVERIFY(p.start());
    const QString out = qEnvironmentVariable("BRIMBELL_SHOT_DIR");
    // Tab once from the first row, then Down to the second.
    p.list()->item(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(p.list()->item(0), Qt::Key_Tab);
    // Qt sets this attribute on a window when the user changes the focus with the keyboard, so it
    // shows that the Tab press above counted as keyboard use.
    QVERIFY(p.main->testAttribute(Qt::WA_KeyboardFocusChange));
    AlarmListItem* item = p.list()->item(1);
    item->setFocus(Qt::TabFocusReason);
    // Taken while the second row has the focus. The other picture follows once the focus is on the
    // settings button, so each shows one focused control.
    const QImage listShot = p.main->grab().toImage();
    IconButton* settings = p.view->titleBar()->settingsButton();
    settings->setFocus(Qt::TabFocusReason);
    const QImage barShot = p.main->grab().toImage();
    if (!out.isEmpty()) {
        listShot.save(QDir(out).filePath(QStringLiteral("focus-list-item.png")));
        barShot.save(QDir(out).filePath(QStringLiteral("focus-title-button.png")));
    }
    // The ring is drawn in the accent colour round the focused control.
    const auto hasAccent = [](const QImage& shot, QWidget* w, QWidget* top) {
        // The picture is in device pixels and the widget's geometry is not. At a ratio of 2, a
        // widget at (10, 20) of size 30 by 30 is looked for at (20, 40) with size 60 by 60.
        const QRect r(w->mapTo(top, QPoint(0, 0)) * shot.devicePixelRatio(),
                      w->size() * shot.devicePixelRatio());
        // Looks along the two top and two bottom pixel lines of the widget, and one match is
        // enough. The hue must be less than 12 away from the accent, and the saturation above 80
        // leaves out grey and pale pixels, whose hue says little.
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y : {r.top(), r.top() + 1, r.bottom() - 1, r.bottom()})
                if (qAbs(QColor(shot.pixel(x, y)).hue() - Theme::accent.hue()) < 12 &&
                    QColor(shot.pixel(x, y)).saturation() > 80)
                    return true;
        return false;
    };
    QVERIFY(hasAccent(listShot, item, p.main));
    QVERIFY(hasAccent(barShot, settings, p.main));
    // The counter-check: the settings button had no focus in the first picture and must show no
    // accent there. So the accent found in the second picture comes from the focus and not from
    // the button's own drawing.
    QVERIFY(!hasAccent(listShot, settings, p.main));
}

// Supplies a main() with a QApplication, which widgets need. The include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
