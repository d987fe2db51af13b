// SPDX-License-Identifier: MIT
#include "host/host_bridge.h"
#include "tests/support/picture_checks.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"
#include "ui/core/local_storage.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/settings_store.h"
#include "ui/core/ui_layer.h"
#include "ui/core/views/root_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brimbell;

namespace {

// Counts the context-menu requests that reach it.
class MenuCounter : public QLabel {
public:
    using QLabel::QLabel;
    // Public so that tests can read it directly. Mouse and keyboard requests both count, one each.
    int requests = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        ++requests;
        // An accepted event stops here. QApplication offers an ignored context-menu event to the
        // parent widget next, so one request could be counted by a nested counter and by its
        // parent as well.
        event->accept();
    }
};

} // namespace

// Drives a RootView from both ends: the start query of its UiLayer picks the view and the window
// kind, and events sent through the bridge stand for the tray. Host commands and hooks do no real
// work but append their name to calls_, so one list shows what happened and in which order. The
// bridge is new for each test and each data row, while the storage lives as long as the test
// object.
class TestRootView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void choosesViewByType_data();
    void choosesViewByType();
    void unregisteredViewLeavesAnEmptyPage();
    void hooksPerWindowKind_data();
    void hooksPerWindowKind();
    void mainExtrasOncePerLayer();
    void documentTitle();
    void eatsContextMenusOfItsWindowOnly();
    void quitShowsWindowThenConfirms_data();
    void quitShowsWindowThenConfirms();
    void quitAsksOnceAndBringsTheOpenQuestionForward();
    void quitWithMessageBoxFallback_data();
    void quitWithMessageBoxFallback();
    void popupIgnoresQuitRequest();

private:
    // Needs a bridge from init() and the storage from initTestCase(). The tests declare the layer
    // before the root view or its window, so that the view, which was given a reference to the
    // layer, is destroyed first.
    std::unique_ptr<UiLayer> makeLayer(const QString& query);
    ViewRegistry registry();
    RootView::Hooks recordingHooks();

    // Declared before storage_ because members are destroyed in reverse order: the storage goes
    // first, then the directory is removed from disk.
    QTemporaryDir dir_;
    std::unique_ptr<LocalStorage> storage_;
    ManualClock clock_;
    std::unique_ptr<HostBridge> bridge_;
    QStringList calls_; // host commands and hooks, in order
    // The layer handed to the most recently run view factory, not owned. Null until a factory of
    // registry() has run in the current test.
    UiLayer* factoryLayer_ = nullptr;
};

void TestRootView::initTestCase() {
    // A failure here makes Qt Test skip the test functions altogether, so they may rely on
    // storage_ being set.
    QVERIFY(dir_.isValid());
    storage_ = std::make_unique<LocalStorage>(dir_.path());
}

// Qt Test runs this before each data row too, not only once per test function, so a row never sees
// calls recorded by an earlier one.
void TestRootView::init() {
    calls_.clear();
    factoryLayer_ = nullptr;
    bridge_ = std::make_unique<HostBridge>();
    bridge_->registerCommand(QStringLiteral("read_setting"), {{QStringLiteral("name"), ArgType::Text}},
                             [](const HostCall&, HostReply reply) { reply(HostResult::ok(QString())); });
    // Never answers: the quit path must not wait for it.
    bridge_->registerCommand(QStringLiteral("show_main_window"), {}, [this](const HostCall&, HostReply) {
        // Only the name is recorded. No window is shown by the command, so tests look at the list
        // and not at window visibility.
        calls_ << QStringLiteral("show_main_window");
    });
    // Records the request instead of ending the process, which would take the test run down with
    // it. Like the command above it sends no reply.
    bridge_->registerCommand(QStringLiteral("quit_app"), {},
                             [this](const HostCall&, HostReply) { calls_ << QStringLiteral("quit_app"); });
}

// Runs after failed tests and rows as well, so widgets they leave behind do not leak into the next
// one.
void TestRootView::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    // Comes after the widgets, so that none of the leftovers deleted above outlives the bridge.
    bridge_.reset();
}

std::unique_ptr<UiLayer> TestRootView::makeLayer(const QString& query) {
    // Layers made within one test share the same bridge, so a single emitted event can reach
    // several of them. The manual clock is never advanced in these tests.
    return std::make_unique<UiLayer>(*bridge_, *storage_, clock_, StartParams::fromQuery(query));
}

