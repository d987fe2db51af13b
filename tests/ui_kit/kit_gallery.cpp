// SPDX-License-Identifier: MIT
#include "tests/ui_kit/kit_gallery.h"

#include "host/host_bridge.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/carousel.h"
#include "ui/kit/dialog.h"
#include "ui/kit/drawer.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icons.h"
#include "ui/kit/month_grid.h"
#include "ui/kit/number_box.h"
#include "ui/kit/popover.h"
#include "ui/kit/switch.h"
#include "ui/kit/tab_strip.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/kit/toaster.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace brimbell {

namespace {

// Builds sample windows from the kit's widgets, takes a picture of each and hands it to a sink
// given by the caller. paintKitGallery() runs the scenes one after another; several start from
// mainWindow(), and the settings drawers are filled by settingsForm(). Every picture goes through
// Shots, whose save() waits for overlays before it grabs and whose keep() records a name only when
// the sink took the picture. writeKitGallery() is the same run with a sink that writes PNG files.
// The scenes share one catalogue, so one that changes the language must set it back for the next.
struct Shots {
    // A reference, not a copy: the sink must live longer than this object. It does, because the
    // only Shots is a local of paintKitGallery(), whose caller holds the sink.
    const KitPictureSink& sink;
    QStringList names;

    // Grabs w once it has come to rest. findChildren() looks through the whole tree, so nested
    // overlays are waited for too, each for up to 2 s. Running out of time only logs a warning;
    // the picture is still taken.
    void save(QWidget* w, const QString& name) {
        // Shoot overlays once their opening animation has finished.
        for (Overlay* overlay : w->findChildren<Overlay*>())
            if (!QTest::qWaitFor([overlay] { return overlay->isSettled(); }, 2000))
                qWarning("[kit] overlay still animating");
        // Layout and paint requests may still be queued at this point. They are worked off first,
        // so that the grab shows the final geometry.
        QCoreApplication::processEvents();
        keep(w->grab(), name);
    }
    // Takes a picture that is already grabbed, without the waiting in save(). A refused picture is
    // logged and left out of names, and the run goes on.
    void keep(const QPixmap& picture, const QString& name) {
        if (sink(picture, name))
            names.append(name);
        else
            qWarning().noquote() << "[kit] could not keep" << name;
    }
};

// Returns a shown window that the caller owns. Its contents become its children through the
// layouts and go with it, but catalogue and host are passed on by reference and must outlive it.
std::unique_ptr<QWidget> mainWindow(MessageCatalogue& catalogue, HostClient& host,
                                    QSize size = QSize(560, 360)) {
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TitleBar(catalogue, host));
    auto* tabs = new TabStrip(catalogue);
    // addTab() takes each text as it stands, wide spaces included. The controls sheet uses
    // addTabKey() instead, whose tabs are translated.
    for (const QString& name : {QStringLiteral("　甲　"), QStringLiteral("　乙　"), QStringLiteral("　丙　"),
                                QStringLiteral("　丁　")})
        tabs->addTab(name);
    tabs->setCornerWidget(new IconButton(QStringLiteral("refresh")));
    layout->addWidget(tabs);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 12, 16, 12);
    for (const char* text : {"07:30  起床", "12:00  午饭", "18:30  下班"}) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QString::fromUtf8(text));
        row->addWidget(label, 1);
        auto* sw = new Switch;
        // Gives a mix of positions from the first two characters: 07:30 does not start with 1 and
        // is on, 12:00 starts with 1 but has a 2 next and is on, 18:30 fails both tests and is
        // off.
        sw->setChecked(text[0] != '1' || text[1] == '2');
        row->addWidget(sw);
        pageLayout->addLayout(row);
    }
    pageLayout->addStretch(1);
    layout->addWidget(page, 1);
    window->show();
    // Later steps measure and grab the window, so it has to be on show first. A timeout is only
    // logged, and the window is returned all the same.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("[kit] gallery window not exposed");
    return window;
}

