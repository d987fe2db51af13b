// SPDX-License-Identifier: MIT
#include "tests/pictures/pictures.h"
#include "tests/popups/popup_fixture.h"
#include "ui/alarms/views/script_approval_dialog.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/dialog.h"

namespace brimbell::pictures {
namespace {

// The alarm popup with a short, a long and a Latin name, on its palest
// colour, and the approval dialog of a server-sent script.
class PopupPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The three files are numbered by the name's place in the list: alarm_popup_0 is the short
    // name, 1 the long one and 2 the Latin one.
    void alarmPopups() {
        const QStringList names{QStringLiteral("喝水"),
                                QStringLiteral("下午三点的项目周会，记得带上笔记本和上周的数据报表"),
                                QStringLiteral("Stand-up")};
        for (int i = 0; i < names.size(); ++i) {
            test::PopupLayer p(
                QStringLiteral("?type=showAlarm&popup_id=p&data=") +
                test::encodedRecord(test::alarmRecord(QStringLiteral("a"), names.at(i), QString())));
            p.view->show();
            QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
            save(p.view.get(), QStringLiteral("alarm_popup_") + QString::number(i));
        }
    }
    void alarmPopupOnLightColour() {
        test::PopupLayer p(
            QStringLiteral("?type=showAlarm&popup_id=p&data=") +
            test::encodedRecord(test::alarmRecord(QStringLiteral("a"), QStringLiteral("喝水"), QString())));
        p.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
        // A weighted brightness from 0 to 1 in which green counts most. White gives 1.0 and pure
        // yellow 0.9278, both light; pure green gives 0.7152 and is not.
        const auto light = [](const QColor& c) {
            return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF() > 0.8;
        };
        // Each step moves the hand-driven clock by one colour interval, until the target colour is
        // light. The bound of 500 steps keeps the loop from running on without end.
        for (int i = 0; i < 500 && !light(QColor(p.view->targetColorName())); ++i)
            p.clock.advance(AlarmPopupView::colorIntervalMs);
        // The painted background may still be on its way to the target, so it is polled for up to
        // 5 seconds before the picture.
        QTRY_COMPARE_WITH_TIMEOUT(p.view->backgroundColor(), QColor(p.view->targetColorName()), 5000);
        save(p.view.get(), QStringLiteral("alarm_popup_light"));
    }
    void scriptApproval() {
        QWidget host;
        host.setStyleSheet(QStringLiteral("background: white;"));
        host.resize(760, 460);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        MessageCatalogue catalogue;
        ScriptApprovalDialog prompt(&host, catalogue);
        // The command is long and holds quotes, ampersands and HTML-like tags, so the picture
        // shows how the dialog wraps it and whether the tags appear as plain text. The answer is
        // ignored, since only the question is pictured.
        prompt.askApproval(
            QStringLiteral("/home/user/scripts/backup.sh --target /mnt/backup --compress --verbose "
                           "&& notify-send \"<b>done</b>\""),
            [](bool) {});
        // Waits on the dialog the prompt has just opened, so that it is pictured in its final
        // state.
        test::waitForAnimations(prompt.currentDialog());
        save(&host, QStringLiteral("script_approval"));
    }
};

} // namespace

QObject* popupPictures() {
    return new PopupPictures;
}

} // namespace brimbell::pictures

#include "popup_pictures.moc"