// Builds a fresh registry per call in which the three known view names lead to the same kind of
// widget. That is why a test may cast any view it produces to MenuCounter.
ViewRegistry TestRootView::registry() {
    ViewRegistry views;
    for (const QString& name :
         {ViewRegistry::indexViewName(), ViewRegistry::alarmViewName(), ViewRegistry::pomodoroViewName()}) {
        // The name is captured by value: the loop variable is gone by the time RootView calls the
        // factory. Capturing this lets the factory report which layer it was given.
        views.registerView(name, [this, name](UiLayer& layer, QWidget* parent) {
            factoryLayer_ = &layer;
            auto* view = new MenuCounter(name, parent);
            // The object name is how a test tells which of the otherwise identical factories ran.
            view->setObjectName(name);
            return view;
        });
    }
    return views;
}

// The confirm hook stays unset here, which is enough for the tests that use these hooks, since
// they never request a quit.
RootView::Hooks TestRootView::recordingHooks() {
    RootView::Hooks hooks;
    hooks.initSoundCatalogue = [this] { calls_ << QStringLiteral("sound"); };
    hooks.initAlarmWindowManager = [this] { calls_ << QStringLiteral("windowManager"); };
    hooks.initPomodoro = [this] { calls_ << QStringLiteral("pomodoro"); };
    return hooks;
}

void TestRootView::choosesViewByType_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("view");
    QTest::newRow("main window") << QString() << QStringLiteral("IndexView");
    // The data parameter is percent-encoded: %7B%7D decodes to {}, an empty JSON object.
    QTest::newRow("alarm popup") << QStringLiteral("type=showAlarm&popup_id=a1&data=%7B%7D")
                                 << QStringLiteral("showAlarmView");
    // Leaving out data does not change the choice, so the view depends on the type and not on
    // whether the popup has content to show.
    QTest::newRow("alarm popup without data")
        << QStringLiteral("type=showAlarm&popup_id=a1") << QStringLiteral("showAlarmView");
    QTest::newRow("pomodoro popup") << QStringLiteral("type=showPomodoro&popup_id=p1")
                                    << QStringLiteral("showPomodoroView");
    // A type that names no popup falls back to the main view and is not treated as an error.
    QTest::newRow("unknown type") << QStringLiteral("type=settings") << QStringLiteral("IndexView");
    // %41 is the encoded letter A, so show%41larm must be decoded to showAlarm before the type is
    // compared. Comparing the raw text would land on IndexView.
    QTest::newRow("encoded type") << QStringLiteral("type=show%41larm") << QStringLiteral("showAlarmView");
}

void TestRootView::choosesViewByType() {
    QFETCH(QString, query);
    QFETCH(QString, view);
    auto layer = makeLayer(query);
    RootView root(*layer, registry(), {});
    QCOMPARE(root.viewName(), view);
    // A failed check returns from the test at once, which keeps the two lines below from using a
    // null view.
    QVERIFY(root.view());
    QCOMPARE(root.view()->objectName(), view);
    QCOMPARE(root.view()->parentWidget(), &root);
    // The factory must get the very layer the root view was built on, not another one or a copy.
    QCOMPARE(factoryLayer_, layer.get());
}

void TestRootView::unregisteredViewLeavesAnEmptyPage() {
    auto layer = makeLayer(QStringLiteral("type=showPomodoro"));
    ViewRegistry empty;
    // Has to be set before the constructor runs, because the warning is printed there. It also
    // works as a check: Qt Test fails the test if this exact message never arrives.
    QTest::ignoreMessage(QtWarningMsg,
                         "[index] no view registered for showPomodoroView - the window stays empty");
    RootView root(*layer, empty, {});
    // Even without a factory view() is not null, so callers need no special case for a missing
    // view. viewName() goes on reporting the view that was wanted.
    QVERIFY(root.view());
    QCOMPARE(root.viewName(), QStringLiteral("showPomodoroView"));
}

// The order inside each list matters: a main window sets up the window manager, then the pomodoro,
// then the sounds. Both popup kinds set up the sounds and nothing else.
void TestRootView::hooksPerWindowKind_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("main") << QString()
                          << QStringList{QStringLiteral("windowManager"), QStringLiteral("pomodoro"),
                                         QStringLiteral("sound")};
    QTest::newRow("alarm popup") << QStringLiteral("type=showAlarm") << QStringList{QStringLiteral("sound")};
    QTest::newRow("pomodoro popup") << QStringLiteral("type=showPomodoro")
                                    << QStringList{QStringLiteral("sound")};
}

void TestRootView::hooksPerWindowKind() {
    QFETCH(QString, query);
    auto layer = makeLayer(query);
    RootView root(*layer, registry(), recordingHooks());
    // QTEST compares with the "calls" column of the current row, so order and number of calls are
    // checked together.
    QTEST(calls_, "calls");
}

