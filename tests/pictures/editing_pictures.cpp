// SPDX-License-Identifier: MIT
#include "tests/editing/editing_fixture.h"
#include "tests/pictures/pictures.h"
#include "ui/alarms/holiday_table.h"
#include "ui/editing/views/add_drawer.h"
#include "ui/editing/views/alarm_editor.h"
#include "ui/editing/views/digit_input_time.h"
#include "ui/editing/views/digit_input_time_group.h"
#include "ui/editing/views/help_mark.h"
#include "ui/editing/views/month_editor.h"
#include "ui/editing/views/week_day_checker.h"
#include "ui/editing/views/week_editor.h"
#include "ui/kit/popover.h"
#include "ui/kit/tab_strip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolTip>

using namespace brimbell;

namespace brimbell::pictures {
namespace {

// Drives the alarm editing widgets through their states and saves a picture of each. One slot
// walks the add drawer through its tabs, a new week alarm, the keypad, a tooltip and a toast; the
// other shows the week editor alone under two rules. Each pass builds its own EditingEnv, sets the
// language before creating any editor, and lets layouts and popovers settle before saving. This
// helper keeps the drawer's file names apart by language and size, as in
// "editing-zh-CN-760x460-tab0".
QString sized(const QString& lang, QSize size, const QString& what) {
    return QStringLiteral("editing-%1-%2x%3-%4").arg(lang).arg(size.width()).arg(size.height()).arg(what);
}

// The add drawer's six editors of a rich alarm, a new week alarm with its
// keypad, the month-end help and a refusal's toast, in both languages and
// at four window sizes.
class EditingPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawerAndEditors() {
        const QList<QSize> sizes = {QSize(760, 460), QSize(560, 360), QSize(680, 420), QSize(1920, 1080)};
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            for (const QSize& size : sizes) {
                // A fresh environment for each of the eight passes, two languages by four sizes,
                // so no open drawer or typed value carries over.
                EditingEnv env(size);
                env.catalogue().setLanguage(lang);
                auto d = env.drawer();
                const QJsonObject rich =
                    EditingEnv::obj(R"({"type":"day","name":"晨跑","time":["06:30","07:00"],
                "ring":1,"systemAction":"shutdown","exec":"notify-send 起床"})");
                d->showDrawer(EditingEnv::record(rich));
                // Tab 0 is pictured as the drawer opened it; only the other five are clicked.
                for (int tab = 0; tab < 6; ++tab) {
                    if (tab)
                        clickTab(*d, tab);
                    // Let layouts settle as they would between frames.
                    QTest::qWait(30);
                    save(env.window.get(), sized(lang, size, QStringLiteral("tab%1").arg(tab)));
                }
                d->closeDrawer();
                // The editor of a new alarm with a picked week, and the keypad.
                d->showDrawer();
                clickTab(*d, 1);
                // The cast gives null if tab 1 holds another editor. QVERIFY then leaves the whole
                // slot, so the remaining sizes and languages are skipped as well.
                auto* w = qobject_cast<WeekEditor*>(d->editor());
                QVERIFY(w);
                click(w->weekDays()->cell(1));
                click(w->weekDays()->cell(3));
                QTest::qWait(30);
                save(env.window.get(), sized(lang, size, QStringLiteral("new-week")));
                DigitInputTime* t = w->timeGroup()->entry(0);
                click(t->lineEdit());
                QTRY_VERIFY(t->isPopoverOpen());
                // The name carries no size, so the four passes of one language share it.
                save(t->popover(), QStringLiteral("editing-") + lang + QStringLiteral("-keypad"));
                // The keypad where it sits in the form.
                save(env.window.get(), sized(lang, size, QStringLiteral("keypad-in-form")));
                t->closePopover();
                // The month-end help, as hovering shows it.
                clickTab(*d, 2);
                QTest::qWait(30);
                auto* m = qobject_cast<MonthEditor*>(d->editor());
                QVERIFY(m);
                m->lastDayHelp()->showTip();
                QTRY_VERIFY(QToolTip::isVisible());
                // QToolTip offers no access to its widget, so the tip is looked up among the
                // top-level windows by the object name Qt gives its label.
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
                        save(top, QStringLiteral("editing-") + lang + QStringLiteral("-month-end-tip"));
                }
                // A tip left up could satisfy the next pass's isVisible() check before that pass's
                // own tip had appeared.
                QToolTip::hideText();
                clickTab(*d, 0);
                QTest::qWait(30);
                click(d->editor()->saveButton());
                // The environment's clock is stepped by hand, so the toast is pictured at a set
                // moment after the click.
                env.clock.advance(50);
                save(env.window.get(), sized(lang, size, QStringLiteral("toast")));
            }
        }
    }

    // The weekly editor's "法定" row, with and without the weekday picker.
    void weekEditorRule() {
        // Each context below holds only a pointer to this table, so it is declared outside the
        // loops and outlives every environment.
        const HolidayTable table = HolidayTable::builtIn();
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            for (const QString& rule : {QStringLiteral("none"), QStringLiteral("cn-work")}) {
                EditingEnv env(QSize(640, 520));
                // A fixed Monday morning, set before the editor is created, so the picture doesn't
                // depend on the day of the run.
                env.clock.setNow(QDateTime(QDate(2026, 12, 21), QTime(10, 0)).toMSecsSinceEpoch());
                env.catalogue().setLanguage(lang);
                env.context->holidays = &table;
                // The editor has both a parent window and this pointer. Declared after env, it is
                // deleted first and detaches itself from the window, so it is not deleted twice.
                auto w = std::unique_ptr<WeekEditor>(qobject_cast<WeekEditor*>(
                    AlarmEditor::create(QStringLiteral("week"), *env.context, QStringLiteral("0"),
                                        std::nullopt, env.window.get())));
                QVERIFY(w);
                // It is sized by hand to fill the window, and as a child created without being
                // shown it needs its own show().
                w->resize(env.window->size());
                w->show();
                click(w->ruleButton(rule));
                // Handles the events the click left pending, such as layout requests, so the
                // picture has the rows in their new places.
                QCoreApplication::processEvents();
                save(w.get(), QStringLiteral("week-editor-%1-%2").arg(lang, rule));
            }
        }
    }
};

} // namespace

// Created without a parent, so the caller has to delete it.
QObject* editingPictures() {
    return new EditingPictures;
}

} // namespace brimbell::pictures

#include "editing_pictures.moc"
