// SPDX-License-Identifier: MIT
#include "ui/shell/app_composer.h"

#include "host/host_bridge.h"
#include "host/shell/window_shell.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_popup_opener.h"
#include "ui/alarms/alarm_record.h"
#include "ui/alarms/alarm_runner.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/holiday_store.h"
#include "ui/alarms/missed_alarms.h"
#include "ui/alarms/script_approvals.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/sound_warmer.h"
#include "ui/alarms/views/alarm_popup_view.h"
#include "ui/alarms/views/missed_popup_view.h"
#include "ui/alarms/views/script_approval_dialog.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/popup_window_manager.h"
#include "ui/core/sleep_watcher.h"
#include "ui/core/ui_layer.h"
#include "ui/core/views/root_view.h"
#include "ui/core/views/shell_window_ops.h"
#include "ui/core/views/view_registry.h"
#include "ui/core/wall_clock_timer.h"
#include "ui/course/course_bell_rule.h"
#include "ui/course/views/course_page.h"
#include "ui/editing/views/calendar_page.h"
#include "ui/editing/views/editor_context.h"
#include "ui/editing/views/tab_view.h"
#include "ui/kit/dialog.h"
#include "ui/kit/theme.h"
#include "ui/kit/toaster.h"
#include "ui/pomodoro/pomodoro_mgr.h"
#include "ui/pomodoro/pomodoro_popup_opener.h"
#include "ui/pomodoro/pomodoro_service_records.h"
#include "ui/pomodoro/views/pomodoro_page.h"
#include "ui/pomodoro/views/pomodoro_popup_view.h"
#include "ui/service/records_client.h"
#include "ui/service/service_client.h"
#include "ui/service/token_store.h"
#include "ui/service/views/ads_strip.h"
#include "ui/service/views/login_panel.h"
#include "ui/service/views/toaster_notifier.h"
#include "ui/shell/main_view.h"
#include "ui/shell/update_prompt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QVBoxLayout>
#include <memory>

