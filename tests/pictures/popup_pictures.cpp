// SPDX-License-Identifier: MIT
#include "tests/pictures/pictures.h"
#include "tests/popups/popup_fixture.h"
#include "ui/alarms/views/script_approval_dialog.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/dialog.h"

using namespace Qt::StringLiterals;

namespace brimbell::pictures {
namespace {

// The alarm popup with a short, a long and a Latin name, on its palest
// colour, and the approval dialog of a server-sent script.
class PopupPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void alarmPopups() {
        const QStringList names{u"喝水"_s, u"下午三点的项目周会，记得带上笔记本和上周的数据报表"_s,
                                u"Stand-up"_s};
        for (int i = 0; i < names.size(); ++i) {
            test::PopupLayer p(u"?type=showAlarm&popup_id=p&data="_s +
                               test::encodedRecord(test::alarmRecord(u"a"_s, names.at(i), QString())));
            p.view->show();
            QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
            save(p.view.get(), u"alarm_popup_"_s + QString::number(i));
        }
    }
    void alarmPopupOnLightColour() {
        test::PopupLayer p(u"?type=showAlarm&popup_id=p&data="_s +
                           test::encodedRecord(test::alarmRecord(u"a"_s, u"喝水"_s, QString())));
        p.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.view.get()));
        const auto light = [](const QColor& c) {
            return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF() > 0.8;
        };
        for (int i = 0; i < 500 && !light(QColor(p.view->targetColorName())); ++i)
            p.clock.advance(AlarmPopupView::colorIntervalMs);
        QTRY_COMPARE_WITH_TIMEOUT(p.view->backgroundColor(), QColor(p.view->targetColorName()), 5000);
        save(p.view.get(), u"alarm_popup_light"_s);
    }
    void scriptApproval() {
        QWidget host;
        host.setStyleSheet(u"background: white;"_s);
        host.resize(760, 460);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        MessageCatalogue catalogue;
        ScriptApprovalDialog prompt(&host, catalogue);
        prompt.askApproval(u"/home/user/scripts/backup.sh --target /mnt/backup --compress --verbose "
                           "&& notify-send \"<b>done</b>\""_s,
                           [](bool) {});
        test::waitForAnimations(prompt.currentDialog());
        save(&host, u"script_approval"_s);
    }
};

} // namespace

QObject* popupPictures() {
    return new PopupPictures;
}

} // namespace brimbell::pictures

#include "popup_pictures.moc"
