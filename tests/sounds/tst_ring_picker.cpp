// SPDX-License-Identifier: MIT
// The ring picker through its real widgets: the row, the panel over the
// nearest drawer or dialog, previews, confirm, close and the mask.

#include "tests/sounds/ring_picker_form.h"
#include "tests/sounds/sound_fixture.h"
#include "ui/alarms/ring.h"
#include "ui/alarms/sound_catalogue.h"
#include "ui/alarms/sound_output.h"
#include "ui/alarms/views/ring_picker.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/dialog.h"
#include "ui/kit/drawer.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonValue>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace brimbell;

// Drives the picker with clicks and keys and checks that a preview stays apart from the bound
// value until it is confirmed. QtTest runs init before and cleanup after every test function and
// data row, so each starts with fresh catalogues. makeForm builds the window on them, the lookup
// helpers find buttons in the open panel by object name, and activeIds asks the sound catalogue
// which rings are on. A ring's active flag is checked straight after a click, whereas its player's
// state is waited for, since that may change later.
class TestRingPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rowShowsRingName_data();
    void rowShowsRingName();
    void rowFollowsLanguage();
    void panelListsGroupsInOrder();
    void panelOpensOverNearestContainer();
    void checkMarkOnPreview_data();
    void checkMarkOnPreview();
    void previewPlaysOneSoundAtATime();
    void noneThenCloseKeepsValue();
    void noneThenConfirmRemovesSound();
    void confirmTakesPreview();
    void dismissKeepsValue_data();
    void dismissKeepsValue();
    void goingAwayStopsPreview();
    void closingTheFormStopsPreview();
    void lookOfRowAndPanel();

private:
    using Form = test::RingPickerForm;
    Form makeForm(const QJsonValue& value);
    // Looks the entry up afresh on every call, because the panel may have been closed and opened
    // again since the last one. Null without a panel or for an id it does not list; id 0 is the
    // entry for no sound.
    static QAbstractButton* entry(RingPicker* p, int id) {
        return p->panel() ? p->panel()->findChild<QAbstractButton*>(RingPicker::entryName(id)) : nullptr;
    }
    // Unlike entry, this does not check for a panel, so open one before calling it.
    static QPushButton* confirmButton(RingPicker* p) {
        return p->panel()->findChild<QPushButton*>(RingPicker::confirmName());
    }
    // Ids come out in the catalogue's order, whatever order the rings were started in. sounds_
    // must be set: goingAwayStopsPreview resets it and does not call this afterwards.
    QList<int> activeIds() const {
        QList<int> ids;
        for (Ring* r : sounds_->getData())
            if (r->isActive())
                ids.append(r->id());
        return ids;
    }

    // The pickers are built on references to these two. The forms are locals of the test
    // functions, so they are gone before cleanup resets either one.
    std::unique_ptr<MessageCatalogue> catalogue_;
    std::unique_ptr<SoundCatalogue> sounds_;
};

void TestRingPicker::initTestCase() {
    // The cast holds because QTEST_MAIN creates a QApplication in a test built with Qt Widgets;
    // with a plain core application it would give null and the dereference would fail.
    Theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

void TestRingPicker::init() {
    // The expected texts are simplified Chinese, so the language is fixed here and does not depend
    // on the machine's locale.
    catalogue_ = std::make_unique<MessageCatalogue>(QStringLiteral("zh-CN"));
    sounds_ = std::make_unique<SoundCatalogue>();
    sounds_->init();
}

void TestRingPicker::cleanup() {
    sounds_.reset();
    catalogue_.reset();
}

TestRingPicker::Form TestRingPicker::makeForm(const QJsonValue& value) {
    return test::ringPickerForm(*sounds_, *catalogue_, value);
}

// Pairs a bound value with the text the row shows for it. Ring ids run from 1 to 16, so 0 and 17
// sit just outside either end and must read as no sound.
void TestRingPicker::rowShowsRingName_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("3") << QJsonValue(3) << QStringLiteral("a fool");
    QTest::newRow("12 as text") << QJsonValue(QStringLiteral("12")) << QStringLiteral("青蛙");
    QTest::newRow("16") << QJsonValue(16) << QStringLiteral("黄莺");
    QTest::newRow("empty text") << QJsonValue(QString()) << QStringLiteral("- 无 -");
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("- 无 -");
    QTest::newRow("0") << QJsonValue(0) << QStringLiteral("- 无 -");
    QTest::newRow("17") << QJsonValue(17) << QStringLiteral("- 无 -");
}