// Returns a form without a parent; the caller must add it to a layout, which takes it over. Texts
// are looked up once while building, so the language has to be set before the call.
QWidget* settingsForm(MessageCatalogue& catalogue) {
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    layout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(14);
    // The fixed width and right alignment make the fields start at the same x in the rows that use
    // this helper.
    auto label = [&](const QString& key) {
        auto* l = new QLabel(catalogue.t(key));
        l->setFixedWidth(100);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto* autostart = new QCheckBox(catalogue.t(QStringLiteral("自启动")));
    autostart->setChecked(true);
    layout->addRow(label(QStringLiteral("开机后")), autostart);
    layout->addRow(label(QStringLiteral("启动后")), new QCheckBox(QStringLiteral("最小化")));
    auto* after = new QCheckBox(catalogue.t(QStringLiteral("闹钟状态立即变更为开启")));
    after->setChecked(true);
    layout->addRow(label(QStringLiteral("修改后")), after);
    auto* minutes = new QWidget;
    auto* minutesRow = new QHBoxLayout(minutes);
    minutesRow->setContentsMargins(0, 0, 0, 0);
    // Accepts 1 to 1440 and is 112 px wide. The stretch at the end of the row keeps the box and
    // its unit together at the left.
    auto* box = new NumberBox(1, 1440, 112);
    box->setValue(5);
    minutesRow->addWidget(box);
    minutesRow->addWidget(new QLabel(catalogue.t(QStringLiteral("分钟提醒"))));
    minutesRow->addStretch(1);
    layout->addRow(label(QStringLiteral("稍后")), minutes);
    auto* lang = new QWidget;
    auto* langRow = new QHBoxLayout(lang);
    langRow->setContentsMargins(0, 0, 0, 0);
    // Radio buttons with the same parent exclude each other, so the container widget also forms
    // the group. The two names are not looked up and read the same in both languages.
    auto* cn = new QRadioButton(QStringLiteral("大陆简体"));
    cn->setChecked(true);
    langRow->addWidget(cn);
    langRow->addWidget(new QRadioButton(QStringLiteral("台灣正體")));
    langRow->addStretch(1);
    layout->addRow(label(QStringLiteral("语言")), lang);
    auto* account = new QPushButton(catalogue.t(QStringLiteral("切换账号")));
    // Qt style sheets do not re-evaluate a property selector when the property changes later, so
    // kitRole is set before the button is first shown.
    account->setProperty("kitRole", QStringLiteral("primary"));
    layout->addRow(new QLabel(QStringLiteral("我想")), account);
    return form;
}

} // namespace

// A directory that cannot be made does not stop the run: each save then fails, the sink returns
// false, and the answer is an empty list with a warning for each picture. Existing files of the
// same name are overwritten.
QStringList writeKitGallery(const QString& dir, MessageCatalogue& catalogue) {
    QDir().mkpath(dir);
    QStringList files;
    // The captures by reference hold because the sink is called only before paintKitGallery()
    // returns. The list of names it answers is dropped, as files holds the full paths, such as
    // dir/window-main.png.
    paintKitGallery(catalogue, [&](const QPixmap& picture, const QString& name) {
        const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!picture.save(file))
            return false;
        files.append(file);
        return true;
    });
    return files;
}