// The main window extras are tied to the layer, while the sound hook runs for each root view. Two
// views on one layer therefore give 3 + 1 = 4 entries, with "sound" twice at the end.
void TestRootView::mainExtrasOncePerLayer() {
    auto layer = makeLayer(QString());
    auto first = std::make_unique<RootView>(*layer, registry(), recordingHooks());
    // The first view is gone before the second is built, so the memory that the extras were set up
    // cannot live in the view itself.
    first.reset();
    RootView second(*layer, registry(), recordingHooks());
    QCOMPARE(calls_, (QStringList{QStringLiteral("windowManager"), QStringLiteral("pomodoro"),
                                  QStringLiteral("sound"), QStringLiteral("sound")}));
    // A new UI layer (another main window life) sets them up again.
    calls_.clear();
    // The first layer is still alive here. Getting all three calls again shows that the memory is
    // not shared by the whole process either.
    auto other = makeLayer(QString());
    RootView third(*other, registry(), recordingHooks());
    QCOMPARE(calls_, (QStringList{QStringLiteral("windowManager"), QStringLiteral("pomodoro"),
                                  QStringLiteral("sound")}));
}

void TestRootView::documentTitle() {
    auto layer = makeLayer(QString());
    QWidget window;
    window.setWindowTitle(QStringLiteral("before"));
    // Parented to the window, which then owns and deletes it. The window is declared after the
    // layer and so goes first, taking the root view along.
    auto* root = new RootView(*layer, registry(), {}, &window);
    QCOMPARE(window.windowTitle(), QStringLiteral("Brimbell"));
    // Put into a window later: the window takes the title too.
    QWidget other;
    // Moves ownership as well: from here on the second window deletes the root view. Its title
    // must change from the reparenting alone, as nothing else is called.
    root->setParent(&other);
    QCOMPARE(other.windowTitle(), QStringLiteral("Brimbell"));
}

// Sends two requests to each of four widgets: three belong to the window with the root view, one
// to a window without. Of the 8 events only the 2 sent to the outsider may arrive.
void TestRootView::eatsContextMenusOfItsWindowOnly() {
    auto layer = makeLayer(QString());
    QWidget window;
    auto* root = new RootView(*layer, registry(), {}, &window);
    window.resize(300, 200);
    // The cast holds because registry() builds a MenuCounter for each view name.
    auto* counter = static_cast<MenuCounter*>(root->view());
    int customRequests = 0;
    auto* edit = new QLineEdit(counter);
    // Under this policy a widget emits a signal instead of calling contextMenuEvent(), so
    // MenuCounter could not notice it. The separate customRequests counter covers this second
    // route.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [&] { ++customRequests; });
    // A dialog is a top-level window of its own but has the main window as its parent. Its content
    // counts as belonging to the window and must be covered too.
    auto* dialog = new QDialog(&window); // a dialog opened over the window
    auto* inDialog = new MenuCounter(dialog);

    QWidget stranger; // a window without a root view
    auto* outside = new MenuCounter(&stranger);

    window.show();
    dialog->show();
    stranger.show();

    for (QWidget* target : {static_cast<QWidget*>(counter), static_cast<QWidget*>(edit),
                            static_cast<QWidget*>(inDialog), static_cast<QWidget*>(outside)}) {
        QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        // sendEvent() delivers before it returns, so the counters are final once the loop ends and
        // no waiting is needed.
        QApplication::sendEvent(target, &mouse);
        QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                   target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &keyboard);
    }
    QCOMPARE(counter->requests, 0);
    QCOMPARE(customRequests, 0);
    QCOMPARE(inDialog->requests, 0);
    QCOMPARE(outside->requests, 2);
    // Widgets that ask their policy instead of taking the event see "prevent".
    QCOMPARE(edit->contextMenuPolicy(), Qt::PreventContextMenu);
    QCOMPARE(inDialog->contextMenuPolicy(), Qt::PreventContextMenu);
    // The suppression must not reach the whole application: a widget in an unrelated window keeps
    // Qt's default policy.
    QCOMPARE(outside->contextMenuPolicy(), Qt::DefaultContextMenu);
    auto* late = new MenuCounter(counter); // added after the window was shown
    // A child added to a visible parent stays hidden until it is shown, so this call is needed.
    // The policy is checked straight after it, without running the event loop.
    late->show();
    QCOMPARE(late->contextMenuPolicy(), Qt::PreventContextMenu);

    // A real right click goes the same way.
    QTest::mouseClick(counter, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(counter->requests, 0);
}

