// SPDX-License-Identifier: MIT
// The window shell's contract as the popup manager uses it: unique labels,
// creation reported later, close listeners that may prevent, destroy at
// once, positions in physical pixels.
#include "host/shell/window_shell.h"

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace brimbell;

namespace {

// Sets only what the tests rely on. Visibility keeps its default, which leaves the window hidden,
// so tests that need it on screen call show() themselves.
WindowDefinition popup(const QString& label) {
    WindowDefinition def;
    def.label = label;
    // The label goes into the query as it stands, so test labels should stay free of characters
    // with a meaning in an address.
    def.startAddress = QUrl(u"index.html?type=showAlarm&popup_id=" % label);
    def.innerSize = QSize(320, 180);
    def.resizable = false;
    def.alwaysOnTop = true;
    def.skipTaskbar = true;
    return def;
}

} // namespace

// Every test creates its own WindowShell, so labels such as "p" can be used again without
// clashing.
class TestWindowShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createReportsLaterAndBuildsContent();
    void labelsAreUnique();
    void closeListenersMayPrevent();
    void unpreventedCloseDestroys();
    void destroyIsImmediate();
    void positionsRoundTrip();
    void definitionBecomesFlags();
    void showSequenceKeepsTheTitleBarOnTheScreen_data();
    void showSequenceKeepsTheTitleBarOnTheScreen();
};

void TestWindowShell::createReportsLaterAndBuildsContent() {
    WindowShell shell;
    QStringList built;
    // Set before createWindow, because the content is built within that call: "built" is checked
    // straight after it, without a turn of the event loop.
    shell.setContentFactory([&built](HostWindow& w) {
        built << w.label();
        w.setContent(new QLabel(w.startAddress().toString()));
    });
    QSignalSpy created(&shell, &WindowShell::windowCreated);
    HostWindow* reported = nullptr;
    // A separate flag is needed because null is itself a valid report, the one for a failed
    // creation.
    bool called = false;
    HostWindow* w = shell.createWindow(popup(QStringLiteral("p1")), [&](HostWindow* win) {
        called = true;
        reported = win;
    });
    QVERIFY(w);
    QCOMPARE(built, QStringList{QStringLiteral("p1")});
    QVERIFY(qobject_cast<QLabel*>(w->content()));
    QVERIFY(!called); // reported in a later turn
    QTRY_VERIFY(called);
    QCOMPARE(reported, w);
    QCOMPARE(created.size(), 1);
    QVERIFY(!w->isVisible()); // hidden unless the definition says visible
    QCOMPARE(shell.findByLabel(QStringLiteral("p1")), w);
    QCOMPARE(shell.windows(), QList<HostWindow*>{w});
}

void TestWindowShell::labelsAreUnique() {
    WindowShell shell;
    QVERIFY(shell.createWindow(popup(QStringLiteral("same"))));
    bool called = false;
    // A non-null start value that is never dereferenced. Only a callback that really passes null
    // can make the check below succeed.
    HostWindow* reported = reinterpret_cast<HostWindow*>(1);
    // The refusal is told twice: at once by the null return value and later by the callback.
    QCOMPARE(shell.createWindow(popup(QStringLiteral("same")),
                                [&](HostWindow* w) {
                                    called = true;
                                    reported = w;
                                }),
             nullptr);
    QTRY_VERIFY(called);
    QCOMPARE(reported, nullptr);
    // The window that held the label first stays registered.
    QCOMPARE(shell.windows().size(), 1);
}

