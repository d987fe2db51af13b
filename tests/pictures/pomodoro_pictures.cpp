// SPDX-License-Identifier: MIT
#include "tests/pictures/pictures.h"
#include "tests/pomodoro/pomodoro_view_fixture.h"

using namespace pomodoro_views;

namespace brimbell::pictures {
namespace {

// The pomodoro page idle and in a focus phase, a good tomato rolling round
// it into its counter, the sounds drawer and the clear question, and the
// popup of either phase, all on the fixtures' hand-driven clock.
class PomodoroPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void page() {
        PageFixture f;
        QVERIFY(f.show());
        save(f.stack.get(), QStringLiteral("pomodoro-page-idle"));
        QTest::mouseClick(f.page->mainButton(), Qt::LeftButton);
        f.clock.advance(62 * 1000);
        save(f.stack.get(), QStringLiteral("pomodoro-page-focus"));
        // The end of the phase, and the tomato's way to its counter.
        f.clock.advance((1500 - 62) * 1000);
        const qint64 start = f.clock.nowMs();
        const struct {
            qint64 at;
            const char16_t* name;
        } frames[] = {{1100, u"half"},
                      {2200 + 240, u"approach"},
                      {2200 + 480 + 90, u"shrink"},
                      {2200 + 480 + 180 + PomodoroFxLayer::frameMs + 200, u"bounce"}};
        for (const auto& frame : frames) {
            f.clock.advance(start + frame.at - f.clock.nowMs());
            save(f.stack.get(), QStringLiteral("pomodoro-roll-") + QString::fromUtf16(frame.name));
        }
    }

    void drawerAndClearQuestion() {
        PageFixture f(QStringLiteral(R"({"alarmId":"r","goodCount":3,"badCount":4})"));
        QVERIFY(f.show());
        QTest::mouseClick(f.page->settingsButton(), Qt::LeftButton);
        QVERIFY(f.page->showRingDrawer());
        waitForAnimations(f.page->ringDrawer());
        save(f.stack.get(), QStringLiteral("pomodoro-drawer"));
        QTest::mouseClick(f.page->clearButton(QStringLiteral("bad")), Qt::LeftButton);
        QPointer<Dialog> dialog = f.page->clearDialog();
        QVERIFY(dialog && dialog->isOpen());
        waitForAnimations(dialog);
        save(f.stack.get(), QStringLiteral("pomodoro-clear-confirm"));
    }

    void popup_data() {
        QTest::addColumn<QJsonObject>("data");
        QTest::newRow("focus") << focusData();
        QJsonObject rest = focusData();
        rest[QStringLiteral("kind")] = QStringLiteral("break");
        QTest::newRow("break") << rest;
    }
    void popup() {
        QFETCH(QJsonObject, data);
        PopupFixture f(popupQuery(data));
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        save(f.view.get(), QStringLiteral("pomodoro-popup-") + QString::fromUtf8(QTest::currentDataTag()));
    }
};

} // namespace

QObject* pomodoroPictures() {
    return new PomodoroPictures;
}

} // namespace brimbell::pictures

#include "pomodoro_pictures.moc"