// The first two rows differ only in the answer. The third changes the language, so both title and
// text must switch to the traditional characters.
void TestRootView::quitShowsWindowThenConfirms_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << QStringLiteral("zh-CN") << QStringLiteral("确认退出")
                               << QStringLiteral("确定要退出Brimbell吗？") << true;
    QTest::newRow("cancelled") << QStringLiteral("zh-CN") << QStringLiteral("确认退出")
                               << QStringLiteral("确定要退出Brimbell吗？") << false;
    QTest::newRow("traditional") << QStringLiteral("zh-TW") << QStringLiteral("確認退出")
                                 << QStringLiteral("確定要退出Brimbell嗎？") << true;
}

void TestRootView::quitShowsWindowThenConfirms() {
    QFETCH(QString, lang);
    QFETCH(bool, confirm);
    auto layer = makeLayer(QString());
    // Set before the view is built and before the quit request, so the question has to be worded
    // in this language.
    layer->settings().set(QStringLiteral("lang"), lang);
    QString title;
    QString text;
    std::function<void()> onConfirm;
    RootView::Hooks hooks;
    // Stands in for the dialog: it keeps the wording and the callback for the test to use later.
    // Returning null means there is no question widget for the root view to keep track of.
    hooks.confirm = [&](const QString& t, const QString& x, std::function<void()> ok) -> QWidget* {
        calls_ << QStringLiteral("confirm");
        title = t;
        text = x;
        onConfirm = std::move(ok);
        return nullptr;
    };
    RootView root(*layer, registry(), hooks);
    QVERIFY(root.isHidden()); // the main window may be hidden

    bridge_->emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    // The question is recorded before the host command, whatever the test's name suggests. Since
    // show_main_window never replies, nothing after it may depend on an answer.
    QTRY_COMPARE_WITH_TIMEOUT(
        calls_, (QStringList{QStringLiteral("confirm"), QStringLiteral("show_main_window")}), 5000);
    QTEST(title, "title");
    QTEST(text, "text");
    QVERIFY(onConfirm);
    if (confirm) {
        onConfirm();
        // Two entries are there already, confirm and show_main_window; the callback must add
        // exactly one more.
        QTRY_COMPARE_WITH_TIMEOUT(calls_.size(), 3, 5000);
        QCOMPARE(calls_.last(), QStringLiteral("quit_app"));
    } else {
        // Cancelling is not calling onConfirm: nothing else happens.
        bridge_->emitEvent(QStringLiteral("unrelated"), QJsonValue::Null);
        // Gives a wrongly queued quit_app the chance to run before the count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(calls_.size(), 2);
    }
}

void TestRootView::quitAsksOnceAndBringsTheOpenQuestionForward() {
    // "退出" twice from the tray opened two confirmation dialogs.
    auto layer = makeLayer(QString());
    QWidget window;
    int asked = 0;
    // Turns null by itself when the widget is deleted, so the test never holds a dangling pointer
    // to an answered question.
    QPointer<QWidget> question;
    std::function<void()> onConfirm;
    RootView::Hooks hooks;
    hooks.confirm = [&](const QString&, const QString&, std::function<void()> ok) -> QWidget* {
        ++asked;
        onConfirm = std::move(ok);
        question = new QWidget(&window);
        question->show();
        // Returning the widget lets the root view know that a question is still open. With null,
        // as in the test before, it would have nothing to bring forward.
        return question;
    };
    auto* root = new RootView(*layer, registry(), hooks, &window);
    window.resize(560, 360);
    window.show();
    // The signal comes for each request, including those that only raise the existing question.
    // Over this test it counts 1, 2, 3 while asked goes 1, 1, 2.
    QSignalSpy shown(root, &RootView::quitConfirmationShown);
    bridge_->emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 5000);
    QCOMPARE(asked, 1);
    QVERIFY(question);
    auto* cover = new QWidget(&window); // something opened over it since
    cover->show();
    // Qt keeps sibling widgets in stacking order within children(), the last one on top. This
    // confirms that the question really is covered before the second request.
    QCOMPARE(window.children().last(), cover);

    bridge_->emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 5000);
    QCOMPARE(asked, 1);
    QCOMPARE(window.children().last(), question.data()); // brought forward
    // The window is brought up for the second request too, even though no new question is asked.
    QTRY_COMPARE_WITH_TIMEOUT(calls_.count(QStringLiteral("show_main_window")), 2, 5000);

    // Once answered (the question goes), the next request asks again.
    delete question.data();
    bridge_->emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 3, 5000);
    QCOMPARE(asked, 2);
    // This is the callback of the second question; asking again replaced the one stored for the
    // deleted widget.
    onConfirm();
    QTRY_VERIFY_WITH_TIMEOUT(calls_.contains(QStringLiteral("quit_app")), 5000);
}

