// SPDX-License-Identifier: MIT
#include "ui/shell/settings_drawer.h"

#include "ui/core/event_bus.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"
#include "ui/kit/number_box.h"
#include "ui/kit/retranslate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

namespace brimbell {

namespace {
// Shows the user's settings as a form in a drawer and keeps it in step with the settings store.
// Data runs both ways: a control writes its value to the store, and a change in the store sets the
// controls again through syncFromStore(). The shared flag syncing_ breaks that loop by muting the
// handlers while the controls are being set. The title carries the signed-in account, read from
// local storage, and is rebuilt together with the other texts by retranslate().
constexpr int labelWidth = 100;
}

// The order matters: the handlers need the widgets from buildForm(), and followStore() comes last
// because its first sync sets those widgets and its retranslation fills the labels.
SettingsDrawer::SettingsDrawer(QWidget* host, UiLayer& layer)
    : Drawer(host, layer.catalogue()), layer_(layer) {
    setObjectName(QStringLiteral("settingDrawer"));
    setWidthRatio(0.9);
    bodyLayout()->addWidget(buildForm());
    bodyLayout()->addStretch();
    connectControls();
    followStore();
}

// One labelled row per setting; the labels are translated by retranslate().
QWidget* SettingsDrawer::buildForm() {
    auto* form = new QWidget;
    auto* grid = new QFormLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);
    grid->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // A translated label stays empty here and is kept with its key in labels_, where retranslate()
    // fills it. An untranslated one gets its text now and is never touched again.
    auto addRow = [&](const QString& key, QWidget* field, bool translated = true) {
        auto* label = new QLabel;
        label->setFixedWidth(labelWidth);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (translated)
            labels_.append({label, key});
        else
            label->setText(key);
        grid->addRow(label, field);
    };

    runWithSystem_ = new QCheckBox;
    runWithSystem_->setObjectName(QStringLiteral("runWithSystem"));
    addRow(QStringLiteral("开机后"), runWithSystem_);

    miniWithRun_ = new QCheckBox(QStringLiteral("最小化")); // shown as is in both languages
    miniWithRun_->setObjectName(QStringLiteral("miniWithRun"));
    addRow(QStringLiteral("启动后"), miniWithRun_);

    turnonAfterEdit_ = new QCheckBox;
    turnonAfterEdit_->setObjectName(QStringLiteral("turnonAfterEdit"));
    addRow(QStringLiteral("修改后"), turnonAfterEdit_);

    auto* delayRow = new QWidget;
    auto* delayLayout = new QHBoxLayout(delayRow);
    delayLayout->setContentsMargins(0, 0, 0, 0);
    // Any whole number of minutes the settings file can hold, so the box
    // always shows the value the scheduler uses.
    delayMindMin_ = new NumberBox(1, std::numeric_limits<qint32>::max(), 140);
    delayMindMin_->setObjectName(QStringLiteral("delayMindMin"));
    minutesSuffix_ = new QLabel;
    delayLayout->addWidget(delayMindMin_);
    delayLayout->addWidget(minutesSuffix_);
    delayLayout->addStretch();
    addRow(QStringLiteral("稍后"), delayRow);

    auto* langRow = new QWidget;
    auto* langLayout = new QHBoxLayout(langRow);
    langLayout->setContentsMargins(0, 0, 0, 0);
    simplified_ = new QRadioButton(QStringLiteral("大陆简体"));  // shown as is
    traditional_ = new QRadioButton(QStringLiteral("台灣正體")); // shown as is
    simplified_->setObjectName(QStringLiteral("langZhCN"));
    traditional_->setObjectName(QStringLiteral("langZhTW"));
    // A button group is exclusive by default, so checking one language unchecks the other.
    // syncFromStore() relies on this and only ever checks.
    auto* langGroup = new QButtonGroup(langRow);
    langGroup->addButton(simplified_);
    langGroup->addButton(traditional_);
    langLayout->addWidget(simplified_);
    langLayout->addWidget(traditional_);
    langLayout->addStretch();
    addRow(QStringLiteral("语言"), langRow);

    switchAccount_ = new QPushButton;
    switchAccount_->setObjectName(QStringLiteral("switchAccount"));
    switchAccount_->setCursor(Qt::PointingHandCursor);
    auto* accountRow = new QWidget;
    auto* accountLayout = new QHBoxLayout(accountRow);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    accountLayout->addWidget(switchAccount_);
    accountLayout->addStretch();
    addRow(QStringLiteral("我想"), accountRow, false); // shown as is
    return form;
}