void TestRingPicker::rowShowsRingName() {
    QFETCH(QJsonValue, value);
    QFETCH(QString, text);
    RingPicker picker(*sounds_, *catalogue_);
    picker.setValue(value);
    QCOMPARE(picker.text(), text);
    // The value comes back just as it was set: the text "12" does not turn into a number, and 17
    // is kept although the row shows no sound for it.
    QCOMPARE(picker.value(), value);
}

void TestRingPicker::rowFollowsLanguage() {
    RingPicker picker(*sounds_, *catalogue_);
    picker.setValue(QJsonValue(8));
    QCOMPARE(picker.text(), QStringLiteral("猫叫"));
    // The text is compared right after the switch, with no new setValue and no turn of the event
    // loop between, so text() has to be up to date as soon as this returns.
    catalogue_->setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(picker.text(), QStringLiteral("貓叫"));
    picker.setValue(QJsonValue(2));
    QCOMPARE(picker.text(), QStringLiteral("send me a letter")); // no entry: shown as is
}

void TestRingPicker::panelListsGroupsInOrder() {
    Form f = makeForm(QJsonValue(3));
    QTest::mouseClick(f.picker, Qt::LeftButton);
    QVERIFY(f.picker->isPanelOpen());
    Drawer* panel = f.picker->panel();
    QCOMPARE(panel->title(), QStringLiteral("选择铃声"));
    QVERIFY(panel->closeButton()->isVisible());
    QVERIFY(confirmButton(f.picker));

    // Read the list top to bottom: entries and group titles as they stand.
    QWidget* list = panel->findChild<QWidget*>(QStringLiteral("ringPickerList"));
    QVERIFY(list);
    QStringList seen;
    for (int i = 0; i < list->layout()->count(); ++i) {
        QWidget* w = list->layout()->itemAt(i)->widget();
        // Buttons are the entries and labels the group titles; the brackets keep the two apart in
        // the comparison. Layout items without a widget, such as stretches, give null in both
        // casts and are passed over.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            seen << b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            seen << QStringLiteral("[") + l->text() + QStringLiteral("]");
    }
    // No sound comes first, outside the groups. Then each title is followed by its rings in id
    // order: 1 to 4, 5 to 7 and 8 to 16, which makes 20 lines in all.
    const QStringList expected = {QStringLiteral("- 无 -"),   QStringLiteral("[纯音乐]"),
                                  QStringLiteral("海鸥"),     QStringLiteral("send me a letter"),
                                  QStringLiteral("a fool"),   QStringLiteral("遇见"),
                                  QStringLiteral("[大自然]"), QStringLiteral("秋虫"),
                                  QStringLiteral("小溪"),     QStringLiteral("夏日山岗"),
                                  QStringLiteral("[动物]"),   QStringLiteral("猫叫"),
                                  QStringLiteral("雏鸡"),     QStringLiteral("牛叫"),
                                  QStringLiteral("狗叫"),     QStringLiteral("青蛙"),
                                  QStringLiteral("大白鹭"),   QStringLiteral("小䴙䴘"),
                                  QStringLiteral("燕子"),     QStringLiteral("黄莺")};
    QCOMPARE(seen, expected);
    // Opening alone plays nothing.
    QVERIFY(activeIds().isEmpty());
}