// Each scene has a block of its own, so its window is gone before the next one is built. The sink
// is offered 15 pictures, and popover-screen as a sixteenth when the platform is xcb.
QStringList paintKitGallery(MessageCatalogue& catalogue, const KitPictureSink& sink) {
    Shots shots{sink, {}};
    // Declared ahead of the scenes, and so destroyed after the windows that are built on host and
    // clock.
    HostBridge bridge;
    HostClient host(bridge);
    // Nothing in this function advances the clock, so toasts do not run out and carousels do not
    // move on while a picture is being taken.
    ManualClock clock;

    // The main window's frame: title bar, tab strip with refresh, switches.
    {
        auto window = mainWindow(catalogue, host);
        shots.save(window.get(), QStringLiteral("window-main"));
    }

    // The settings drawer's look, in both languages.
    for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
        // Has to come before the window and the form are built, because texts already looked up
        // for them would stay in the former language.
        catalogue.setLanguage(lang);
        auto window = mainWindow(catalogue, host);
        auto* drawer = new Drawer(window.get(), catalogue);
        // Without an animation the drawer is in place as soon as it opens. The ratio of 0.9 gives
        // a 504 px panel in the 560 px window, which leaves 56 px of the mask in view.
        drawer->setAnimationDuration(0);
        drawer->setWidthRatio(0.9);
        drawer->setTitle(catalogue.t(QStringLiteral("设置")) + QStringLiteral("（") +
                         catalogue.t(QStringLiteral("未登录")) + QStringLiteral("）"));
        drawer->bodyLayout()->addWidget(settingsForm(catalogue));
        drawer->bodyLayout()->addStretch(1);
        drawer->openDrawer();
        shots.save(window.get(), QStringLiteral("drawer-settings-") + lang);
    }
    // The loop ends in zh-TW, while the scenes below are drawn in zh-CN. The catalogue also stays
    // at zh-CN after the return, whatever language the caller had set.
    catalogue.setLanguage(QStringLiteral("zh-CN"));

    // A narrow drawer with a header button and an empty list.
    {
        auto window = mainWindow(catalogue, host);
        auto* drawer = new Drawer(window.get(), catalogue);
        drawer->setAnimationDuration(0);
        // A fixed width instead of a share of the window: 380 of 560 px leaves a strip of 180 px
        // beside the panel.
        drawer->setWidthPx(380);
        drawer->setTitle(QStringLiteral("2026-12-21"));
        drawer->addHeaderWidget(new IconButton(QStringLiteral("plus")));
        auto* empty = new QLabel(catalogue.t(QStringLiteral("这一天没有闹钟")));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: #808695; padding: 40px;"));
        drawer->bodyLayout()->addWidget(empty);
        drawer->bodyLayout()->addStretch(1);
        drawer->openDrawer();
        shots.save(window.get(), QStringLiteral("drawer-narrow"));
    }

    // Dialogs: a delete confirmation, a forced update prompt, the contact lines.
    {
        auto window = mainWindow(catalogue, host);
        auto* dialog = new Dialog(window.get(), catalogue);
        dialog->setAnimationDuration(0);
        dialog->setPanelWidth(320);
        // Only clicks beside the panel are shut out; Esc still cancels. setClosable(false) in the
        // next scene goes further and takes away the close icon, Esc and the mask click together.
        dialog->setMaskClosable(false);
        dialog->setIconName(QStringLiteral("trash"));
        dialog->setTitleKey(QStringLiteral("删除闹钟"));
        dialog->setText(catalogue.t(QStringLiteral("您确定要删除闹钟")) + QStringLiteral("【起床】") +
                        catalogue.t(QStringLiteral("吗")) + QStringLiteral("？ "));
        dialog->setDetailKey(QStringLiteral("删除后不可恢复"));
        dialog->addButton(QStringLiteral("取消"), Dialog::ButtonRole::Secondary);
        dialog->addButton(QStringLiteral("删除"), Dialog::ButtonRole::Primary);
        dialog->openDialog();
        shots.save(window.get(), QStringLiteral("dialog-delete"));
    }
    {
        auto window = mainWindow(catalogue, host);
        auto* dialog = new Dialog(window.get(), catalogue);
        dialog->setAnimationDuration(0);
        dialog->setTitleKey(QStringLiteral("升级"));
        dialog->setText(catalogue.t(QStringLiteral("【Brimbell】有新的版本")) + QStringLiteral("2.3.0"));
        // The last argument keeps the dialog open when the button is pressed. Together with
        // setClosable(false) this leaves the user no way to dismiss it.
        dialog->addButton(QStringLiteral("立即升级"), Dialog::ButtonRole::Primary, false);
        dialog->setClosable(false);
        dialog->openDialog();
        shots.save(window.get(), QStringLiteral("dialog-update-forced"));
    }
    {
        auto window = mainWindow(catalogue, host);
        // The helper opens the dialog itself, so the zero duration is set when the opening has
        // already begun. save() waits for whatever animation is under way.
        Dialog* dialog =
            Dialog::information(window.get(), catalogue, QStringLiteral("联系我"),
                                QStringLiteral("交流群：Brimbell 用户群 20260101\n邮箱：hello@brimbell.app"));
        dialog->setAnimationDuration(0);
        shots.save(window.get(), QStringLiteral("dialog-information"));
        // The confirmation opens over the first dialog, which is closed only afterwards, so the
        // picture shows the confirmation alone. Both dialogs delete themselves after closing; do
        // not use either pointer once closeDialog() was called on it and events have run.
        Dialog* confirm = Dialog::confirm(window.get(), catalogue, QStringLiteral("确认退出"),
                                          QStringLiteral("确定要退出Brimbell吗？"), {});
        dialog->closeDialog();
        shots.save(window.get(), QStringLiteral("dialog-confirm"));
        confirm->closeDialog();
    }

    // Toasts of the three kinds, stacked.
    {
        auto window = mainWindow(catalogue, host);
        // Declared after the window, so it is destroyed first and does not outlast the widget it
        // puts its toasts on.
        Toaster toaster(window.get(), clock);
        toaster.setFadeMs(0);
        toaster.success(catalogue.t(QStringLiteral("获取成功")));
        toaster.warning(catalogue.t(QStringLiteral("请选择【哪天】")));
        toaster.error(catalogue.t(QStringLiteral("网络异常，请重新请求网络!")), Toaster::serviceErrorMs);
        toaster.error(QStringLiteral(
            "第一行第3列应为「周二」，实际为「周三」。这是一条很长的错误信息，用来看换行是否正常显示。"));
        shots.save(window.get(), QStringLiteral("toasts"));
    }

    // Controls sheet: switches in every state, buttons, inputs, number box, icons.
    {
        auto sheet = std::make_unique<QWidget>();
        sheet->resize(560, 330);
        auto* grid = new QGridLayout(sheet.get());
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(14);
        auto* off = new Switch;
        auto* on = new Switch;
        on->setChecked(true);
        auto* waiting = new Switch;
        // The hook drops its Done callback, so no answer ever comes and the click further down
        // leaves this switch pending for the picture.
        waiting->setBeforeChange([](bool, Switch::Done) {});
        auto* disabled = new Switch;
        disabled->setChecked(true);
        disabled->setEnabled(false);
        grid->addWidget(new QLabel(QStringLiteral("Switch")), 0, 0);
        grid->addWidget(off, 0, 1);
        grid->addWidget(on, 0, 2);
        grid->addWidget(waiting, 0, 3);
        grid->addWidget(disabled, 0, 4);
        auto* primary = new QPushButton(catalogue.t(QStringLiteral("确定")));
        primary->setProperty("kitRole", QStringLiteral("primary"));
        auto* secondary = new QPushButton(catalogue.t(QStringLiteral("取消")));
        auto* text = new QPushButton(catalogue.t(QStringLiteral("切换账号")));
        text->setProperty("kitRole", QStringLiteral("text"));
        auto* disabledButton = new QPushButton(catalogue.t(QStringLiteral("删除")));
        disabledButton->setEnabled(false);
        grid->addWidget(new QLabel(QStringLiteral("Buttons")), 1, 0);
        grid->addWidget(primary, 1, 1);
        grid->addWidget(secondary, 1, 2);
        grid->addWidget(text, 1, 3);
        grid->addWidget(disabledButton, 1, 4);
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(catalogue.t(QStringLiteral("请输入闹钟名称")));
        grid->addWidget(new QLabel(QStringLiteral("Inputs")), 2, 0);
        grid->addWidget(edit, 2, 1, 1, 2);
        auto* box = new NumberBox(1, 9999, 112);
        box->setValue(15);
        grid->addWidget(box, 2, 3);
        grid->addWidget(new QLabel(catalogue.t(QStringLiteral("分钟"))), 2, 4);
        auto* checks = new QHBoxLayout;
        auto* c1 = new QCheckBox(catalogue.t(QStringLiteral("整点")));
        c1->setChecked(true);
        checks->addWidget(c1);
        checks->addWidget(new QCheckBox(catalogue.t(QStringLiteral("半点"))));
        // Both radio buttons become children of the sheet itself, so any other one added to this
        // grid would join the same exclusive group.
        auto* r1 = new QRadioButton(catalogue.t(QStringLiteral("无操作")));
        r1->setChecked(true);
        checks->addWidget(r1);
        checks->addWidget(new QRadioButton(catalogue.t(QStringLiteral("关机"))));
        checks->addStretch(1);
        grid->addWidget(new QLabel(QStringLiteral("Choices")), 3, 0);
        grid->addLayout(checks, 3, 1, 1, 4);
        auto* icons = new QHBoxLayout;
        icons->setSpacing(2);
        // Goes through the icon set itself, so a newly added icon shows up here without a change.
        for (const QString& name : Icons::names()) {
            auto* b = new IconButton(name);
            b->setToolTip(name);
            icons->addWidget(b);
        }
        icons->addStretch(1);
        grid->addWidget(new QLabel(QStringLiteral("Icons")), 4, 0);
        grid->addLayout(icons, 4, 1, 1, 4);
        auto* tabs = new TabStrip(catalogue);
        for (const QString& key : {QStringLiteral("每天"), QStringLiteral("每周"), QStringLiteral("每月"),
                                   QStringLiteral("每年"), QStringLiteral("整点"), QStringLiteral("倒数")})
            tabs->addTabKey(key);
        tabs->setCurrentIndex(1);
        grid->addWidget(new QLabel(QStringLiteral("Tabs")), 5, 0);
        grid->addWidget(tabs, 5, 1, 1, 4);
        // The empty row 6 takes the spare height, which keeps the rows above from being pulled
        // apart.
        grid->setRowStretch(6, 1);
        sheet->show();
        if (!QTest::qWaitForWindowExposed(sheet.get()))
            qWarning("[kit] gallery window not exposed");
        QTest::mouseClick(waiting, Qt::LeftButton); // now waiting for its answer
        shots.save(sheet.get(), QStringLiteral("controls"));
    }

    // Carousels: an ads-like strip and a time text with dots.
    {
        auto sheet = std::make_unique<QWidget>();
        sheet->resize(420, 200);
        auto* layout = new QVBoxLayout(sheet.get());
        auto* ads = new Carousel(clock);
        ads->setTransitionMs(0);
        ads->setFixedHeight(110);
        const QStringList colours = {QStringLiteral("#E8F3FE"), QStringLiteral("#FFF3E0"),
                                     QStringLiteral("#E8F8F0")};
        for (int i = 0; i < colours.size(); ++i) {
            auto* slide = new QLabel(QStringLiteral("Page %1").arg(i + 1));
            slide->setAlignment(Qt::AlignCenter);
            slide->setStyleSheet(QStringLiteral("background: %1; font-size: 18px;").arg(colours[i]));
            ads->addSlide(slide);
        }
        // With no transition the jump is complete at once, so the picture shows Page 2 and not two
        // slides in motion.
        ads->setCurrentIndex(1);
        layout->addWidget(ads);
        auto* times = new Carousel(clock);
        times->setTransitionMs(0);
        for (const char* t : {"07:30", "12:00", "18:30", "21:00"}) {
            auto* slide = new QLabel(QString::fromLatin1(t));
            slide->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600;"));
            slide->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            times->addSlide(slide);
        }
        // Read after the slides are in, because the hint allows for their height and the room for
        // the dots.
        times->setFixedSize(100, times->sizeHint().height());
        layout->addWidget(times);
        layout->addStretch(1);
        sheet->show();
        if (!QTest::qWaitForWindowExposed(sheet.get()))
            qWarning("[kit] gallery window not exposed");
        shots.save(sheet.get(), QStringLiteral("carousel"));
    }

    // A pop-over beside a text box, drawn with its anchor for context.
    {
        auto window = std::make_unique<QWidget>();
        window->resize(420, 200);
        window->move(50, 50);
        auto* edit = new QLineEdit(window.get());
        edit->setText(QStringLiteral("08:30"));
        edit->setGeometry(20, 80, 120, 32);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("[kit] gallery window not exposed");
        // Becomes a child of the window but sits on the stack, so it must be declared after the
        // window and be destroyed first. Otherwise the window would delete a stack object.
        Popover popover(window.get());
        auto* content = new QWidget;
        auto* grid = new QGridLayout(content);
        grid->setSpacing(4);
        grid->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 12; ++i) {
            // Gives 00, 02 and so on up to 22 in three rows of four. For i = 4 the text is 08, in
            // row 1 and column 0, and that is the button shown as primary.
            auto* b = new QPushButton(QStringLiteral("%1").arg(i * 2, 2, 10, QLatin1Char('0')));
            b->setFixedSize(40, 28);
            b->setStyleSheet(QStringLiteral("padding: 0px;"));
            if (i == 4)
                b->setProperty("kitRole", QStringLiteral("primary"));
            grid->addWidget(b, i / 4, i % 4);
        }
        popover.setContent(content);
        popover.showBeside(edit);
        // The card is part of the window: one picture shows both.
        shots.keep(window->grab(), QStringLiteral("popover"));
        // On a real display, also what the screen shows (translucent corners
        // depend on the window system, which grab() does not see).
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QCoreApplication::processEvents();
            // Adds a rim of 10 px on each side, so the 420 x 200 window gives a 440 x 220 picture.
            // With the window at 50, 50 the rim starts at 40, 40 and stays on the screen.
            const QRect area = window->geometry().adjusted(-10, -10, 10, 10);
            const QPixmap screen =
                popover.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            shots.keep(screen, QStringLiteral("popover-screen"));
        }
        popover.hide();
    }

    // The popup form of the title bar on a popup's own colour.
    {
        auto popup = std::make_unique<QWidget>();
        popup->resize(320, 160);
        // The id selector must match the object name set below. It limits the colour to the popup
        // itself, where a bare background rule would pass on to the bar and the label.
        popup->setStyleSheet(QStringLiteral("QWidget#popupBack { background: #FFE7BA; }"));
        popup->setObjectName(QStringLiteral("popupBack"));
        popup->setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(popup.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new TitleBar(catalogue, host);
        // Switches to the popup form, in which the close button stays and the menu, contact,
        // settings and today buttons are hidden.
        bar->setIsMainTitle(false);
        bar->setPopupId(QStringLiteral("popup-1"));
        layout->addWidget(bar);
        auto* name = new QLabel(QStringLiteral("起床\n07:30"));
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("font-size: 20px;"));
        layout->addWidget(name, 1);
        popup->show();
        if (!QTest::qWaitForWindowExposed(popup.get()))
            qWarning("[kit] gallery window not exposed");
        shots.save(popup.get(), QStringLiteral("title-bar-popup"));
    }
    // The month grid with a few entries, and a drop-down menu.
    {
        // A fixed date makes the grid open on December 2026 whatever the day of the run. It is
        // declared before the sheet, since the grid must not outlive its clock.
        ManualClock today(QDateTime(QDate(2026, 12, 21), QTime(9, 0)).toMSecsSinceEpoch());
        auto sheet = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(sheet.get());
        auto* grid = new MonthGrid(today);
        grid->setCellHeight(64);
        QHash<QString, QList<MonthGrid::Entry>> entries;
        entries.insert(QStringLiteral("2026-12-24"), {{QStringLiteral("晨跑"), QStringLiteral("07:30")},
                                                      {QStringLiteral("平安夜聚餐"), QStringLiteral("18:00")},
                                                      {QStringLiteral("第三件事"), QStringLiteral("20:00")}});
        entries.insert(QStringLiteral("2026-12-01"), {{QStringLiteral("交房租"), QStringLiteral("09:00")}});
        // The page for December 2026 runs from 30 November to 10 January, so this entry lands in a
        // cell of the neighbouring month.
        entries.insert(QStringLiteral("2027-01-02"), {{QStringLiteral("返程"), QStringLiteral("08:00")}});
        grid->setEntries(entries);
        grid->setSelectedDate(QDate(2026, 12, 24));
        layout->addWidget(grid);
        // The hint depends on the cell height, so it is read after setCellHeight(). The extra 24
        // px leave room for the layout's margins.
        sheet->resize(560, grid->sizeHint().height() + 24);
        sheet->show();
        if (!QTest::qWaitForWindowExposed(sheet.get()))
            qWarning("[kit] gallery window not exposed");
        shots.save(sheet.get(), QStringLiteral("month-grid"));

        QMenu menu;
        menu.addAction(Icons::icon(QStringLiteral("trash"), Theme::textSecondary, Theme::accent),
                       catalogue.t(QStringLiteral("删除闹钟")));
        menu.addSeparator();
        for (const QString& group : {QStringLiteral("　甲　"), QStringLiteral("　乙　")}) {
            QAction* a =
                menu.addAction(catalogue.t(QStringLiteral("移动")) + QStringLiteral("\u3000=>") + group);
            // Only the first group is disabled, so one picture shows both states of an entry.
            a->setEnabled(group != QStringLiteral("　甲　"));
        }
        // popup() returns at once, whereas exec() would block until the menu is closed and leave
        // nothing to grab.
        menu.popup(QPoint(100, 100));
        if (!QTest::qWaitForWindowExposed(&menu))
            qWarning("[kit] menu not exposed");
        shots.save(&menu, QStringLiteral("menu"));
        menu.hide();
    }
    return shots.names;
}

} // namespace brimbell
