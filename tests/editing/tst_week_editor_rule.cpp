// SPDX-License-Identifier: MIT
// The weekly editor's "法定" row: the three rules, the weekday picker that
// hides under a rule, what is saved, and the line for a year whose official
// days are not published yet.
#include "editing_fixture.h"
#include "tests/support/picture_checks.h"
#include "ui/alarms/holiday_table.h"
#include "ui/editing/views/week_day_checker.h"
#include "ui/editing/views/week_editor.h"
#include "ui/editing/working_copy.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

using namespace brimbell;

// The tests follow a rule through the editor: a click puts it in the working copy and decides what
// shows below the row, and the save sends it. The holiday table is a member, so it outlives the
// environments whose context points to it.
class TestWeekEditorRule : public QObject {
    Q_OBJECT

    HolidayTable table_ = HolidayTable::builtIn();

    // Opens the weekly editor through the factory, for a new alarm (no record) or a stored one.
    // The table is set before the editor is created. The editor has the environment's window as
    // parent and the returned pointer as owner, so it has to go before the environment does;
    // declaring it after env sees to that.
    std::unique_ptr<WeekEditor> editor(EditingEnv& env,
                                       const std::optional<QJsonObject>& record = std::nullopt) {
        env.context->holidays = &table_;
        auto* e = AlarmEditor::create(QStringLiteral("week"), *env.context, QStringLiteral("0"), record,
                                      env.window.get());
        auto w = std::unique_ptr<WeekEditor>(qobject_cast<WeekEditor*>(e));
        w->resize(env.window->size());
        w->show();
        return w;
    }

private Q_SLOTS:
    // The program's look, so the pictures show what a user sees.
    void initTestCase() { Theme::apply(*qApp); }

    void rowOffersTheThreeRules() {
        EditingEnv env;
        auto w = editor(env);
        QCOMPARE(w->ruleButton(QStringLiteral("none"))->text(), QStringLiteral("按星期"));
        QCOMPARE(w->ruleButton(QStringLiteral("cn-work"))->text(), QStringLiteral("法定工作日"));
        QCOMPARE(w->ruleButton(QStringLiteral("cn-rest"))->text(), QStringLiteral("法定休息日"));
        QVERIFY(w->ruleButton(QStringLiteral("none"))->isChecked());
        QVERIFY(w->isWeekDaysRowShown());
        env.catalogue().setLanguage(QStringLiteral("zh-TW"));
        QCOMPARE(w->ruleButton(QStringLiteral("none"))->text(), QStringLiteral("按星期"));
        env.catalogue().setLanguage(QStringLiteral("zh-CN"));
    }