void TestRingPicker::panelOpensOverNearestContainer() {
    // Inside a drawer: over the drawer's panel.
    {
        Form f = makeForm(QJsonValue(1));
        f.picker->openPanel();
        // The host is the drawer's inner, sliding panel and not the Drawer widget, which covers
        // the mask as well.
        QCOMPARE(f.picker->panel()->host(), static_cast<QWidget*>(f.drawer->panel()));
        QVERIFY(f.picker->panel()->panel()->width() < f.drawer->panel()->width()); // a strip of mask stays
    }
    // Inside a modal dialog: over the dialog's card.
    {
        QWidget window;
        window.resize(700, 500);
        auto* dialog = new Dialog(&window, *catalogue_);
        dialog->setAnimationDuration(0);
        auto* picker = new RingPicker(*sounds_, *catalogue_);
        dialog->setContent(picker);
        window.show();
        dialog->openDialog();
        picker->openPanel();
        QVERIFY(picker->isPanelOpen());
        QCOMPARE(picker->panel()->host(), static_cast<QWidget*>(dialog->panel()));
    }
    // Nothing around it: over the whole window.
    {
        QWidget window;
        window.resize(700, 500);
        auto* layout = new QVBoxLayout(&window);
        auto* picker = new RingPicker(*sounds_, *catalogue_, &window);
        layout->addWidget(picker);
        window.show();
        QTest::mouseClick(picker, Qt::LeftButton);
        QVERIFY(picker->isPanelOpen());
        QCOMPARE(picker->panel()->host(), &window);
    }
}

// marked is the id of the one entry that carries the check mark. Empty, undefined and unknown
// values fall to entry 0, so 17 expects 0 and not a list without a mark.
void TestRingPicker::checkMarkOnPreview_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("marked");
    QTest::newRow("3") << QJsonValue(3) << 3;
    QTest::newRow("12 as text") << QJsonValue(QStringLiteral("12")) << 12;
    QTest::newRow("empty") << QJsonValue(QString()) << 0;
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << 0;
    QTest::newRow("17") << QJsonValue(17) << 0;
}

void TestRingPicker::checkMarkOnPreview() {
    QFETCH(QJsonValue, value);
    QFETCH(int, marked);
    Form f = makeForm(value);
    f.picker->openPanel();
    // Until something is clicked, the preview is the bound value in its own type: the row with
    // "12" expects the text back, not the number.
    QCOMPARE(f.picker->previewValue(), value);
    // Covers all 17 entries, no sound and the 16 rings, so a second mark anywhere fails too. With
    // "12" bound, id 12 alone may report selected.
    for (int id = 0; id <= 16; ++id) {
        QAbstractButton* e = entry(f.picker, id);
        QVERIFY2(e, qPrintable(QString::number(id)));
        QCOMPARE(e->property("selected").toBool(), id == marked);
    }
    // The mark moves with the preview.
    QTest::mouseClick(entry(f.picker, 9), Qt::LeftButton);
    QVERIFY(entry(f.picker, 9)->property("selected").toBool());
    // None of the rows starts with 9 marked, so the old mark and the new one are always on
    // different entries.
    QVERIFY(!entry(f.picker, marked)->property("selected").toBool());
}

// Clicks 5, 8 and 0 in turn. The active ids go from {5} to {8} to an empty list, so each click has
// stopped the ring before it.
void TestRingPicker::previewPlaysOneSoundAtATime() {
    Form f = makeForm(QJsonValue(QJsonValue::Undefined));
    f.picker->openPanel();
    QTest::mouseClick(entry(f.picker, 5), Qt::LeftButton);
    QCOMPARE(activeIds(), QList<int>{5});
    QCOMPARE(f.picker->previewValue(), QJsonValue(5));
    QTRY_COMPARE_WITH_TIMEOUT(sounds_->ring(QJsonValue(5))->output()->state(), SoundState::Playing, 10000);
    QTest::mouseClick(entry(f.picker, 8), Qt::LeftButton);
    QCOMPARE(activeIds(), QList<int>{8});
    QTest::mouseClick(entry(f.picker, 0), Qt::LeftButton);
    QVERIFY(activeIds().isEmpty());
    // The entry for no sound previews as empty text. Confirming it stores undefined instead, as
    // noneThenConfirmRemovesSound checks.
    QCOMPARE(f.picker->previewValue(), QJsonValue(QString()));
    // Previewing never touches the bound value.
    QCOMPARE(f.picker->value(), QJsonValue(QJsonValue::Undefined));
}