// Each control writes the store at once; none writes while the drawer
// follows the store (syncing_).
void SettingsDrawer::connectControls() {
    // toggled also fires when code calls setChecked(), so the early return is what keeps a sync
    // from storing the value again and calling the host. A real click does both.
    connect(runWithSystem_, &QCheckBox::toggled, this, [this](bool on) {
        if (syncing_)
            return;
        layer_.settings().set(QStringLiteral("runWithSystem"), on);
        layer_.host().invoke(QStringLiteral("set_run_with_system"),
                             QJsonObject{{QStringLiteral("enabled"), on}});
    });
    connect(miniWithRun_, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_)
            layer_.settings().set(QStringLiteral("miniWithRun"), on);
    });
    connect(turnonAfterEdit_, &QCheckBox::toggled, this, [this](bool on) {
        if (!syncing_)
            layer_.settings().set(QStringLiteral("turnonAfterEdit"), on);
    });
    // The box only ever holds a whole number of at least 1, so every value
    // it stores is one the settings file can keep.
    connect(delayMindMin_, &QSpinBox::valueChanged, this, [this](int minutes) {
        if (!syncing_)
            layer_.settings().set(QStringLiteral("delayMindMin"), qMax(1, minutes));
    });
    // One switch fires toggled twice, with false for the old button and true for the new one.
    // Testing "on" makes the language be set once.
    connect(simplified_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !syncing_)
            setLanguage(QStringLiteral("zh-CN"));
    });
    connect(traditional_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !syncing_)
            setLanguage(QStringLiteral("zh-TW"));
    });
    // The drawer has no link to the login panel; MainView listens for this event and opens it.
    connect(switchAccount_, &QPushButton::clicked, this, [this] { layer_.bus().emit(Event_showLoginPanel); });
}

// The drawer shows what the store and the signed-in account hold, and follows them.
void SettingsDrawer::followStore() {
    SettingsStore& store = layer_.settings();
    // Any key triggers a full sync, including changes made by this form. Entering 7 minutes stores
    // 7, and a sync that follows sets 7 again, which changes nothing and emits no signal.
    connect(&store, &SettingsStore::valueChanged, this, [this] { syncFromStore(); });
    layer_.bus().on(Event_updateAccount, [self = QPointer<SettingsDrawer>(this)](const QJsonValue&) {
        // The drawer may be gone when the event arrives; the QPointer is then null.
        if (self)
            self->refreshAccount();
    });

    // The account can also change without a login: the token store puts
    // back the account its token belongs to.
    connect(&layer_.storage(), &LocalStorage::changed, this, [this](const QString& key) {
        // The signal covers other keys too, and only the account shows in this drawer.
        if (key == QLatin1String("loginAccount"))
            refreshAccount();
    });

    // Read before the first retranslate(), which puts the account in the title.
    account_ = layer_.storage().value(QStringLiteral("loginAccount"));
    syncFromStore();
    retranslateWith(layer_.catalogue(), this, [this] { retranslate(); });
}

void SettingsDrawer::showDrawer() {
    // Brings the title and labels up to date before the drawer appears.
    retranslate();
    openDrawer();
}

// Reads storage again instead of using the event's payload, so both callers end with the same
// stored account.
void SettingsDrawer::refreshAccount() {
    account_ = layer_.storage().value(QStringLiteral("loginAccount"));
    retranslate();
}

void SettingsDrawer::setLanguage(const QString& code) {
    // The UI layer switches the catalogue the moment the store's lang changes.
    layer_.settings().set(QStringLiteral("lang"), code);
    // The store is written first, then the host is told the new code, such as "zh-TW".
    layer_.host().emitEvent(QStringLiteral("tray-language-changed"), code);
}

void SettingsDrawer::syncFromStore() {
    const SettingsStore& store = layer_.settings();
    // setChecked() and setValue() emit their signals before they return, so the flag must span all
    // of them. An early return in between would leave it set, and the controls would stop saving.
    syncing_ = true;
    runWithSystem_->setChecked(store.runWithSystem());
    miniWithRun_->setChecked(store.miniWithRun());
    turnonAfterEdit_->setChecked(store.turnonAfterEdit());
    const int minutes = store.delayMindMin();
    // Zero or less is shown as 5. This is for display only: with syncing_ set, a stored 0 is not
    // overwritten by the 5.
    delayMindMin_->setValue(minutes > 0 ? minutes : 5);
    // Any language other than zh-TW selects the simplified button.
    if (store.lang() == QLatin1String("zh-TW"))
        traditional_->setChecked(true);
    else
        simplified_->setChecked(true);
    syncing_ = false;
}

void SettingsDrawer::retranslate() {
    MessageCatalogue& c = layer_.catalogue();
    // An empty account means nobody is signed in, and the title then shows the translated "未登录"
    // between its brackets.
    const QString who = account_.isEmpty() ? c.t(QStringLiteral("未登录")) : account_;
    setTitle(c.t(QStringLiteral("设置")) + QStringLiteral("（") + who + QStringLiteral("）"));
    for (const auto& [label, key] : labels_)
        label->setText(c.t(key));
    // miniWithRun_ and the two language buttons are left out because their texts are fixed.
    runWithSystem_->setText(c.t(QStringLiteral("自启动")));
    turnonAfterEdit_->setText(c.t(QStringLiteral("闹钟状态立即变更为开启")));
    minutesSuffix_->setText(c.t(QStringLiteral("分钟提醒")));
    // The row's label is a separate QLabel with no buddy, and the field beside it is a container,
    // so the box needs a spoken name of its own.
    delayMindMin_->setAccessibleName(c.t(QStringLiteral("稍后提醒")));
    delayMindMin_->setAccessibleDescription(c.t(QStringLiteral("分钟")));
    switchAccount_->setText(c.t(QStringLiteral("切换账号")));
}

} // namespace brimbell