    // Weekdays are numbered with Sunday as 0 and Saturday as 6. The arrays are compared in order,
    // so the rest days have to be sent as 6 then 0.
    void ruleHidesTheWeekdaysAndIsSaved_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("freq");
        QTest::newRow("workdays") << "cn-work"
                                  << "[1,2,3,4,5]";
        QTest::newRow("rest days") << "cn-rest"
                                   << "[6,0]";
    }
    void ruleHidesTheWeekdaysAndIsSaved() {
        QFETCH(QString, rule);
        QFETCH(QString, freq);
        EditingEnv env;
        auto w = editor(env);
        w->nameEdit()->setText(QStringLiteral("上班"));
        // setText() does not emit textEdited, which Qt keeps for typing, so the signal is sent by
        // hand.
        Q_EMIT w->nameEdit()->textEdited(QStringLiteral("上班"));
        click(w->ruleButton(rule));
        QCOMPARE(w->workingCopy().value(QStringLiteral("workdayRule")), QJsonValue(rule));
        QVERIFY(!w->isWeekDaysRowShown());
        QVERIFY(!w->isOnceRowShown());
        // No weekday chosen, and none asked for.
        click(w->saveButton());
        // The clock moves only when told to; 50 ms let work timed on it run before the results are
        // read.
        env.clock.advance(50);
        QCOMPARE(env.toastTexts(), QStringList{});
        QCOMPARE(env.requester.count(), 1);
        const QJsonObject c = env.sentContent(0);
        QCOMPARE(c.value(QStringLiteral("workdayRule")), QJsonValue(rule));
        // Clients that know no rule get the nearest weekdays.
        QCOMPARE(c.value(QStringLiteral("freq")).toArray(), QJsonDocument::fromJson(freq.toUtf8()).array());
        QCOMPARE(c.value(QStringLiteral("once")), QJsonValue(false));

        // Back to "按星期": the picker again, and no rule field at all.
        click(w->ruleButton(QStringLiteral("none")));
        QVERIFY(w->isWeekDaysRowShown());
        // The lack of the field is what stands for "none"; the value itself is not stored.
        QVERIFY(!w->workingCopy().data().contains(QStringLiteral("workdayRule")));
    }

    // The stored weekdays do not bring the picker back: with freq [1] and a rule in one record,
    // the rule decides what shows.
    void recordWithARuleOpensWithIt() {
        EditingEnv env;
        auto w = editor(
            env, EditingEnv::record(EditingEnv::obj(
                     R"({"type":"week","name":"a","freq":[1],"time":["07:00"],"workdayRule":"cn-rest"})")));
        QVERIFY(w->ruleButton(QStringLiteral("cn-rest"))->isChecked());
        QVERIFY(!w->isWeekDaysRowShown());
    }

    // An empty hint means that none may show. The rows with a hint rest on the built-in table
    // lacking 2027; once that year is added they need a later one.
    void unpublishedYearIsSaid_data() {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("hint");
        QTest::newRow("published year") << "2025-06-01"
                                        << "cn-work"
                                        << "";
        // Today is still in 2026, yet the hint names 2027: the check looks ahead to days the alarm
        // will soon reach.
        QTest::newRow("the next year, a month ahead") << "2026-12-21"
                                                      << "cn-work"
                                                      << "2027年的法定节假日尚未公布，暂按周一至周五";
        QTest::newRow("this year") << "2027-03-01"
                                   << "cn-rest"
                                   << "2027年的法定节假日尚未公布，暂按周一至周五";
        QTest::newRow("not under 按星期") << "2027-03-01"
                                          << "none"
                                          << "";
    }
    void unpublishedYearIsSaid() {
        QFETCH(QString, today);
        QFETCH(QString, rule);
        QFETCH(QString, hint);
        EditingEnv env;
        // Set before the editor is made, so that it opens on that day. The time is local, and ten
        // in the morning is well away from a change of date.
        env.clock.setNow(QDateTime(QDate::fromString(today, Qt::ISODate), QTime(10, 0)).toMSecsSinceEpoch());
        auto w = editor(env);
        click(w->ruleButton(rule));
        QCOMPARE(w->unpublishedHint()->isVisibleTo(w.get()), !hint.isEmpty());
        if (!hint.isEmpty())
            QCOMPARE(w->unpublishedHint()->text(), hint);
    }

    void unpublishedHintInTraditionalChinese() {
        EditingEnv env;
        env.clock.setNow(QDateTime(QDate(2027, 3, 1), QTime(10, 0)).toMSecsSinceEpoch());
        auto w = editor(env);
        click(w->ruleButton(QStringLiteral("cn-work")));
        // The hint is already on show when the language changes, so its text, year included, has
        // to be made again.
        env.catalogue().setLanguage(QStringLiteral("zh-TW"));
        QCOMPARE(w->unpublishedHint()->text(), QStringLiteral("2027年的法定節假日尚未公布，暫按週一至週五"));
        env.catalogue().setLanguage(QStringLiteral("zh-CN"));
    }

    // Every rule paints in both languages, the picker shown only without one
    // (the pictures of it: brimbell-pictures).
    void paintsEveryRuleInBothLanguages() {
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            for (const QString& rule : {QStringLiteral("none"), QStringLiteral("cn-work")}) {
                // A fixed size gives the checks below their meaning: the parts have to fit into
                // this window.
                EditingEnv env(QSize(640, 520));
                // On this day the rule brings up the hint for 2027, so there is something below
                // the row in both cases.
                env.clock.setNow(QDateTime(QDate(2026, 12, 21), QTime(10, 0)).toMSecsSinceEpoch());
                env.catalogue().setLanguage(lang);
                auto w = editor(env);
                click(w->ruleButton(rule));
                // Layout and repaint requests are queued; they have to run before positions are
                // read.
                QCoreApplication::processEvents();
                QCOMPARE(w->isWeekDaysRowShown(), rule == QStringLiteral("none"));
                const QString name = QStringLiteral("week-rule-%1-%2").arg(lang, rule);
                brimbell::test::keepPicture(brimbell::test::pictureOf(w.get()), name);
                QVERIFY2(w->rect().contains(brimbell::test::rectIn(w.get(), w->ruleButton(rule))),
                         qPrintable(name));
                QCOMPARE(brimbell::test::pictureFaults(w.get()), QStringList());
                // What shows under the row: the picker, or the hint that the
                // next year's days are not out, whole and legible.
                QWidget* below = rule == QStringLiteral("none") ? static_cast<QWidget*>(w->weekDays())
                                                                : static_cast<QWidget*>(w->unpublishedHint());
                QVERIFY2(below->isVisibleTo(w.get()), qPrintable(name));
                const QRect place = brimbell::test::rectIn(w.get(), below);
                QVERIFY2(w->rect().contains(place), qPrintable(name));
                // A wrapped text needs more height the narrower it is. Less than heightForWidth()
                // would mean that lines are cut off.
                if (below->hasHeightForWidth())
                    QVERIFY2(below->height() >= below->heightForWidth(below->width()), qPrintable(name));
                const QImage picture = brimbell::test::pictureOf(w.get());
                // A widget can have its place and still draw nothing, so painted pixels are
                // counted as well.
                QVERIFY2(brimbell::test::inkPixels(picture, place) > 50, qPrintable(name));
                // The save button at the foot, in sight, its mark drawn on its face.
                const QRect save = brimbell::test::rectIn(w.get(), w->saveButton());
                QVERIFY2(w->saveButton()->isVisible() && w->rect().contains(save), qPrintable(name));
                // Six pixels are taken off on each side so that the button's border is not counted
                // as its mark.
                QVERIFY2(brimbell::test::inkPixels(picture, save.adjusted(6, 6, -6, -6)) > 20,
                         qPrintable(name));
            }
        }
    }
};

QTEST_MAIN(TestWeekEditorRule)
#include "tst_week_editor_rule.moc"