// Picks no sound over a bound 3 and leaves by the close icon. The choice is dropped with the
// panel: value and row text stay, and no signal is sent.
void TestRingPicker::noneThenCloseKeepsValue() {
    Form f = makeForm(QJsonValue(3));
    QSignalSpy changed(f.picker, &RingPicker::valueChanged);
    f.picker->openPanel();
    QTest::mouseClick(entry(f.picker, 0), Qt::LeftButton);
    QTest::mouseClick(f.picker->panel()->closeButton(), Qt::LeftButton);
    QVERIFY(!f.picker->isPanelOpen());
    QCOMPARE(f.picker->value(), QJsonValue(3));
    QCOMPARE(f.picker->text(), QStringLiteral("a fool"));
    QCOMPARE(changed.count(), 0);
    // Opened again, the panel starts from the bound value.
    f.picker->openPanel();
    QCOMPARE(f.picker->previewValue(), QJsonValue(3));
    QVERIFY(entry(f.picker, 3)->property("selected").toBool());
}

void TestRingPicker::noneThenConfirmRemovesSound() {
    Form f = makeForm(QJsonValue(3));
    QSignalSpy changed(f.picker, &RingPicker::valueChanged);
    f.picker->openPanel();
    QTest::mouseClick(entry(f.picker, 0), Qt::LeftButton);
    QTest::mouseClick(confirmButton(f.picker), Qt::LeftButton);
    QVERIFY(!f.picker->isPanelOpen());
    // Undefined, not the empty text that the preview held: confirming no sound takes the value
    // away instead of storing a blank one.
    QVERIFY(f.picker->value().isUndefined());
    QCOMPARE(f.picker->text(), QStringLiteral("- 无 -"));
    QCOMPARE(changed.count(), 1);
    // Listeners get the same undefined value through the signal, so they can tell it from empty
    // text without asking the picker.
    QVERIFY(changed.first().first().value<QJsonValue>().isUndefined());
}

void TestRingPicker::confirmTakesPreview() {
    Form f = makeForm(QJsonValue(QString()));
    QSignalSpy changed(f.picker, &RingPicker::valueChanged);
    f.picker->openPanel();
    QTest::mouseClick(entry(f.picker, 8), Qt::LeftButton);
    QCOMPARE(activeIds(), QList<int>{8});
    QTest::mouseClick(confirmButton(f.picker), Qt::LeftButton);
    QCOMPARE(f.picker->value(), QJsonValue(8));
    QCOMPARE(f.picker->text(), QStringLiteral("猫叫"));
    QVERIFY(activeIds().isEmpty());
    QCOMPARE(changed.count(), 1);
    // The ring went inactive within the click, but its player needs a moment to follow. It ends
    // paused, not stopped, so a later preview of 8 can go on from there.
    QTRY_COMPARE_WITH_TIMEOUT(sounds_->ring(QJsonValue(8))->output()->state(), SoundState::Paused, 10000);

    // Confirming the value it already had reports no change.
    f.picker->openPanel();
    // The panel starts from the bound 8 and nothing is clicked, so this confirms 8 over 8. The
    // count below must stay at the 1 from the first confirm.
    QTest::mouseClick(confirmButton(f.picker), Qt::LeftButton);
    QCOMPARE(f.picker->value(), QJsonValue(8));
    QCOMPARE(changed.count(), 1);
}

// Each row names one way out of the panel without confirming; dismissKeepsValue turns the name
// into a click or a key and expects the same outcome from all three.
void TestRingPicker::dismissKeepsValue_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close icon") << QStringLiteral("close");
    QTest::newRow("mask") << QStringLiteral("mask");
    QTest::newRow("escape") << QStringLiteral("escape");
}