void TestWindowShell::closeListenersMayPrevent() {
    WindowShell shell;
    HostWindow* w = shell.createWindow(popup(QStringLiteral("p")));
    w->show();
    QStringList order;
    // All listeners share one flag by reference. The second still runs after the first has
    // prevented the close, and by leaving the flag alone it does not lift the veto.
    w->addCloseListener([&](bool& prevent) {
        order << QStringLiteral("first");
        prevent = true;
    });
    w->addCloseListener([&](bool&) { order << QStringLiteral("second"); });
    shell.requestClose(w);
    // Checked without waiting, so the listeners must have run inside requestClose.
    QCOMPARE(order, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    QVERIFY(w->isVisible());
    QCOMPARE(shell.findByLabel(QStringLiteral("p")), w);
}

void TestWindowShell::unpreventedCloseDestroys() {
    WindowShell shell;
    HostWindow* w = shell.createWindow(popup(QStringLiteral("p")));
    w->show();
    // Turns null when the window object is deleted, which lets the test watch the deletion without
    // touching a dangling pointer.
    QPointer<HostWindow> guard(w);
    QSignalSpy destroyed(&shell, &WindowShell::windowDestroyed);
    int listened = 0;
    w->addCloseListener([&](bool&) { ++listened; });
    shell.requestClose(w);
    QCOMPARE(listened, 1);
    // The label is released before requestClose returns, while the object itself may live until a
    // later turn of the event loop.
    QCOMPARE(shell.findByLabel(QStringLiteral("p")), nullptr);
    QTRY_VERIFY(!guard);
    QCOMPARE(destroyed.size(), 1);
    // The signal identifies the window by its label, which stays usable after the object is gone.
    QCOMPARE(destroyed.at(0).at(0).toString(), QStringLiteral("p"));
}

void TestWindowShell::destroyIsImmediate() {
    WindowShell shell;
    HostWindow* w = shell.createWindow(popup(QStringLiteral("p")));
    w->show();
    int listened = 0;
    w->addCloseListener([&](bool&) { ++listened; });
    QSignalSpy destroyed(&shell, &WindowShell::windowDestroyed);
    QPointer<HostWindow> guard(w);
    shell.destroyWindow(w);
    // Gone from every lookup at once, without a close request.
    QCOMPARE(shell.findByLabel(QStringLiteral("p")), nullptr);
    QVERIFY(shell.windows().isEmpty());
    // The signal is already out when destroyWindow returns, unlike the deletion, which is waited
    // for below.
    QCOMPARE(destroyed.size(), 1);
    // Close listeners are bypassed, so none of them can prevent a destroy.
    QCOMPARE(listened, 0);
    QTRY_VERIFY(!guard);
    QCOMPARE(destroyed.size(), 1); // reported once
    // The label is free again.
    QVERIFY(shell.createWindow(popup(QStringLiteral("p"))));
}

void TestWindowShell::positionsRoundTrip() {
    WindowShell shell;
    HostWindow* w = shell.createWindow(popup(QStringLiteral("p")));
    w->show();
    // Positions are in physical pixels. At a ratio of 1.5 the logical point 300,200 becomes
    // 450,300.
    const qreal dpr = WindowShell::devicePixelRatio(w);
    WindowShell::setOuterPosition(w, QPoint(qRound(300 * dpr), qRound(200 * dpr)));
    // Polled because the window system may carry out a move some time after it was asked for.
    QTRY_COMPARE(WindowShell::outerPosition(w), QPoint(qRound(300 * dpr), qRound(200 * dpr)));
}

void TestWindowShell::definitionBecomesFlags() {
    WindowShell shell;
    HostWindow* w = shell.createWindow(popup(QStringLiteral("p")));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w->size(), QSize(320, 180));
    // Equal minimum and maximum sizes are how a widget is given a fixed size.
    QCOMPARE(w->minimumSize(), w->maximumSize()); // not resizable
    QCOMPARE(w->windowTitle(), QStringLiteral("Brimbell"));
    // No resize strips on a window that cannot be resized.
    QVERIFY(w->findChildren<QWidget*>(QStringLiteral("resize-grip")).isEmpty());
}

void TestWindowShell::showSequenceKeepsTheTitleBarOnTheScreen_data() {
    QTest::addColumn<QSize>("size"); // relative to the screen's free area: +n larger
    // On a free area of 1920 by 1040 this row asks for 2320 by 1340, and "wider only" for 2320 by
    // 940, where only the width is too large.
    QTest::newRow("larger both ways") << QSize(400, 300);
    QTest::newRow("wider only") << QSize(400, -100);
    QTest::newRow("fits") << QSize(-200, -200);
}

void TestWindowShell::showSequenceKeepsTheTitleBarOnTheScreen() {
    // A window larger than the screen (its minimum size wins over a small
    // screen) used to be centred with its title bar above the screen's top.
    QFETCH(QSize, size);
    WindowShell shell;
    WindowDefinition def;
    def.label = QStringLiteral("main");
    def.decorations = false;
    def.minimumSize = QSize(100, 100);
    HostWindow* w = shell.createWindow(def);
    QScreen* screen = w->screen();
    QVERIFY(screen);
    const QRect free = screen->availableGeometry();
    const QSize wanted = free.size() + size;
    // The minimum size keeps the window from being shrunk to fit, so only its position can bring
    // the title bar into view.
    w->setMinimumSize(wanted);
    w->resize(wanted);
    WindowShell::showSequence(w);
    QTRY_VERIFY(w->isVisible());
    const QRect frame = w->frameGeometry();
    // Only the top left corner has to lie in the free area. A window that is too large may run
    // past the right and bottom edges.
    QVERIFY2(free.contains(frame.topLeft()),
             qPrintable(QStringLiteral("at %1,%2").arg(frame.x()).arg(frame.y())));
    // Centring is expected only along an axis where the window fits, and is measured against the
    // whole screen, not the free area. One pixel of tolerance absorbs the rounding of integer
    // centres.
    if (wanted.width() <= free.width())
        QVERIFY(qAbs(frame.center().x() - screen->geometry().center().x()) <= 1);
    if (wanted.height() <= free.height())
        QVERIFY(qAbs(frame.center().y() - screen->geometry().center().y()) <= 1);
}

// The tests show real widgets, so unlike a guiless test this needs an application with a window
// system behind it.
QTEST_MAIN(TestWindowShell)
#include "tst_window_shell.moc"