namespace brimbell {

namespace {

// Long enough after start for the first frame and the first answers.
constexpr qint64 soundWarmDelayMs = 3000;

// The runner's way to the popup window manager.
class PopupOpener final : public AlarmPopupOpener {
public:
    explicit PopupOpener(PopupWindowManager& popups) : popups_(popups) {}
    Result showAlarmWindow(const QJsonObject& record) override {
        Result result;
        result.popupId = popups_.showAlarmWindow(record);
        if (result.popupId.isEmpty())
            result.error = QStringLiteral("popup window could not be made");
        return result;
    }

private:
    PopupWindowManager& popups_;
};

// The pomodoro timer's way to the popup window manager.
class PomodoroPopups final : public PomodoroPopupOpener {
public:
    explicit PomodoroPopups(PopupWindowManager& popups) : popups_(popups) {}
    Result showPomodoroWindow(const QJsonObject& data) override {
        Result result;
        result.popupId = popups_.showPomodoroWindow(data);
        if (result.popupId.isEmpty())
            result.error = QStringLiteral("popup window could not be made");
        return result;
    }
    void destroyPopupWindow(const QString& popupId) override {
        popups_.destroyPopupWindow(popupId, QStringLiteral("pomodoro"));
    }

private:
    PopupWindowManager& popups_;
};

// The pomodoro timer with its record on the service and its popups.
struct PomodoroContext {
    std::unique_ptr<RecordsClient> client;
    std::unique_ptr<PomodoroServiceRecords> records;
    std::unique_ptr<PomodoroPopups> popups;
    std::unique_ptr<PomodoroMgr> mgr;
};

// The main window's long-lived logic, composed above the features.
struct MainContext {
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<ServiceClient> service;
    std::unique_ptr<LocalAlarmCache> cache;
    std::unique_ptr<ScriptApprovals> approvals;
    std::unique_ptr<AlarmRunner> runner;
    std::unique_ptr<AlarmScheduler> scheduler;
    std::unique_ptr<HolidayStore> holidays;
    std::unique_ptr<PopupWindowManager> popups;
    std::unique_ptr<PopupOpener> opener;
    std::unique_ptr<WallClockTimer> wallClock;
    std::unique_ptr<SleepWatcher> sleep;
    std::unique_ptr<MissedAlarms> missed;
    ScriptApprovalDialog* approvalDialog = nullptr;
    QPointer<TodayDrawer> today;
    std::unique_ptr<CourseBellRule> courseRule;
    // Last: it uses the service client and the popup window manager.
    std::unique_ptr<PomodoroContext> pomodoro;
};

// Everything one window's UI layer holds; owned by the window's root view.
// Members go in reverse order, so the main context (which uses the layer's
// bus, store and host client) goes before the layer.
struct WindowObjects : QObject {
    std::unique_ptr<UiLayer> layer;
    std::unique_ptr<SoundCatalogue> sounds;
    std::unique_ptr<Toaster> toaster;
    std::unique_ptr<ToasterNotifier> notifier;
    std::unique_ptr<MainContext> main;
};

// What the view factories of one window reach; the main context only in the
// main window.
struct WindowTools {
    MainContext* main = nullptr;
    Notifier* notifier = nullptr;
    Toaster* toaster = nullptr;
    SoundCatalogue* sounds = nullptr;
};

// The main view's pages besides the alarm groups ("calendar", "course",
// "pomodoro"), by sidebar name. A feature page comes in as one entry.
struct PageEntry {
    std::function<QWidget*(QWidget* parent)> make;
    // The sidebar selected the page: reload what it shows.
    std::function<void(QWidget* page)> selected;
};
using PageTable = QHash<QString, PageEntry>;

std::unique_ptr<PomodoroContext> makePomodoro(MainContext& main, LocalStorage& storage, Clock& clock,
                                              UiLayer& layer) {
    auto pomodoro = std::make_unique<PomodoroContext>();
    pomodoro->client = std::make_unique<RecordsClient>(*main.service);
    pomodoro->records = std::make_unique<PomodoroServiceRecords>(*pomodoro->client);
    pomodoro->popups = std::make_unique<PomodoroPopups>(*main.popups);
    pomodoro->mgr = std::make_unique<PomodoroMgr>(clock, storage, layer.bus(), layer.host(),
                                                  *pomodoro->records, *pomodoro->popups);
    return pomodoro;
}

// Course bells ring by the stored section list.
void addCourseRule(MainContext& main, LocalStorage& storage) {
    main.courseRule = std::make_unique<CourseBellRule>(storage);
    CourseBellRule* rule = main.courseRule.get();
    main.scheduler->setCourseRule(
        [rule](const QDateTime& now, const QJsonObject& record) { return rule->course(now, record); });
}

// What did not ring while nothing tested its minute, and the platform's
// notices of clock changes and sleep that find such gaps at once.
void addMissedAlarms(MainContext& main, LocalStorage& storage, Clock& clock, UiLayer& layer) {
    // The platform's timer waits for moments of the system's clock: with
    // any other clock (a test's) the scheduler counts on the clock's timers.
    if (dynamic_cast<SystemClock*>(&clock)) {
        main.wallClock = createPlatformWallClockTimer();
        main.scheduler->setWallClockTimer(main.wallClock.get());
    }
    main.missed = std::make_unique<MissedAlarms>(clock, storage, *main.cache, *main.scheduler, layer.bus(),
                                                 *main.service);
    MissedAlarms* missed = main.missed.get();
    PopupWindowManager* popups = main.popups.get();
    main.scheduler->setPassObserver([missed](const QDateTime& now) { missed->onPass(now); });
    missed->setPopup(
        [popups](const QJsonObject& data) { return popups->showMissedWindow(data); },
        [popups](const QString& id) { popups->destroyPopupWindow(id, QStringLiteral("missed")); });
    QObject::connect(popups, &PopupWindowManager::popupRemoved, missed, &MissedAlarms::popupClosed);
    main.sleep = createPlatformSleepWatcher();
    if (main.sleep) {
        AlarmScheduler* scheduler = main.scheduler.get();
        QObject::connect(main.sleep.get(), &SleepWatcher::aboutToSleep, missed, &MissedAlarms::saveNow);
        QObject::connect(main.sleep.get(), &SleepWatcher::resumed, scheduler, &AlarmScheduler::wakeNow);
    }
}

// The official working days: built in, then the cached and the fresh
// answers of the service (asked at start and after each sign-in).
void addHolidays(MainContext& main, LocalStorage& storage, Clock& clock, UiLayer& layer) {
    main.holidays = std::make_unique<HolidayStore>(storage, *main.service, clock);
    main.holidays->load();
    main.holidays->followAccount(layer.bus());
    main.scheduler->setHolidayTable(&main.holidays->table());
    main.holidays->refresh();
}

std::unique_ptr<MainContext> makeMainContext(LocalStorage& storage, Clock& clock, UiLayer& layer,
                                             Notifier& notifier, WindowShell& shell) {
    auto main = std::make_unique<MainContext>();
    main->tokens = std::make_unique<TokenStore>(storage, clock);
    main->tokens->load();
    main->service = std::make_unique<ServiceClient>(
        ServiceClient::resolveBaseUrl(QCoreApplication::arguments()), layer, *main->tokens, notifier);
    main->cache = std::make_unique<LocalAlarmCache>(storage, layer.bus());
    main->cache->init();
    main->approvals = std::make_unique<ScriptApprovals>(storage);
    main->runner = std::make_unique<AlarmRunner>(clock, layer.host(), *main->approvals);
    main->scheduler = std::make_unique<AlarmScheduler>(clock, *main->cache, layer.bus(), *main->service,
                                                       layer.settings(), *main->runner);
    addHolidays(*main, storage, clock, layer);
    main->popups = std::make_unique<PopupWindowManager>(std::make_unique<ShellWindowOps>(shell), layer.host(),
                                                        layer.bus(), clock);
    main->opener = std::make_unique<PopupOpener>(*main->popups);
    main->runner->setPopupOpener(main->opener.get());
    addCourseRule(*main, storage);
    addMissedAlarms(*main, storage, clock, layer);
    main->pomodoro = makePomodoro(*main, storage, clock, layer);
    return main;
}

void addServiceOverlays(MainViewParts& parts, ServiceClient& service, UiLayer& l, Notifier* notifier) {
    parts.adsStrip = [&service, &l](QWidget* p) -> QWidget* {
        return new AdsStrip(service, l.host(), l.clock(), p);
    };
    parts.loginPanel = [&service, &l, notifier](QWidget* host) -> std::function<void()> {
        auto* panel =
            new LoginPanel(host, service, l.storage(), l.bus(), l.catalogue(), l.clock(), *notifier);
        return [panel = QPointer<LoginPanel>(panel)] {
            if (panel)
                panel->showPanel();
        };
    };
    parts.updatePrompt = [&service, &l](QWidget* host) {
        auto* prompt = new UpdatePrompt(host, service, l.host(), l.catalogue(), host);
        prompt->check();
    };
}

void addGroupLists(MainViewParts& parts, MainContext* main, UiLayer& l, const EditorContext& editors) {
    parts.groupList = [main, &l, editors](const QString& category, QWidget* p) -> QWidget* {
        auto* list = new TabView(l, *main->service, *main->cache, *main->scheduler, category, p);
        list->setEditorContext(editors);
        return list;
    };
    parts.refreshGroup = [](QWidget* list) {
        if (auto* tab = qobject_cast<TabView*>(list))
            tab->refresh();
    };
    parts.newAlarm = [](QWidget* list) {
        if (auto* tab = qobject_cast<TabView*>(list))
            tab->openEditor(std::nullopt);
    };
}

// Today's drawer lists the rest of today's course bells.
void addCourseTimes(MainContext& main) {
    CourseBellRule* rule = main.courseRule.get();
    if (rule && main.today)
        main.today->setCourseTimes([rule](const QDateTime& now, const QJsonObject& record) {
            return rule->buildCourseTimes(AlarmRecord::content(record), now);
        });
}

void addTodayDrawer(MainViewParts& parts, MainContext* main, UiLayer& l) {
    parts.showToday = [main, &l](QWidget* host) {
        if (!main->today) {
            main->today = new TodayDrawer(host, l, *main->service, *main->cache, *main->scheduler);
            addCourseTimes(*main);
            main->today->setMissedAlarms(main->missed.get());
        }
        main->today->showDrawer();
    };
}

// The pomodoro page: the timer's view; choosing it reloads the record.
PageEntry pomodoroPage(MainContext* main, UiLayer& l, SoundCatalogue& sounds) {
    PomodoroMgr* mgr = main->pomodoro->mgr.get();
    return {
        [mgr, &l, &sounds](QWidget* parent) -> QWidget* { return new PomodoroPage(l, *mgr, sounds, parent); },
        [mgr](QWidget*) { mgr->refresh(); }};
}

// The course timetable page.
PageEntry coursePage(MainContext* main, const EditorContext& editors) {
    PageEntry entry;
    entry.make = [main, editors](QWidget* parent) -> QWidget* {
        return new CoursePage(editors, *main->cache, parent);
    };
    entry.selected = [](QWidget* page) {
        if (auto* course = qobject_cast<CoursePage*>(page))
            course->reloadSectionAlarms();
    };
    return entry;
}

// The calendar: its reminders at every start (whatever view is on show),
// again when the sidebar selects it.
void addCalendarPage(PageTable& pages, MainContext* main, const EditorContext& editors) {
    pages.insert(QStringLiteral("calendar"),
                 PageEntry{[main, editors](QWidget* parent) -> QWidget* {
                               return new CalendarPage(editors, *main->cache, parent);
                           },
                           [](QWidget* page) {
                               if (auto* calendar = qobject_cast<CalendarPage*>(page))
                                   calendar->reloadAlarms();
                           }});
}

// The feature pages: each one is an entry of the table.
PageTable featurePages(MainContext* main, UiLayer& l, const EditorContext& editors) {
    PageTable pages;
    addCalendarPage(pages, main, editors);
    pages.insert(QStringLiteral("pomodoro"), pomodoroPage(main, l, editors.sounds));
    pages.insert(QStringLiteral("course"), coursePage(main, editors));
    return pages;
}

void addPages(MainViewParts& parts, PageTable pages) {
    if (pages.isEmpty())
        return;
    auto table = std::make_shared<const PageTable>(std::move(pages));
    parts.page = [table](const QString& nav, QWidget* parent) -> QWidget* {
        const auto it = table->constFind(nav);
        return it != table->cend() && it->make ? it->make(parent) : nullptr;
    };
    parts.pageSelected = [table](const QString& nav, QWidget* page) {
        const auto it = table->constFind(nav);
        if (it != table->cend() && it->selected && page)
            it->selected(page);
    };
}

MainViewParts mainViewParts(const WindowTools& tools, UiLayer& l) {
    MainViewParts parts;
    MainContext* main = tools.main;
    if (!main)
        return parts;
    addServiceOverlays(parts, *main->service, l, tools.notifier);
    parts.startScheduler = [main] { main->scheduler->init(); };
    const EditorContext editors{
        l, *main->service, *tools.sounds, *main->approvals, *tools.toaster, &main->holidays->table()};
    addGroupLists(parts, main, l, editors);
    addTodayDrawer(parts, main, l);
    addPages(parts, featurePages(main, l, editors));
    return parts;
}

// The runner asks its questions about scripts through the main view.
void attachApprovalDialog(MainContext& main, MainView* view, UiLayer& l) {
    main.approvalDialog = new ScriptApprovalDialog(view, l.catalogue(), view);
    // A question asked while the window sits in the tray must be seen.
    main.approvalDialog->setRevealWindow([&l] { l.host().invoke(QStringLiteral("show_main_window")); });
    main.runner->setApprovalPrompt(main.approvalDialog);
}

void registerViews(ViewRegistry& registry, const WindowTools& tools) {
    registry.registerView(ViewRegistry::indexViewName(), [tools](UiLayer& l, QWidget* parent) -> QWidget* {
        auto* view = new MainView(l, mainViewParts(tools, l), parent);
        if (tools.main)
            attachApprovalDialog(*tools.main, view, l);
        return view;
    });
    SoundCatalogue* sounds = tools.sounds;
    registry.registerView(ViewRegistry::alarmViewName(), [sounds](UiLayer& l, QWidget* parent) -> QWidget* {
        return new AlarmPopupView(l, *sounds, parent);
    });
    registry.registerView(ViewRegistry::missedViewName(), [sounds](UiLayer& l, QWidget* parent) -> QWidget* {
        return new MissedPopupView(l, *sounds, parent);
    });
    registry.registerView(ViewRegistry::pomodoroViewName(),
                          [sounds](UiLayer& l, QWidget* parent) -> QWidget* {
                              return new PomodoroPopupView(l, *sounds, parent);
                          });
}

RootView::Hooks rootHooks(const WindowTools& tools, HostWindow& window, UiLayer& layer) {
    RootView::Hooks hooks;
    SoundCatalogue* sounds = tools.sounds;
    hooks.initSoundCatalogue = [sounds] { sounds->init(); };
    if (MainContext* main = tools.main) {
        hooks.initAlarmWindowManager = [main] { main->popups->initAlarmWindowManager(); };
        hooks.initPomodoro = [main] { main->pomodoro->mgr->init(); };
        hooks.confirm = [&window, &layer](const QString& title, const QString& text,
                                          std::function<void()> onConfirm) -> QWidget* {
            QWidget* host = window.content() ? window.content() : &window;
            return Dialog::confirm(host, layer.catalogue(), title, text, std::move(onConfirm));
        };
    }
    return hooks;
}

} // namespace

AppComposer::AppComposer(const QString& appDir, Clock& clock, QObject* parent)
    : QObject(parent), storage_(std::make_unique<LocalStorage>(appDir)), clock_(clock) {}

AppComposer::AppComposer(const QString& appDir, QObject* parent)
    : QObject(parent), ownedClock_(std::make_unique<SystemClock>()),
      storage_(std::make_unique<LocalStorage>(appDir)), clock_(*ownedClock_) {}

AppComposer::~AppComposer() = default;

void AppComposer::buildWindow(HostWindow& window, HostBridge& bridge, WindowShell& shell) {
    // Like a page that loads after its window was made: the host finishes its
    // start-up steps (and their lines) first, and a window that is gone before
    // its turn comes builds nothing.
    QMetaObject::invokeMethod(
        &window, [this, w = &window, &bridge, &shell] { build(*w, bridge, shell); }, Qt::QueuedConnection);
}

void AppComposer::build(HostWindow& window, HostBridge& bridge, WindowShell& shell) {
    auto* objects = new WindowObjects;
    objects->layer =
        std::make_unique<UiLayer>(bridge, *storage_, clock_, StartParams::fromUrl(window.startAddress()));
    UiLayer& layer = *objects->layer;
    // The CJK face follows the language on show; the font is the program's.
    QObject::connect(&layer.catalogue(), &MessageCatalogue::languageChanged, objects,
                     [](const QString& code) {
                         if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
                             Theme::setLanguage(*app, code);
                     });
    objects->sounds = std::make_unique<SoundCatalogue>();
    objects->toaster = std::make_unique<Toaster>(&window, clock_);
    objects->notifier = std::make_unique<ToasterNotifier>(*objects->toaster);
    if (layer.isMainWindow())
        objects->main = makeMainContext(*storage_, clock_, layer, *objects->notifier, shell);

    const WindowTools tools{objects->main.get(), objects->notifier.get(), objects->toaster.get(),
                            objects->sounds.get()};
    ViewRegistry registry;
    registerViews(registry, tools);

    auto* root = new RootView(layer, registry, rootHooks(tools, window, layer));
    objects->setParent(root);
    window.setContent(root);
    if (layer.isMainWindow()) {
        // Once the window is up and the start is over, so that the first
        // ring finds the sound plugins' registry written and their files
        // read; the pipeline itself is brought up by the child, not here.
        auto* warmer = new SoundWarmer(clock_, root);
        warmer->warmAfter(soundWarmDelayMs);
    }
}

} // namespace brimbell