void TestRingPicker::dismissKeepsValue() {
    QFETCH(QString, how);
    Form f = makeForm(QJsonValue(3));
    f.picker->openPanel();
    Drawer* panel = f.picker->panel();
    QTest::mouseClick(entry(f.picker, 5), Qt::LeftButton);
    QCOMPARE(activeIds(), QList<int>{5});
    if (how == QStringLiteral("close")) {
        QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    } else if (how == QStringLiteral("mask")) {
        // Beside the panel, on the mask over the editor's drawer.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(6, panel->height() / 2));
    } else {
        // Sent to the inner panel directly, so the outcome does not hang on which widget has the
        // keyboard focus.
        QTest::keyClick(panel->panel(), Qt::Key_Escape);
    }
    QVERIFY(!f.picker->isPanelOpen());
    QVERIFY(activeIds().isEmpty());
    QCOMPARE(f.picker->value(), QJsonValue(3));
    QVERIFY(f.drawer->isOpen()); // only the picker's panel went
}

void TestRingPicker::goingAwayStopsPreview() {
    Form f = makeForm(QJsonValue(1));
    f.picker->openPanel();
    // The panel lives in the drawer that hosts it, not inside the picker. The QPointer turns null
    // when the panel is deleted, which shows that it does not outlive its picker.
    QPointer<Drawer> panel = f.picker->panel();
    QTest::mouseClick(entry(f.picker, 6), Qt::LeftButton);
    QCOMPARE(activeIds(), QList<int>{6});
    // The ring has to be silent as soon as the destructor returns, while the panel is given some
    // turns of the event loop to go. f.picker dangles from here on and must not be used again.
    delete f.picker;
    QVERIFY(activeIds().isEmpty());
    QTRY_VERIFY(panel.isNull());

    // And the catalogue going first does not trip the picker up.
    Form g = makeForm(QJsonValue(2));
    g.picker->openPanel();
    // Turns the usual order round: the picker in g, its panel still open, is destroyed with the
    // window on the next line, when the catalogue it was built on no longer exists. cleanup can
    // reset the empty pointer again without harm.
    sounds_.reset();
    g.window.reset();
}

// Closes the editor's drawer, not the picker's panel. The picker survives inside the hidden
// drawer, so it has to shut its panel and stop ring 7 because it was hidden, keeping the bound 1.
void TestRingPicker::closingTheFormStopsPreview() {
    Form f = makeForm(QJsonValue(1));
    f.picker->openPanel();
    QTest::mouseClick(entry(f.picker, 7), Qt::LeftButton);
    QCOMPARE(activeIds(), QList<int>{7});
    f.drawer->closeDrawer();
    QTRY_VERIFY(!f.drawer->isVisible());
    QVERIFY(!f.picker->isPanelOpen());
    QVERIFY(activeIds().isEmpty());
    QCOMPARE(f.picker->value(), QJsonValue(1));
    // Opened again, the form shows the row, not a stale panel.
    f.drawer->openDrawer();
    QVERIFY(!f.picker->isPanelOpen());
}

void TestRingPicker::lookOfRowAndPanel() {
    Form f = makeForm(QJsonValue(12));
    const QPixmap row = f.window->grab();
    f.picker->openPanel();
    Drawer* panel = f.picker->panel();
    QTest::mouseClick(entry(f.picker, 12), Qt::LeftButton);
    // Slid all the way in.
    QTRY_COMPARE(panel->panel()->x(), panel->width() - panel->panel()->width());
    const QPixmap open = f.window->grab();
    QVERIFY(!row.isNull() && !open.isNull());
    // Tells no more than that the open panel changes the picture. Both grabs are taken of the
    // whole window, the second after the slide has ended, so that it does not catch the panel
    // half-way.
    QVERIFY(row.toImage() != open.toImage());
    // (The pictures to look at: brimbell-pictures.)
}

QTEST_MAIN(TestRingPicker)
#include "tst_ring_picker.moc"