void TestRootView::quitWithMessageBoxFallback_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
}

// With no confirm hook the root view shows a QMessageBox of its own. This follows it from the
// request through its wording and drawing to a real click on either button.
void TestRootView::quitWithMessageBoxFallback() {
    QFETCH(bool, confirm);
    auto layer = makeLayer(QString());
    QWidget window;
    auto* root = new RootView(*layer, registry(), {}, &window);
    window.resize(560, 360);
    window.show();
    QSignalSpy shown(root, &RootView::quitConfirmationShown);
    bridge_->emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    bridge_->emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null); // asked once only
    // Both requests are reported, yet only one box may exist, which the findChildren count below
    // checks.
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 5000);
    QMessageBox* box = nullptr;
    // The assignment is part of the condition, so each retry searches again until the box exists
    // and is visible. After this line box is known not to be null.
    QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QMessageBox*>()) && box->isVisible(), 5000);
    QCOMPARE(window.findChildren<QMessageBox*>().size(), 1);
    // No language is set in this test, so the wording is that of the zh-CN rows above.
    QCOMPARE(box->windowTitle(), QStringLiteral("确认退出"));
    QCOMPARE(box->text(), QStringLiteral("确定要退出Brimbell吗？"));
    QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box->button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    // Its picture (brimbell-pictures has it) shows the question and both
    // answers whole.
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(brimbell::test::pictureFaults(box), QStringList());
    const QImage picture = brimbell::test::pictureOf(box);
    // Kept before the ink checks, so the picture is there to look at when one of them fails.
    brimbell::test::keepPicture(picture, QStringLiteral("quit-box"));
    // This is the object name Qt itself gives to the text label inside a QMessageBox. If Qt
    // changed it, the null check below would fail first.
    auto* question = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(question);
    QVERIFY(question->isVisible());
    QVERIFY(brimbell::test::inkPixels(picture, brimbell::test::rectIn(box, question)) > 50);
    for (QAbstractButton* answer : {box->button(QMessageBox::Ok), box->button(QMessageBox::Cancel)}) {
        QVERIFY(answer->isVisible());
        // Shrinks the button's rectangle by 6 pixels on each side, so that an 80 by 24 button is
        // examined over 68 by 12. This keeps the frame out of the count, leaving the caption to
        // supply the more than 20 inked pixels.
        QVERIFY(brimbell::test::inkPixels(picture,
                                          brimbell::test::rectIn(box, answer).adjusted(6, 6, -6, -6)) > 20);
    }

    QTest::mouseClick(box->button(confirm ? QMessageBox::Ok : QMessageBox::Cancel), Qt::LeftButton);
    if (confirm) {
        QTRY_VERIFY_WITH_TIMEOUT(calls_.contains(QStringLiteral("quit_app")), 5000);
        // No confirm entry exists here because there is no hook, so the show command must be the
        // very first call, ahead of quit_app.
        QCOMPARE(calls_.indexOf(QStringLiteral("show_main_window")), 0);
    } else {
        // Waits until the box is gone and not merely hidden. Only after that does the missing
        // quit_app say anything about the cancel button.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<QMessageBox*>(), 5000);
        QVERIFY(!calls_.contains(QStringLiteral("quit_app")));
    }
}

void TestRootView::popupIgnoresQuitRequest() {
    auto layer = makeLayer(QStringLiteral("type=showAlarm&popup_id=x"));
    int confirms = 0;
    RootView::Hooks hooks;
    // A popup that did react would be counted here instead of opening a message box.
    hooks.confirm = [&](const QString&, const QString&, std::function<void()>) -> QWidget* {
        ++confirms;
        return nullptr;
    };
    RootView root(*layer, registry(), hooks);
    // A main layer beside it proves the event went round.
    auto mainLayer = makeLayer(QString());
    int mainConfirms = 0;
    RootView::Hooks mainHooks;
    mainHooks.confirm = [&](const QString&, const QString&, std::function<void()>) -> QWidget* {
        ++mainConfirms;
        return nullptr;
    };
    RootView mainRoot(*mainLayer, registry(), mainHooks);
    bridge_->emitEvent(QStringLiteral("tray-quit-requested"), QJsonValue::Null);
    // Waiting for the main view comes first because a count of zero is also what one sees before
    // any delivery.
    QTRY_COMPARE_WITH_TIMEOUT(mainConfirms, 1, 5000);
    QCOMPARE(confirms, 0);
}

// Creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestRootView)
#include "tst_root_view.moc"
