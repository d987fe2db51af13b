// SPDX-License-Identifier: MIT
#include "ui/shell/app_composer.h"

#include "host/host_bridge.h"
#include "host/shell/window_shell.h"
#include "ui/alarms/alarm_cache.h"
#include "ui/alarms/alarm_popup_opener.h"
#include "ui/alarms/alarm_runner.h"
#include "ui/alarms/alarm_scheduler.h"
#include "ui/alarms/script_approvals.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/views/alarm_popup_view.h"
#include "ui/alarms/views/script_approval_dialog.h"
#include "ui/alarms/views/today_drawer.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/popup_window_manager.h"
#include "ui/core/ui_layer.h"
#include "ui/core/views/root_view.h"
#include "ui/core/views/shell_window_ops.h"
#include "ui/core/views/view_registry.h"
#include "ui/editing/views/editor_context.h"
#include "ui/editing/views/tab_view.h"
#include "ui/kit/dialog.h"
#include "ui/kit/toaster.h"
#include "ui/service/service_client.h"
#include "ui/service/token_store.h"
#include "ui/service/views/ads_strip.h"
#include "ui/service/views/login_panel.h"
#include "ui/service/views/toaster_notifier.h"
#include "ui/shell/main_view.h"
#include "ui/shell/update_prompt.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace brimbell {

namespace {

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

// The main window's long-lived logic, composed above the features.
struct MainContext {
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<ServiceClient> service;
    std::unique_ptr<LocalAlarmCache> cache;
    std::unique_ptr<ScriptApprovals> approvals;
    std::unique_ptr<AlarmRunner> runner;
    std::unique_ptr<AlarmScheduler> scheduler;
    std::unique_ptr<PopupWindowManager> popups;
    std::unique_ptr<PopupOpener> opener;
    ScriptApprovalDialog* approvalDialog = nullptr;
    QPointer<TodayDrawer> today;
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
    objects->layer = std::make_unique<UiLayer>(bridge, *storage_, clock_, StartParams::fromUrl(window.startAddress()));
    UiLayer& layer = *objects->layer;
    objects->sounds = std::make_unique<SoundCatalogue>();
    objects->toaster = std::make_unique<Toaster>(&window, clock_);
    objects->notifier = std::make_unique<ToasterNotifier>(*objects->toaster);

    MainContext* main = nullptr;
    if (layer.isMainWindow()) {
        objects->main = std::make_unique<MainContext>();
        main = objects->main.get();
        main->tokens = std::make_unique<TokenStore>(*storage_, clock_);
        main->tokens->load();
        main->service = std::make_unique<ServiceClient>(ServiceClient::resolveBaseUrl(QCoreApplication::arguments()),
                                                        layer, *main->tokens, *objects->notifier);
        main->cache = std::make_unique<LocalAlarmCache>(*storage_, layer.bus());
        main->cache->init();
        main->approvals = std::make_unique<ScriptApprovals>(*storage_);
        main->runner = std::make_unique<AlarmRunner>(clock_, layer.host(), *main->approvals);
        main->scheduler = std::make_unique<AlarmScheduler>(clock_, *main->cache, layer.bus(), *main->service,
                                                           layer.settings(), *main->runner);
        main->popups = std::make_unique<PopupWindowManager>(std::make_unique<ShellWindowOps>(shell), layer.host(), layer.bus(), clock_);
        main->opener = std::make_unique<PopupOpener>(*main->popups);
        main->runner->setPopupOpener(main->opener.get());
    }

    ViewRegistry registry;
    Notifier* notifier = objects->notifier.get();
    Toaster* toaster = objects->toaster.get();
    SoundCatalogue* windowSounds = objects->sounds.get();
    registry.registerView(ViewRegistry::indexViewName(), [main, notifier, toaster, windowSounds](UiLayer& l,
                                                                                             QWidget* parent) -> QWidget* {
        MainViewParts parts;
        if (main) {
            ServiceClient& service = *main->service;
            parts.adsStrip = [&service, &l](QWidget* p) -> QWidget* {
                return new AdsStrip(service, l.host(), l.clock(), p);
            };
            parts.loginPanel = [&service, &l, notifier](QWidget* host) -> std::function<void()> {
                auto* panel = new LoginPanel(host, service, l.storage(), l.bus(), l.catalogue(), l.clock(), *notifier);
                return [panel = QPointer<LoginPanel>(panel)] {
                    if (panel)
                        panel->showPanel();
                };
            };
            parts.updatePrompt = [&service, &l](QWidget* host) {
                auto* prompt = new UpdatePrompt(host, service, l.host(), l.catalogue(), host);
                prompt->check();
            };
            parts.startScheduler = [main] { main->scheduler->init(); };
            const EditorContext editors{l, service, *windowSounds, *main->approvals, *toaster};
            parts.groupList = [main, &l, &service, editors](const QString& category, QWidget* p) -> QWidget* {
                auto* list = new TabView(l, service, *main->cache, *main->scheduler, category, p);
                list->setEditorContext(editors);
                return list;
            };
            parts.refreshGroup = [](QWidget* list) {
                if (auto* tab = qobject_cast<TabView*>(list))
                    tab->refresh();
            };
            parts.showToday = [main, &l, &service](QWidget* host) {
                if (!main->today)
                    main->today = new TodayDrawer(host, l, service, *main->cache, *main->scheduler);
                main->today->showDrawer();
            };
        }
        auto* view = new MainView(l, parts, parent);
        if (main) {
            main->approvalDialog = new ScriptApprovalDialog(view, l.catalogue(), view);
            // A question asked while the window sits in the tray must be seen.
            main->approvalDialog->setRevealWindow([&l] { l.host().invoke(QStringLiteral("show_main_window")); });
            main->runner->setApprovalPrompt(main->approvalDialog);
        }
        return view;
    });
    SoundCatalogue& sounds = *objects->sounds;
    registry.registerView(ViewRegistry::alarmViewName(), [&sounds](UiLayer& l, QWidget* parent) -> QWidget* {
        return new AlarmPopupView(l, sounds, parent);
    });
    // The pomodoro popup comes with the pomodoro feature; until then its
    // window shows an empty page.
    registry.registerView(ViewRegistry::pomodoroViewName(),
                          [](UiLayer&, QWidget* parent) -> QWidget* { return new QWidget(parent); });

    RootView::Hooks hooks;
    hooks.initSoundCatalogue = [&sounds] { sounds.init(); };
    if (main) {
        hooks.initAlarmWindowManager = [main] { main->popups->initAlarmWindowManager(); };
        hooks.confirm = [&window, &layer](const QString& title, const QString& text, std::function<void()> onConfirm) {
            QWidget* host = window.content() ? window.content() : &window;
            Dialog::confirm(host, layer.catalogue(), title, text, std::move(onConfirm));
        };
    }

    auto* root = new RootView(layer, registry, hooks);
    objects->setParent(root);
    window.setContent(root);
}

} // namespace brimbell
