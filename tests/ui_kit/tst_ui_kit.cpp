// SPDX-License-Identifier: MIT
#include "host/host_bridge.h"
#include "tests/ui_kit/kit_gallery.h"
#include "ui/core/clock.h"
#include "ui/core/host_client.h"
#include "ui/core/message_catalogue.h"
#include "ui/kit/carousel.h"
#include "ui/kit/dialog.h"
#include "ui/kit/drag_area.h"
#include "ui/kit/drawer.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icons.h"
#include "ui/kit/month_grid.h"
#include "ui/kit/number_box.h"
#include "ui/kit/popover.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/switch.h"
#include "ui/kit/tab_strip.h"
#include "ui/kit/theme.h"
#include "ui/kit/title_bar.h"
#include "ui/kit/toaster.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace brimbell;

namespace {

// A shown top-level window of the main window's minimum size.
std::unique_ptr<QWidget> makeWindow(QSize size = QSize(560, 360)) {
    // The caller owns the window. Overlays that a test puts on the stack inside it must be
    // declared after it, so that they are destroyed first and the window does not try to delete
    // them.
    auto w = std::make_unique<QWidget>();
    w->resize(size);
    w->show();
    // A timeout can only be logged here: QVERIFY leaves a function with a bare return, which does
    // not fit one that returns a value.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

// Clicks where a user would: on whatever widget lies at pos of the window.
void clickWindowAt(QWidget* window, QPoint pos) {
    // QTest::mouseClick() sends the event straight to the widget it is given, even when another
    // one covers it. Asking childAt() first makes sure that a mask or panel on top really takes
    // the click.
    QWidget* target = window->childAt(pos);
    // childAt() answers null where no child lies, and the window itself is then the one to click.
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, pos));
}

} // namespace

// Tests the kit's widgets through their public calls, simulated input and grabbed pictures. Qt
// Test runs the private slots in the order declared; a slot whose name ends in _data fills the
// rows for the test of the same name, which then runs once per row. The tests share the catalogue
// and the application's theme, so one that switches the language must return to zh-CN. Toasts and
// carousels get their time from a ManualClock and are stepped exactly, while animations run in
// real time and are polled with the QTRY macros.
class TestUiKit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void theme_and_icons();
    void iconButton_tint();
    void theme_fontFaceFollowsTheLanguage_data();
    void theme_fontFaceFollowsTheLanguage();

    void drawer_opensAtItsWidth_data();
    void drawer_opensAtItsWidth();
    void drawer_maskClick_data();
    void drawer_maskClick();
    void drawer_closeIconAndEsc();
    void drawer_blocksTheWindowAndFollowsResize();
    void drawer_headerDragsAndTitleRetranslates();
    void drawer_nestedOverlayHost();
    void drawer_bodyScrollsOrNot();
    void drawer_largeWindowKeepsAReadableWidth_data();
    void drawer_largeWindowKeepsAReadableWidth();
    void overlay_aboveAllOpensOverEveryOpenOverlay();

    void toaster_stacksAndExpires();
    void toaster_sameMessageRestartsInsteadOfStacking();
    void toaster_leavesClicksAlone();
    void toaster_staysClearOfDrawerHeaders_data();
    void toaster_staysClearOfDrawerHeaders();

    void dialog_closable_data();
    void dialog_closable();
    void dialog_buttonsAndSignals();
    void dialog_confirmHelper_data();
    void dialog_confirmHelper();
    void dialog_informationHelperAndRetranslation();

    void switch_beforeChange_data();
    void switch_beforeChange();
    void switch_withoutHookAndFromCode();
    void switch_lateAnswers();

    void carousel_loopsAndAutoplays();
    void carousel_dots();
    void carousel_singleSlideStays();
    void carousel_dotsBelowTheSlidesCentred();
    void carousel_fadeNeverShowsACutSlide();

    void popover_placement_data();
    void popover_placement();
    void popover_besideAnchorAndOutsideClick();
    void menu_standsOffAWhiteForm();

    void numberBox_correctsWhenEditingEnds_data();
    void numberBox_correctsWhenEditingEnds();

    void tabStrip_tabsAndCorner();

    void titleBar_mainForm();
    void titleBar_popupCloseEmitsHostEvent();
    void titleBar_retranslates();

    void monthGrid_shownDates_data();
    void monthGrid_shownDates();
    void monthGrid_navigationAndClicks();
    void monthGrid_entriesAndToolTips();

    void gallery();

private:
    // Made in initTestCase() and kept for the whole run, so it outlives the windows that the tests
    // build on it.
    std::unique_ptr<MessageCatalogue> catalogue_;
};

// Qt Test calls this once, before the first test. The theme has to be on before any widget is
// made, since the tests compare painted colours and fonts with Theme's values.
void TestUiKit::initTestCase() {
    Theme::apply(*qApp);
    catalogue_ = std::make_unique<MessageCatalogue>(QStringLiteral("zh-CN"));
}

// Checks the style and font of the application, then paints each needed icon and looks for the
// requested colour in it. An unknown icon name must give a null pixmap.
void TestUiKit::theme_and_icons() {
    QVERIFY(Theme::styleSheet().contains(QLatin1String("#2D8CF0")));
    QCOMPARE(qApp->styleSheet(), Theme::styleSheet());
    QCOMPARE(qApp->font().family(), QStringLiteral("Noto Sans CJK SC"));
    // The font really has CJK glyphs here, or every Chinese text is boxes.
    QVERIFY(QFontMetrics(qApp->font()).inFont(QChar(0x95F9))); // 闹

    // These names are required, but the set may hold more, such as the chevron-left of the month
    // grid's buttons.
    const QStringList needed = {
        QStringLiteral("menu"),  QStringLiteral("paper-plane"), QStringLiteral("hammer"),
        QStringLiteral("clock"), QStringLiteral("close"),       QStringLiteral("plus"),
        QStringLiteral("trash"), QStringLiteral("pencil"),      QStringLiteral("more"),
        QStringLiteral("check"), QStringLiteral("arrow-right"), QStringLiteral("refresh"),
        QStringLiteral("alarm"), QStringLiteral("calendar"),    QStringLiteral("week-grid"),
        QStringLiteral("tomato")};
    for (const QString& name : needed) {
        QVERIFY2(Icons::names().contains(name), qPrintable(name));
        // The size is in logical pixels: 24 x 24 at a pixel ratio of 2 must come out as 48 x 48
        // device pixels.
        const QImage img = Icons::pixmap(name, QSize(24, 24), QColor(0x2D, 0x8C, 0xF0), 2.0).toImage();
        QVERIFY2(!img.isNull(), qPrintable(name));
        QCOMPARE(img.size(), QSize(48, 48));
        // Drawn in the colour asked for: some pixel is nearly solid accent.
        bool tinted = false;
        // Both loops stop at the first match. Red has to be within 11 of 45 and blue within 11 of
        // 240, and the alpha limit leaves out the faint edges of the strokes.
        for (int y = 0; y < img.height() && !tinted; ++y)
            for (int x = 0; x < img.width() && !tinted; ++x) {
                const QColor c = img.pixelColor(x, y);
                tinted = c.alpha() > 200 && qAbs(c.red() - 0x2D) < 12 && qAbs(c.blue() - 0xF0) < 12;
            }
        QVERIFY2(tinted, qPrintable(name));
    }
    QVERIFY(Icons::pixmap(QStringLiteral("no-such-icon"), QSize(16, 16), Qt::black).isNull());
}

// Reads the icon's colour from grabbed pictures, first at rest and then under the pointer, and
// finally checks that a click is reported once.
void TestUiKit::iconButton_tint() {
    auto window = makeWindow(QSize(100, 100));
    auto* button = new IconButton(QStringLiteral("plus"), window.get());
    button->move(10, 10);
    button->show();
    // An average would mix in the background and the smoothed edges, so the strongest colour
    // stands for the icon. best starts out invalid, which lets the first pixel in whatever its
    // colour.
    auto dominant = [](const QImage& img) {
        // The most saturated opaque pixel: the icon's stroke.
        QColor best;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (!best.isValid() || c.hsvSaturation() > best.hsvSaturation())
                    best = c;
            }
        return best;
    };
    const QColor rest = dominant(button->grab().toImage());
    QVERIFY(rest.hsvSaturation() < 60); // grey at rest
    // The hover state is brought about by an enter event made by hand, so the test does not depend
    // on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(15, 15));
    QApplication::sendEvent(button, &enter);
    const QColor hover = dominant(button->grab().toImage());
    QVERIFY(qAbs(hover.hue() - Theme::accent.hue()) < 8);
    // Hue alone would also accept a greyish blue, so the colour has to be strong as well.
    QVERIFY(hover.hsvSaturation() > 150);
    QSignalSpy clicked(button, &IconButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void TestUiKit::theme_fontFaceFollowsTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("family");
    // The fault: zh-TW was drawn with the SC face, its "，" low left.
    QTest::newRow("zh-TW") << QStringLiteral("zh-TW") << QStringLiteral("Noto Sans CJK TC");
    // The rows run in the order given, so this one comes last and leaves the theme on zh-CN for
    // the tests that follow.
    QTest::newRow("zh-CN") << QStringLiteral("zh-CN") << QStringLiteral("Noto Sans CJK SC");
}

void TestUiKit::theme_fontFaceFollowsTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, family);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    // Widgets made before the switch: one with the program's font, one with
    // a size of its own.
    auto window = makeWindow();
    auto* plain = new QLabel(QStringLiteral("你好，世界？"), window.get());
    auto* sized = new QLabel(QStringLiteral("07:30"), window.get());
    // This label has a size and weight of its own. The switch must change its family but leave the
    // 40 px and the Light weight as they are.
    sized->setFont(Theme::sizedFont(40, QFont::Light));
    // Goes to the other language first, so that the call after it is a real switch in both rows
    // and not a repeat of what is already set.
    Theme::setLanguage(*app, language == QLatin1String("zh-TW") ? QStringLiteral("zh-CN")
                                                                : QStringLiteral("zh-TW"));
    Theme::setLanguage(*app, language);
    QCOMPARE(Theme::language(), language);
    QCOMPARE(Theme::fontFamily(), family);
    QCOMPARE(QApplication::font().family(), family);
    // The face really drawn (fontconfig's match), not just the name asked for.
    QCOMPARE(QFontInfo(plain->font()).family(), family);
    QCOMPARE(QFontInfo(sized->font()).family(), family);
    QCOMPARE(sized->font().pixelSize(), 40);
    QCOMPARE(sized->font().weight(), QFont::Light);
    QCOMPARE(plain->font().pixelSize(), Theme::fontPixelSize);
}

// Each row uses either share or px, the other being 0. In the 560 px window 0.96 gives 537.6,
// rounded to 538, and a fixed width of 900 is cut to the window's 560.
void TestUiKit::drawer_opensAtItsWidth_data() {
    QTest::addColumn<double>("share");
    QTest::addColumn<int>("px");
    QTest::addColumn<int>("expected");
    QTest::newRow("90 percent") << 0.9 << 0 << 504;
    QTest::newRow("96 percent") << 0.96 << 0 << 538;
    QTest::newRow("380 px") << 0.0 << 380 << 380;
    QTest::newRow("wider than the window") << 0.0 << 900 << 560;
}

void TestUiKit::drawer_opensAtItsWidth() {
    QFETCH(double, share);
    QFETCH(int, px);
    QFETCH(int, expected);
    auto window = makeWindow();
    Drawer drawer(window.get(), *catalogue_);
    drawer.setAnimationDuration(0);
    if (px > 0)
        drawer.setWidthPx(px);
    else
        drawer.setWidthRatio(share);
    QSignalSpy opened(&drawer, &Drawer::opened);
    QVERIFY(!drawer.isVisible());
    drawer.openDrawer();
    QCOMPARE(opened.count(), 1);
    QVERIFY(drawer.isOpen());
    QVERIFY(drawer.isVisible());
    QCOMPARE(drawer.geometry(), window->rect());
    // The panel keeps to the right edge at full height: with 504 px it starts at 560 - 504 = 56.
    // The drawer itself covers the whole window, because it also carries the mask.
    QCOMPARE(drawer.panel()->geometry(), QRect(560 - expected, 0, expected, 360));
    drawer.openDrawer(); // already open: no second signal
    QCOMPARE(opened.count(), 1);
}

void TestUiKit::drawer_maskClick_data() {
    QTest::addColumn<bool>("maskClosable");
    QTest::newRow("mask closes") << true;
    QTest::newRow("mask does not close") << false;
}

void TestUiKit::drawer_maskClick() {
    QFETCH(bool, maskClosable);
    auto window = makeWindow();
    Drawer drawer(window.get(), *catalogue_);
    drawer.setAnimationDuration(0);
    // A share of 0.8 makes the panel 448 px wide, starting at x = 112. The click at x = 400
    // therefore hits the panel and the one at x = 40 the mask.
    drawer.setWidthRatio(0.8);
    drawer.setMaskClosable(maskClosable);
    drawer.openDrawer();
    QSignalSpy closed(&drawer, &Drawer::closed);
    QSignalSpy maskClicked(&drawer, &Drawer::maskClicked);

    // A click inside the panel never closes.
    clickWindowAt(window.get(), QPoint(400, 200));
    QCOMPARE(maskClicked.count(), 0);
    QVERIFY(drawer.isOpen());

    clickWindowAt(window.get(), QPoint(40, 200));
    // The signal reports the click whether or not it closes the drawer, so the count is 1 in both
    // rows.
    QCOMPARE(maskClicked.count(), 1);
    QCOMPARE(drawer.isOpen(), !maskClosable);
    QCOMPARE(closed.count(), maskClosable ? 1 : 0);
    QCOMPARE(drawer.isVisible(), !maskClosable);
}

// Takes one drawer through its ways out, so the count of closed adds up: 1 after the icon, 2 after
// Esc once it is allowed, 3 after the animated close.
void TestUiKit::drawer_closeIconAndEsc() {
    auto window = makeWindow();
    Drawer drawer(window.get(), *catalogue_);
    drawer.setAnimationDuration(0);
    drawer.setMaskClosable(false);
    QSignalSpy closed(&drawer, &Drawer::closed);

    drawer.openDrawer();
    QTest::mouseClick(drawer.closeButton(), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!drawer.isOpen());

    // Esc follows the mask unless told otherwise: a form that a click beside
    // does not close keeps its input on Esc too.
    drawer.openDrawer();
    QVERIFY(!drawer.isEscapeClosable());
    QTest::keyClick(drawer.panel(), Qt::Key_Escape);
    QVERIFY(drawer.isOpen());
    drawer.setEscapeClosable(true);
    QTest::keyClick(drawer.panel(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 2);
    // The two settings now disagree: the mask closes, but Esc was turned off explicitly. The
    // drawer has to stay open on Esc, which shows that the explicit setting wins over the mask's.
    drawer.setEscapeClosable(false);
    drawer.setMaskClosable(true);
    drawer.openDrawer();
    QTest::keyClick(drawer.panel(), Qt::Key_Escape);
    QVERIFY(drawer.isOpen());
    drawer.setMaskClosable(false);

    // With the animation on, the state changes at once and the picture follows.
    drawer.setAnimationDuration(120);
    drawer.closeDrawer();
    QCOMPARE(closed.count(), 3);
    QVERIFY(!drawer.isOpen());
    QTRY_VERIFY(!drawer.isVisible());
    drawer.openDrawer();
    QTRY_COMPARE(drawer.panel()->x(), 560 - drawer.panelWidth());
}

// Checks that an open drawer shields what lies behind it, and that its geometry follows both the
// window and a new width while it is open.
void TestUiKit::drawer_blocksTheWindowAndFollowsResize() {
    auto window = makeWindow();
    auto* behind = new QPushButton(QStringLiteral("behind"), window.get());
    behind->setGeometry(10, 10, 80, 30);
    behind->show();
    QSignalSpy behindClicked(behind, &QPushButton::clicked);
    Drawer drawer(window.get(), *catalogue_);
    drawer.setAnimationDuration(0);
    drawer.setWidthRatio(0.5);
    drawer.setMaskClosable(false);
    drawer.openDrawer();

    QCOMPARE(window->childAt(QPoint(50, 25)), &drawer); // the mask lies on top
    clickWindowAt(window.get(), QPoint(50, 25));
    QCOMPARE(behindClicked.count(), 0);

    // The share of 0.5 is worked out anew from 800 px and gives 400. The fixed 300 px that follow
    // replace the share at once, so the left edge moves to 500.
    window->resize(800, 500);
    QCOMPARE(drawer.geometry(), QRect(0, 0, 800, 500));
    QCOMPARE(drawer.panel()->geometry(), QRect(400, 0, 400, 500));
    drawer.setWidthPx(300);
    QCOMPARE(drawer.panel()->geometry(), QRect(500, 0, 300, 500));

    drawer.closeDrawer();
    // With no animation the drawer is hidden as soon as it closes, so the same point now reaches
    // the button.
    clickWindowAt(window.get(), QPoint(50, 25));
    QCOMPARE(behindClicked.count(), 1);
}

// Covers the header as a handle for moving the window, and a title given first as a key and then
// as plain text.
void TestUiKit::drawer_headerDragsAndTitleRetranslates() {
    auto window = makeWindow();
    Drawer drawer(window.get(), *catalogue_);
    drawer.setAnimationDuration(0);
    drawer.setTitleKey(QStringLiteral("设置"));
    drawer.openDrawer();
    QSignalSpy moveRequested(drawer.header(), &DragArea::moveRequested);
    QTest::mousePress(drawer.header(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(drawer.header(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(moveRequested.count(), 1);
    // A right press does not move the window.
    QTest::mousePress(drawer.header(), Qt::RightButton, {}, QPoint(20, 20));
    QCOMPARE(moveRequested.count(), 1);

    QCOMPARE(drawer.title(), QStringLiteral("设置"));
    catalogue_->setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(drawer.title(), QStringLiteral("設定"));
    catalogue_->setLanguage(QStringLiteral("zh-CN"));
    QCOMPARE(drawer.title(), QStringLiteral("设置"));
    // setTitle() drops the key set earlier. The plain text must then survive a language switch,
    // where a title set by key would be looked up again.
    drawer.setTitle(QStringLiteral("plain"));
    catalogue_->setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(drawer.title(), QStringLiteral("plain"));
    // The catalogue is shared with the other tests, so it goes back to the language they expect.
    catalogue_->setLanguage(QStringLiteral("zh-CN"));
}

// Overlay::hostFor() answers the overlay panel around a widget, or the window when there is none.
// A drawer opened from a field inside another drawer is thereby confined to that drawer's panel.
void TestUiKit::drawer_nestedOverlayHost() {
    auto window = makeWindow();
    Drawer outer(window.get(), *catalogue_);
    outer.setAnimationDuration(0);
    outer.setWidthPx(360);
    auto* field = new QLineEdit;
    outer.bodyLayout()->addWidget(field);
    outer.openDrawer();
    QCOMPARE(Overlay::hostFor(field), outer.panel());
    QCOMPARE(Overlay::hostFor(window.get()), window.get());

    // A panel opened from inside the drawer covers the drawer only.
    Drawer inner(Overlay::hostFor(field), *catalogue_);
    inner.setAnimationDuration(0);
    // The share refers to the host, so 1.0 means the 360 px of the outer panel and not the 560 px
    // of the window.
    inner.setWidthRatio(1.0);
    inner.openDrawer();
    QCOMPARE(inner.geometry(), outer.panel()->rect());
    QCOMPARE(inner.panel()->width(), 360);
    QSignalSpy outerClosed(&outer, &Drawer::closed);
    QSignalSpy innerClosed(&inner, &Drawer::closed);
    // Esc has to stop at the inner drawer. If the key travelled on to the widgets around it, one
    // press would close both.
    QTest::keyClick(inner.panel(), Qt::Key_Escape);
    QCOMPARE(innerClosed.count(), 1);
    QCOMPARE(outerClosed.count(), 0);
}

// Takes one drawer from a body inside the scroll area to a body placed straight in the panel and
// back again.
void TestUiKit::drawer_bodyScrollsOrNot() {
    auto window = makeWindow();
    Drawer drawer(window.get(), *catalogue_);
    drawer.setAnimationDuration(0);
    drawer.setWidthPx(300);
    auto* tall = new QWidget;
    // Far taller than the 360 px window, so there must be something to scroll.
    tall->setMinimumHeight(1000);
    drawer.setBody(tall);
    drawer.openDrawer();
    auto* scroll = drawer.findChild<QScrollArea*>();
    QVERIFY(scroll && scroll->isVisible());
    QVERIFY(scroll->widget() == drawer.body());
    // The scroll range is only known after a later layout pass, hence the polling.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0); // the content scrolls
    QVERIFY(drawer.panel()->height() == 360);

    auto* list = new QWidget;
    // The mode changes before the new body arrives. The scroll area is hidden but not deleted, so
    // the pointer found above stays usable to the end of the test.
    drawer.setBodyScrollable(false);
    drawer.setBody(list);
    QCoreApplication::processEvents();
    QVERIFY(!scroll->isVisible());
    QCOMPARE(drawer.body()->parentWidget(), drawer.panel());
    QVERIFY(drawer.body()->isVisible());
    // Below the header, down to the panel's bottom.
    QCOMPARE(drawer.body()->geometry().top(), drawer.header()->geometry().bottom() + 1);
    // QRect::bottom() is the last row inside the rectangle. Two bottoms therefore compare
    // directly, while the top of the body has to be the header's bottom plus 1.
    QCOMPARE(drawer.body()->geometry().bottom(), drawer.panel()->rect().bottom());
    drawer.setBodyScrollable(true);
    QCOMPARE(scroll->widget(), drawer.body());
}

// In 680 px the shares give 652.8, rounded to 653, and 544; the content has 32 px less for the
// margins. In 1920 px they would give about 1843 and 1728, so the upper limits apply instead.
void TestUiKit::drawer_largeWindowKeepsAReadableWidth_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<double>("share");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("contentWidth");
    // At the default window size the panel keeps its share and the content
    // the panel's width less the margins.
    QTest::newRow("default 96 percent") << QSize(680, 420) << 0.96 << 653 << 653 - 32;
    QTest::newRow("default 80 percent") << QSize(680, 420) << 0.8 << 544 << 544 - 32;
    QTest::newRow("maximised 96 percent")
        << QSize(1920, 1080) << 0.96 << Drawer::defaultMaxPanelWidth << Drawer::defaultContentMaxWidth;
    QTest::newRow("maximised 90 percent")
        << QSize(1920, 1080) << 0.9 << Drawer::defaultMaxPanelWidth << Drawer::defaultContentMaxWidth;
}

void TestUiKit::drawer_largeWindowKeepsAReadableWidth() {
    QFETCH(QSize, window);
    QFETCH(double, share);
    QFETCH(int, panelWidth);
    QFETCH(int, contentWidth);
    auto w = makeWindow(window);
    Drawer drawer(w.get(), *catalogue_);
    drawer.setAnimationDuration(0);
    drawer.setWidthRatio(share);
    auto* field = new QLineEdit;
    drawer.bodyLayout()->addWidget(field);
    drawer.openDrawer();
    QCOMPARE(drawer.panel()->geometry(), QRect(window.width() - panelWidth, 0, panelWidth, window.height()));
    // The field fills the content column, which sits in the panel's middle.
    QTRY_COMPARE(field->width(), contentWidth);
    // Measured in the panel's coordinates. right() is the last column inside, so the gap on that
    // side is panelWidth - right - 1: a 621 px field in a 653 px panel has 16 px on either side.
    // One pixel is allowed for rounding.
    const QRect inPanel(field->mapTo(drawer.panel(), QPoint(0, 0)), field->size());
    QVERIFY2(qAbs(inPanel.left() - (panelWidth - inPanel.right() - 1)) <= 1,
             qPrintable(QStringLiteral("field at %1..%2 of %3")
                            .arg(inPanel.left())
                            .arg(inPanel.right())
                            .arg(panelWidth)));
}

void TestUiKit::overlay_aboveAllOpensOverEveryOpenOverlay() {
    // The fault: the login panel, hosted on the main view, opened under an
    // add drawer hosted on the window; only the dimming got darker.
    auto window = makeWindow(QSize(680, 420));
    // The view fills the window but is only one of its children. The form created below is a later
    // sibling and lies above it, together with anything that is hosted on the view.
    auto* view = new QWidget(window.get());
    view->setGeometry(window->rect());
    view->show();
    Drawer form(window.get(), *catalogue_);
    form.setAnimationDuration(0);
    form.setWidthRatio(0.96);
    auto* name = new QLineEdit;
    form.bodyLayout()->addWidget(name);
    form.openDrawer();
    // Puts the focus and some text into the lower form, so that the checks can tell whether the
    // login panel takes the focus and leaves the input alone.
    name->setFocus();
    name->setText(QStringLiteral("typed"));
    // A further layer inside the form's own panel; the login drawer has to rise above this one
    // too.
    Dialog nested(Overlay::hostFor(name), *catalogue_);
    nested.setAnimationDuration(0);
    nested.openDialog();

    Drawer login(view, *catalogue_);
    login.setAnimationDuration(0);
    login.setWidthRatio(0.8);
    login.setMaskClosable(false);
    // Asked for before the drawer opens. Opening must then move it from the view to the window,
    // which the checks of its parent and host confirm.
    login.setAboveAll(true);
    auto* account = new QLineEdit;
    login.bodyLayout()->addWidget(account);
    login.openDrawer();
    QCOMPARE(login.parentWidget(), window.get());
    QCOMPARE(login.host(), window.get());
    QCOMPARE(login.geometry(), window->rect());
    // What lies under a point of the panel, and under the mask beside it, is
    // the login panel's.
    for (const QPoint p : {login.panel()->geometry().center(), QPoint(40, 200)}) {
        // With a share of 0.8 in 680 px the panel starts at x = 136, so the second point, at x =
        // 40, lies on the mask.
        QWidget* hit = window->childAt(p);
        QVERIFY(hit);
        QVERIFY2(hit == &login || login.isAncestorOf(hit), qPrintable(hit->objectName()));
    }
    QVERIFY(login.panel()->hasFocus() || login.panel()->isAncestorOf(QApplication::focusWidget()));
    // A toast raised now shows above it.
    ManualClock clock;
    Toaster toaster(window.get(), clock);
    toaster.error(QStringLiteral("x"), 1500);
    // (Toasts let clicks through, so the stacking order tells: later
    // siblings paint above earlier ones.)
    Toast* toast = toaster.toasts().constFirst();
    QCOMPARE(toast->parentWidget(), window.get());
    QVERIFY(window->children().indexOf(toast) > window->children().indexOf(&login));

    // Closed again: the form below is as it was, its input kept.
    login.closeDrawer();
    QVERIFY(!login.isVisible());
    QVERIFY(form.isOpen() && nested.isOpen());
    QCOMPARE(name->text(), QStringLiteral("typed"));
    // Open a second time: still above.
    login.openDrawer();
    QCOMPARE(login.parentWidget(), window.get());
    QWidget* hit = window->childAt(QPoint(40, 200));
    QVERIFY(hit == &login || login.isAncestorOf(hit));
}

// Shows three toasts, two of which end together: the warning and the success go at 1500 ms, while
// the error, given serviceErrorMs, is still there then and gone by 3000 ms.
void TestUiKit::toaster_stacksAndExpires() {
    auto window = makeWindow();
    ManualClock clock(1000);
    Toaster toaster(window.get(), clock);
    toaster.setFadeMs(0);
    toaster.error(QStringLiteral("网络异常，请重新请求网络!"), Toaster::serviceErrorMs);
    toaster.warning(QStringLiteral("请输入闹钟名称"));
    toaster.success(QStringLiteral("获取成功"));
    QCOMPARE(toaster.count(), 3);
    const QList<Toast*> toasts = toaster.toasts();
    QCOMPARE(toasts[0]->kind(), Toast::Kind::Error);
    QCOMPARE(toasts[2]->text(), QStringLiteral("获取成功"));
    int lastBottom = 0;
    for (Toast* t : toasts) {
        QVERIFY(t->isVisible());
        QCOMPARE(t->parentWidget(), window.get());
        QVERIFY(qAbs(t->geometry().center().x() - 280) <= 1); // top centre
        // Neighbours may overlap by up to 8 px and still count as stacked.
        QVERIFY(t->y() >= lastBottom - 8);                    // below the one before
        lastBottom = t->geometry().bottom();
    }
    QCOMPARE(toasts[0]->y(), Toaster::topMargin);

    // A QPointer turns null when its toast is deleted. That may come some time after the toast has
    // left the list, so count() is compared directly but the deletion is polled.
    QPointer<Toast> first = toasts[0], second = toasts[1];
    clock.advance(1499);
    QCOMPARE(toaster.count(), 3);
    clock.advance(1);
    QCOMPARE(toaster.count(), 1);
    QTRY_VERIFY(second.isNull());
    // The error was the topmost from the start and must not move when the toasts below it vanish.
    QCOMPARE(first->y(), Toaster::topMargin);
    clock.advance(1500);
    QCOMPARE(toaster.count(), 0);
    QTRY_VERIFY(first.isNull());
}

// In clock time: the error is shown at 0 for 3000 ms and repeated at 2000, so it now ends at 5000.
// The warning raised at 4000 ends at 5500. A toast counts as a repeat only when both the text and
// the kind are the same.
void TestUiKit::toaster_sameMessageRestartsInsteadOfStacking() {
    auto window = makeWindow();
    ManualClock clock;
    Toaster toaster(window.get(), clock);
    toaster.error(QStringLiteral("登录失效"), 3000);
    clock.advance(2000);
    toaster.error(QStringLiteral("登录失效"), 3000);
    QCOMPARE(toaster.count(), 1);
    clock.advance(2000); // 4 s after the first, 2 s after the second
    QCOMPARE(toaster.count(), 1);
    toaster.warning(QStringLiteral("登录失效")); // another kind stacks
    QCOMPARE(toaster.count(), 2);
    clock.advance(1000);
    QCOMPARE(toaster.count(), 1);
    clock.advance(500);
    QCOMPARE(toaster.count(), 0);
    // A fading toast is gone from the list; the same text stacks anew.
    toaster.error(QStringLiteral("登录失效"));
    QCOMPARE(toaster.count(), 1);
}

// The click is aimed with childAt(), which passes over widgets that are transparent for mouse
// events. It reaches the button only if the toast on top lets it through.
void TestUiKit::toaster_leavesClicksAlone() {
    auto window = makeWindow();
    auto* button = new QPushButton(QStringLiteral("under"), window.get());
    button->setGeometry(200, 10, 160, 40);
    button->show();
    ManualClock clock;
    Toaster toaster(window.get(), clock);
    toaster.success(QStringLiteral("获取成功"));
    // Makes sure that the toast really covers part of the button; without that the click below
    // would prove nothing.
    QVERIFY(toaster.toasts().first()->geometry().intersects(button->geometry()));
    QSignalSpy clicked(button, &QPushButton::clicked);
    clickWindowAt(window.get(), QPoint(280, 25));
    QCOMPARE(clicked.count(), 1);

    // An overlay opened afterwards stays below the toast on show.
    Drawer drawer(window.get(), *catalogue_);
    drawer.setAnimationDuration(0);
    drawer.openDrawer();
    const QObjectList order = window->children(); // in stacking order, top last
    QVERIFY(order.indexOf(toaster.toasts().first()) > order.indexOf(&drawer));
}

void TestUiKit::toaster_staysClearOfDrawerHeaders_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<double>("share");
    QTest::newRow("add drawer, default size") << QSize(680, 420) << 0.96;
    QTest::newRow("login panel, default size") << QSize(680, 420) << 0.8;
    QTest::newRow("add drawer, maximised") << QSize(1920, 1080) << 0.96;
}

void TestUiKit::toaster_staysClearOfDrawerHeaders() {
    // The fault: a toast covered the header (title and close icon) of the
    // drawer it spoke about.
    QFETCH(QSize, window);
    QFETCH(double, share);
    auto w = makeWindow(window);
    Drawer drawer(w.get(), *catalogue_);
    drawer.setAnimationDuration(0);
    drawer.setWidthRatio(share);
    drawer.setTitle(QStringLiteral("添加闹钟"));
    drawer.openDrawer();
    ManualClock clock;
    Toaster toaster(w.get(), clock);
    toaster.error(QStringLiteral("请输入闹钟名称"), 1500);
    toaster.success(QStringLiteral("登录成功"), 1500);
    // Toasts are placed in the window's coordinates, so the header is mapped into them before the
    // two are compared.
    const QRect header(drawer.header()->mapTo(w.get(), QPoint(0, 0)), drawer.header()->size());
    const QList<Toast*> shown = toaster.toasts();
    QCOMPARE(shown.size(), 2);
    for (Toast* t : shown)
        QVERIFY2(!t->geometry().intersects(header), qPrintable(QStringLiteral("toast at y %1").arg(t->y())));
    QVERIFY(shown.at(1)->y() > shown.at(0)->y()); // still stacked
    // With the drawer closed the toasts sit at the top again.
    drawer.closeDrawer();
    // The clock has not moved, so the first toast is still in the list. With the drawer gone it
    // has to be back at the top margin once the next toast is raised.
    toaster.error(QStringLiteral("网络异常，请重新请求网络!"), 1500);
    QCOMPARE(toaster.toasts().constFirst()->y(), Toaster::topMargin);
}

// Crosses both settings with three ways out, which makes six rows, such as "closable esc" and "not
// closable mask".
void TestUiKit::dialog_closable_data() {
    QTest::addColumn<bool>("closable");
    QTest::addColumn<QString>("how");
    for (bool closable : {true, false})
        for (const char* how : {"close icon", "esc", "mask"})
            QTest::addRow("%s %s", closable ? "closable" : "not closable", how)
                << closable << QString::fromLatin1(how);
}

// Tries one way out per row. A closable dialog must emit rejected and closed once each; one that
// is not closable must stay open and silent.
void TestUiKit::dialog_closable() {
    QFETCH(bool, closable);
    QFETCH(QString, how);
    auto window = makeWindow();
    Dialog dialog(window.get(), *catalogue_);
    dialog.setAnimationDuration(0);
    dialog.setTitleKey(QStringLiteral("升级"));
    dialog.setTextKey(QStringLiteral("【Brimbell】有新的版本"));
    dialog.addButton(QStringLiteral("立即升级"), Dialog::ButtonRole::Primary, false);
    dialog.setClosable(closable);
    dialog.openDialog();
    QSignalSpy rejected(&dialog, &Dialog::rejected);
    QSignalSpy closed(&dialog, &Dialog::closed);

    QCOMPARE(dialog.findChild<IconButton*>()->isVisible(), closable);
    if (how == QLatin1String("close icon")) {
        // When the dialog is not closable the icon is hidden and there is nothing to press. The
        // row then only checks that the dialog is open and has sent no signal.
        if (closable)
            QTest::mouseClick(dialog.findChild<IconButton*>(), Qt::LeftButton);
    } else if (how == QLatin1String("esc")) {
        QTest::keyClick(dialog.panel(), Qt::Key_Escape);
    } else {
        // A point in the window's corner, outside the centred panel and therefore on the mask.
        clickWindowAt(window.get(), QPoint(8, 8));
    }
    QCOMPARE(dialog.isOpen(), !closable);
    QCOMPARE(rejected.count(), closable ? 1 : 0);
    QCOMPARE(closed.count(), closable ? 1 : 0);
}

// Checks which signals the two button roles and Esc lead to, using the ids that addButton()
// returns.
void TestUiKit::dialog_buttonsAndSignals() {
    auto window = makeWindow();
    Dialog dialog(window.get(), *catalogue_);
    dialog.setAnimationDuration(0);
    dialog.setPanelWidth(320);
    const int stay = dialog.addButton(QStringLiteral("立即升级"), Dialog::ButtonRole::Primary, false);
    const int cancel = dialog.addButton(QStringLiteral("取消"), Dialog::ButtonRole::Secondary);
    // For a dialog this shuts out clicks beside the panel but not Esc. A drawer differs: there Esc
    // follows the mask setting unless it is set separately.
    dialog.setMaskClosable(false);
    dialog.openDialog();
    QCOMPARE(dialog.panel()->width(), 320);
    QCOMPARE(dialog.panel()->x(), (560 - 320) / 2);
    QSignalSpy buttonClicked(&dialog, &Dialog::buttonClicked);
    QSignalSpy accepted(&dialog, &Dialog::accepted);
    QSignalSpy rejected(&dialog, &Dialog::rejected);

    QTest::mouseClick(dialog.button(stay), Qt::LeftButton);
    QVERIFY(dialog.isOpen()); // this button keeps the dialog
    QCOMPARE(accepted.count(), 1);
    clickWindowAt(window.get(), QPoint(5, 300));
    QVERIFY(dialog.isOpen());                        // a click beside is ignored
    QTest::keyClick(dialog.panel(), Qt::Key_Escape); // Esc still cancels
    QVERIFY(!dialog.isOpen());
    QCOMPARE(rejected.count(), 1);
    dialog.openDialog();
    QTest::mouseClick(dialog.button(cancel), Qt::LeftButton);
    QVERIFY(!dialog.isOpen());
    // One rejection came from Esc and one from the secondary button, as both count as cancelling.
    QCOMPARE(rejected.count(), 2);
    QCOMPARE(buttonClicked.count(), 2); // Esc is no button
    // Each entry of the spy holds the arguments of one signal, and the first argument here is the
    // id of the pressed button.
    QCOMPARE(buttonClicked.at(0).at(0).toInt(), stay);
    QCOMPARE(buttonClicked.at(1).at(0).toInt(), cancel);
}

// press holds the caption of the button to click, or esc for the key. Esc has to run the cancel
// callback just as the button does.
void TestUiKit::dialog_confirmHelper_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("confirms");
    QTest::addColumn<int>("cancels");
    QTest::newRow("confirm") << QStringLiteral("确定") << 1 << 0;
    QTest::newRow("cancel") << QStringLiteral("取消") << 0 << 1;
    QTest::newRow("esc") << QStringLiteral("esc") << 0 << 1;
}

void TestUiKit::dialog_confirmHelper() {
    QFETCH(QString, press);
    QFETCH(int, confirms);
    QFETCH(int, cancels);
    auto window = makeWindow();
    int confirmed = 0, cancelled = 0;
    // Kept in a QPointer because the dialog deletes itself after closing; a raw pointer would
    // dangle at the last check.
    QPointer<Dialog> dialog = Dialog::confirm(
        window.get(), *catalogue_, QStringLiteral("确认退出"), QStringLiteral("确定要退出Brimbell吗？"),
        [&] { ++confirmed; }, [&] { ++cancelled; });
    QVERIFY(dialog->isOpen());
    QCOMPARE(dialog->title(), QStringLiteral("确认退出"));
    QCOMPARE(dialog->text(), QStringLiteral("确定要退出Brimbell吗？"));
    QCOMPARE(dialog->panelWidth(), 320);
    QCOMPARE(dialog->buttonCount(), 2);
    QCOMPARE(dialog->button(0)->text(), QStringLiteral("取消"));
    QCOMPARE(dialog->button(1)->text(), QStringLiteral("确定"));
    if (press == QLatin1String("esc"))
        QTest::keyClick(dialog->panel(), Qt::Key_Escape);
    else
        QTest::mouseClick(dialog->button(press == QStringLiteral("确定") ? 1 : 0), Qt::LeftButton);
    // Compared directly after the input, so the callback must have run by then and not only when
    // the dialog is deleted.
    QCOMPARE(confirmed, confirms);
    QCOMPARE(cancelled, cancels);
    QTRY_VERIFY(dialog.isNull()); // deletes itself once closed
}

void TestUiKit::dialog_informationHelperAndRetranslation() {
    auto window = makeWindow();
    int oks = 0;
    QPointer<Dialog> dialog = Dialog::information(window.get(), *catalogue_, QStringLiteral("联系我"),
                                                  QStringLiteral("line one\nline two"), [&] { ++oks; });
    QCOMPARE(dialog->buttonCount(), 1);
    QCOMPARE(dialog->text(), QStringLiteral("line one\nline two"));
    // The language changes while the dialog is open. The title and the button caption are known to
    // the catalogue and must follow.
    catalogue_->setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(dialog->title(), QStringLiteral("聯繫我"));
    QCOMPARE(dialog->button(0)->text(), QStringLiteral("確定"));
    QCOMPARE(dialog->text(), QStringLiteral("line one\nline two")); // no key: unchanged
    catalogue_->setLanguage(QStringLiteral("zh-CN"));
    QCOMPARE(dialog->button(0)->text(), QStringLiteral("确定"));
    QTest::mouseClick(dialog->button(0), Qt::LeftButton);
    QCOMPARE(oks, 1);
    QTRY_VERIFY(dialog.isNull());

    // The retranslation helper runs at once and on every switch, while its context lives.
    auto label = std::make_unique<QLabel>();
    int runs = 0;
    // The label is passed as the context that limits how long the callback stays in use. The
    // callback writes to the label, so it must not run once the label is gone.
    retranslateWith(*catalogue_, label.get(), [&] {
        ++runs;
        label->setText(catalogue_->t(QStringLiteral("设置")) + QStringLiteral("（") +
                       catalogue_->t(QStringLiteral("未登录")) + QStringLiteral("）"));
    });
    QCOMPARE(label->text(), QStringLiteral("设置（未登录）"));
    catalogue_->setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(label->text(), QStringLiteral("設定（未登入）"));
    label.reset();
    catalogue_->setLanguage(QStringLiteral("zh-CN"));
    // One run at registration and one for zh-TW. The switch back to zh-CN came after the label was
    // deleted and adds none.
    QCOMPARE(runs, 2);
}

void TestUiKit::switch_beforeChange_data() {
    QTest::addColumn<bool>("startOn");
    QTest::addColumn<bool>("accept");
    QTest::newRow("off, accepted") << false << true;
    QTest::newRow("off, refused") << false << false;
    QTest::newRow("on, accepted") << true << true;
    QTest::newRow("on, refused") << true << false;
}

// Keeps the hook's Done callback and answers by hand, so that the waiting state can be looked at.
// In the row "off, accepted" the hook is asked for true, the switch stays off while pending and
// then turns on with one signal of each kind.
void TestUiKit::switch_beforeChange() {
    QFETCH(bool, startOn);
    QFETCH(bool, accept);
    auto window = makeWindow(QSize(120, 60));
    auto* sw = new Switch(window.get());
    sw->setChecked(startOn);
    sw->show();
    QList<bool> asked;
    Switch::Done pending;
    sw->setBeforeChange([&](bool wanted, Switch::Done done) {
        asked.append(wanted);
        pending = std::move(done);
    });
    QSignalSpy changed(sw, &Switch::changed);
    QSignalSpy toggled(sw, &Switch::toggled);

    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(asked, QList<bool>{!startOn});
    QVERIFY(sw->isPending());
    QCOMPARE(sw->isChecked(), startOn); // waits in its old position
    QTest::mouseClick(sw, Qt::LeftButton);
    QTest::keyClick(sw, Qt::Key_Space);
    QCOMPARE(asked.size(), 1); // clicks while waiting are ignored

    pending(accept);
    QVERIFY(!sw->isPending());
    QCOMPARE(sw->isChecked(), accept ? !startOn : startOn);
    // A refusal is silent: the position has not moved, so neither changed nor toggled may fire.
    QCOMPARE(changed.count(), accept ? 1 : 0);
    QCOMPARE(toggled.count(), accept ? 1 : 0);
    if (accept)
        QCOMPARE(changed.first().first().toBool(), !startOn);
    pending(true); // a second answer to the same ask changes nothing
    QCOMPARE(sw->isChecked(), accept ? !startOn : startOn);

    // A hook that answers at once works the same way.
    sw->setBeforeChange([](bool, Switch::Done done) { done(true); });
    const bool before = sw->isChecked();
    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(sw->isChecked(), !before);
}

// Without a hook a click takes effect at once. setChecked() goes past the hook and does not emit
// changed, so a model can write its state back without starting another request.
void TestUiKit::switch_withoutHookAndFromCode() {
    Switch sw;
    QSignalSpy changed(&sw, &Switch::changed);
    QTest::mouseClick(&sw, Qt::LeftButton);
    QVERIFY(sw.isChecked());
    QCOMPARE(changed.count(), 1);
    int asks = 0;
    sw.setBeforeChange([&](bool, Switch::Done) { ++asks; });
    sw.setChecked(false); // the model says so: no ask, no user change
    QVERIFY(!sw.isChecked());
    QCOMPARE(asks, 0);
    QCOMPARE(changed.count(), 1);
}

// Covers answers that come when nobody waits for them any more. The test keeps the Done callback
// and calls it after the ask was dropped, and again after the switch was deleted.
void TestUiKit::switch_lateAnswers() {
    Switch::Done pending;
    auto sw = std::make_unique<Switch>();
    sw->setBeforeChange([&](bool, Switch::Done done) { pending = std::move(done); });
    QTest::mouseClick(sw.get(), Qt::LeftButton);
    QVERIFY(sw->isPending());
    // Set from code while asking: the ask is forgotten and its answer ignored.
    sw->setChecked(true);
    QVERIFY(!sw->isPending());
    pending(false);
    QVERIFY(sw->isChecked());
    // Starts a new ask, whose callback replaces the old one in pending.
    QTest::mouseClick(sw.get(), Qt::LeftButton);
    QVERIFY(sw->isPending());
    sw.reset();
    pending(true); // the switch is gone (its list item was rebuilt): nothing happens
}

// Steps the clock to the edge of an interval: nothing has moved at 3999 ms, and the next slide
// comes at 4000. Three intervals take the index through 1, 2 and back to 0, which makes three
// signals.
void TestUiKit::carousel_loopsAndAutoplays() {
    ManualClock clock;
    auto window = makeWindow(QSize(300, 120));
    auto* carousel = new Carousel(clock, window.get());
    carousel->setGeometry(0, 0, 300, 120);
    // With no transition the old slide is hidden at once, so visibility can be compared directly
    // after each step. The sliding move is turned on further down.
    carousel->setTransitionMs(0);
    for (const char* t : {"08:00", "12:00", "18:30"})
        carousel->addSlide(new QLabel(QString::fromLatin1(t)));
    carousel->show();
    QSignalSpy changed(carousel, &Carousel::currentChanged);
    QCOMPARE(carousel->currentIndex(), 0);
    QVERIFY(!carousel->isAutoplayRunning());

    carousel->setAutoplayInterval(4000);
    QVERIFY(carousel->isAutoplayRunning());
    clock.advance(3999);
    QCOMPARE(carousel->currentIndex(), 0);
    clock.advance(1);
    QCOMPARE(carousel->currentIndex(), 1);
    QVERIFY(carousel->slide(1)->isVisible());
    QVERIFY(!carousel->slide(0)->isVisible());
    clock.advance(4000);
    QCOMPARE(carousel->currentIndex(), 2);
    clock.advance(4000);
    QCOMPARE(carousel->currentIndex(), 0); // loops
    QCOMPARE(changed.count(), 3);

    // Steps by hand wrap round as well: back from 0 leads to the last slide, and forward from
    // there to 0.
    carousel->previous();
    QCOMPARE(carousel->currentIndex(), 2);
    carousel->next();
    QCOMPARE(carousel->currentIndex(), 0);
    // A move by hand starts the interval afresh.
    clock.advance(2000);
    carousel->setCurrentIndex(1);
    // The move by hand came 2000 ms into the interval. Had it not started the interval afresh, the
    // slide would change after another 2000 ms, well within these 3999.
    clock.advance(3999);
    QCOMPARE(carousel->currentIndex(), 1);
    clock.advance(1);
    QCOMPARE(carousel->currentIndex(), 2);

    carousel->setAutoplayInterval(0);
    QVERIFY(!carousel->isAutoplayRunning());
    clock.advance(10000);
    QCOMPARE(carousel->currentIndex(), 2);

    // With the sliding move on, both slides show during it and the new one ends in place.
    carousel->setTransitionMs(80);
    // The index changes at once, but the old slide stays visible until the 80 ms move has ended,
    // hence the polling.
    carousel->next();
    QCOMPARE(carousel->currentIndex(), 0);
    QTRY_VERIFY(!carousel->slide(2)->isVisible());
    // In place above the dots' own strip.
    QCOMPARE(carousel->slide(0)->geometry(), QRect(0, 0, carousel->width(), carousel->slideHeight()));

    // Deleting the carousel cancels its timer.
    carousel->setAutoplayInterval(1000);
    // Deleting a child by hand also takes it off its parent's list, so the window does not delete
    // it again. A timer left in the clock would call into the deleted carousel.
    delete carousel;
    QCOMPARE(clock.pendingCount(), 0);
}

// Checks when the dots appear, where they lie, that a click on one is taken and how the active one
// is painted.
void TestUiKit::carousel_dots() {
    ManualClock clock;
    auto window = makeWindow(QSize(300, 120));
    auto* carousel = new Carousel(clock, window.get());
    carousel->setGeometry(0, 0, 300, 120);
    carousel->setTransitionMs(0);
    carousel->addSlide(new QLabel(QStringLiteral("a")));
    carousel->show();
    QVERIFY(!carousel->dotsShown()); // one slide: no dots
    carousel->addSlide(new QLabel(QStringLiteral("b")));
    carousel->addSlide(new QLabel(QStringLiteral("c")));
    QVERIFY(carousel->dotsShown());
    // Inside the carousel, at the bottom edge.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(carousel->rect().contains(carousel->dotCenter(i)));
        QVERIFY(carousel->dotCenter(i).y() > 100);
    }
    QVERIFY(carousel->dotCenter(0).x() < carousel->dotCenter(1).x());

    // A click on a dot goes to that slide, also where a slide lies under it.
    const QPoint dot2 = carousel->dotCenter(2);
    clickWindowAt(window.get(), carousel->mapTo(window.get(), dot2));
    QCOMPARE(carousel->currentIndex(), 2);

    // The active dot is drawn in the accent colour.
    const QImage img = carousel->grab().toImage();
    // The picture is in device pixels while dotCenter() is in widget coordinates, so the point is
    // scaled by the pixel ratio.
    const QColor c = img.pixelColor(carousel->dotCenter(2) * img.devicePixelRatio());
    QVERIFY2(qAbs(c.hue() - Theme::accent.hue()) < 10 && c.hsvSaturation() > 120, qPrintable(c.name()));

    carousel->setDots(Carousel::Dots::None);
    QVERIFY(!carousel->dotsShown());
    // An empty carousel has no current slide, which is reported as index -1.
    carousel->clearSlides();
    QCOMPARE(carousel->count(), 0);
    QCOMPARE(carousel->currentIndex(), -1);
}

// The interval is set before there is any slide and has to be remembered: autoplay stays off with
// a single slide and starts when the second one is added.
void TestUiKit::carousel_singleSlideStays() {
    ManualClock clock;
    Carousel carousel(clock);
    carousel.setAutoplayInterval(4000);
    carousel.addSlide(new QLabel(QStringLiteral("only")));
    QVERIFY(!carousel.isAutoplayRunning());
    clock.advance(20000);
    QCOMPARE(carousel.currentIndex(), 0);
    carousel.next();
    QCOMPARE(carousel.currentIndex(), 0);
    carousel.addSlide(new QLabel(QStringLiteral("second")));
    QVERIFY(carousel.isAutoplayRunning());
}

void TestUiKit::carousel_dotsBelowTheSlidesCentred() {
    // The fault: the dots almost touched the digits above them.
    ManualClock clock;
    auto window = makeWindow(QSize(200, 100));
    Carousel carousel(clock, window.get());
    for (const QString& t : {QStringLiteral("09:00"), QStringLiteral("14:30"), QStringLiteral("18:00")})
        carousel.addSlide(new QLabel(t));
    carousel.setDots(Carousel::Dots::Inside);
    // The 44 px of height are split in two: the slides get what is left after dotRoom, and the
    // dots have the strip below.
    carousel.setGeometry(10, 10, 80, 44);
    carousel.show();
    QVERIFY(carousel.dotsShown());
    QCOMPARE(carousel.slideHeight(), 44 - Carousel::dotRoom);
    QCOMPARE(carousel.slide(0)->geometry(), QRect(0, 0, 80, 44 - Carousel::dotRoom));
    // Clear of the slide, inside the carousel.
    const QPoint first = carousel.dotCenter(0);
    // The centring check counts 7 px to the left of the first dot's centre, as it is the wide one,
    // and 3 px to the right of the last. In a centred row these outer edges add up to the width,
    // for example 25 + 55 = 80; 2 px are allowed for rounding.
    const QPoint last = carousel.dotCenter(2);
    // Takes a dot to reach 3 px up and down from its centre, and asks for about 3 px more between
    // it and the slide.
    QVERIFY(first.y() - 3 >= carousel.slide(0)->geometry().bottom() + 3);
    QVERIFY(first.y() + 3 <= 44);
    // Centred as a row (the current dot is the wide one).
    QVERIFY(qAbs((first.x() - 7) + (last.x() + 3) - 80) <= 2);
    // The hint must ask for the slide's own height and the dots' strip together, or a layout that
    // follows it would squeeze the slide.
    QVERIFY(carousel.sizeHint().height() >= carousel.slide(0)->sizeHint().height() + Carousel::dotRoom);
}

void TestUiKit::carousel_fadeNeverShowsACutSlide() {
    // The fault: a frame mid-way through the move showed a time cut by the edge.
    ManualClock clock;
    auto window = makeWindow(QSize(200, 100));
    Carousel carousel(clock, window.get());
    carousel.addSlide(new QLabel(QStringLiteral("09:00")));
    carousel.addSlide(new QLabel(QStringLiteral("14:30")));
    carousel.setGeometry(10, 10, 80, 44);
    // In a fade both slides lie on top of each other at full size, so no frame can show one that
    // is partly moved out of view.
    carousel.setTransition(Carousel::Transition::Fade);
    carousel.setTransitionMs(300);
    carousel.show();
    QVERIFY(carousel.isVisible());
    carousel.next(); // the move starts now and runs on
    for (int i : {0, 1}) {
        // Looked at right after next(), while the move of 300 ms is still running, so both slides
        // have to be visible.
        QWidget* s = carousel.slide(i);
        QVERIFY(s->isVisible());
        QCOMPARE(s->geometry(), QRect(0, 0, 80, carousel.slideHeight()));
    }
    QTRY_VERIFY(!carousel.slide(0)->isVisible());
    QCOMPARE(carousel.slide(1)->geometry().topLeft(), QPoint(0, 0));
    QVERIFY(!carousel.slide(1)->graphicsEffect()); // fully shown again
}

void TestUiKit::popover_placement_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("expected");
    // The size given to placement() includes the shadow margin m, so m is taken off to leave the
    // visible card 8 px from the anchor. In the first row the anchor ends at 250, which gives x =
    // 258 - m; its centre is at 314 and half the popover's height is 50, which gives y = 264.
    const int m = Popover::softShadowMargin;
    const int gap = 8;
    // Screen 0,0 1000x800; popover 200x100.
    QTest::newRow("right, centred") << int(Popover::Side::Right) << QRect(100, 300, 150, 30)
                                    << QPoint(250 + gap - m, 314 - 50); // QRect::center rounds down
    // The anchor ends at 950, and another 200 px would pass the screen's width of 1000, so the
    // popover goes to the other side.
    QTest::newRow("right flips left")
        << int(Popover::Side::Right) << QRect(850, 300, 100, 30) << QPoint(850 - gap + m - 200, 314 - 50);
    QTest::newRow("left") << int(Popover::Side::Left) << QRect(500, 300, 100, 30)
                          << QPoint(500 - gap + m - 200, 264);
    // Centring on the anchor would give y = 9 - 50 = -41, which is off the screen and is moved to
    // 0.
    QTest::newRow("right, pushed down from the top")
        << int(Popover::Side::Right) << QRect(100, 0, 150, 20) << QPoint(250 + gap - m, 0);
    QTest::newRow("below") << int(Popover::Side::Below) << QRect(400, 100, 100, 30)
                           << QPoint(349, 130 + gap - m);
    // The anchor ends at 780, and another 100 px would pass the screen's height of 800, so the
    // popover goes above it. Across, the anchor's centre 449 less half the width gives 349.
    QTest::newRow("below flips above")
        << int(Popover::Side::Below) << QRect(400, 750, 100, 30) << QPoint(349, 750 - gap + m - 100);
}

// placement() is worked out from rectangles alone, so the rows can assume a 1000 x 800 screen
// without having a window or a real one of that size.
void TestUiKit::popover_placement() {
    QFETCH(int, side);
    QFETCH(QRect, anchor);
    QFETCH(QPoint, expected);
    QCOMPARE(Popover::placement(anchor, QSize(200, 100), QRect(0, 0, 1000, 800), Popover::Side(side), 8,
                                Popover::softShadowMargin),
             expected);
}

void TestUiKit::popover_besideAnchorAndOutsideClick() {
    auto window = makeWindow(QSize(400, 300));
    window->move(100, 100);
    auto* edit = new QLineEdit(window.get());
    edit->setGeometry(20, 100, 120, 32);
    edit->show();
    Popover popover(window.get());
    popover.setGap(8);
    auto* content = new QLabel(QStringLiteral("08 : 30"));
    content->setFixedSize(120, 80);
    popover.setContent(content);
    QSignalSpy closed(&popover, &Popover::closed);
    popover.showBeside(edit);
    QVERIFY(popover.isVisible());
    // A card laid over the window, so its shadow shows without a compositor.
    QVERIFY(!popover.isWindow());
    QCOMPARE(popover.parentWidget(), window.get());
    QCOMPARE(popover.shownSide(), Popover::Side::Right);
    const QRect anchorRect(edit->mapTo(window.get(), QPoint(0, 0)), edit->size());
    // The box covers x = 20 to 139. One pixel more and the gap of 8 put the visible card at 148,
    // and the popover itself starts earlier by its shadow margin.
    QCOMPARE(popover.x(), anchorRect.right() + 1 + 8 - popover.shadowMargin());
    QVERIFY(qAbs(popover.geometry().center().y() - anchorRect.center().y()) <= 1);
    // Its pointer reaches towards the box, at the box's height.
    const QPoint tip = popover.mapTo(window.get(), popover.pointerTip());
    // The tip has to lie in the gap: past the box, but no more than 8 px away from it.
    QVERIFY(tip.x() > anchorRect.right() && tip.x() - anchorRect.right() <= 8);
    QVERIFY(qAbs(tip.y() - anchorRect.center().y()) <= 1);

    // A click elsewhere in the window, through the window system as a user's would.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 250));
    QTRY_VERIFY(!popover.isVisible());
    QCOMPARE(closed.count(), 1);
}

void TestUiKit::menu_standsOffAWhiteForm() {
    // The fault: menus had a border of the divider's tone and vanished into
    // the white form behind them.
    QMenu menu;
    menu.addAction(QStringLiteral("删除闹钟"));
    menu.addAction(QStringLiteral("移动"));
    menu.popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QImage img = menu.grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    // Takes widget coordinates and scales them to the picture's device pixels, so that the edges
    // are hit at any pixel ratio.
    const auto at = [&](int x, int y) { return img.pixelColor(QPoint(x, y) * dpr); };
    const int mid = menu.width() / 2;
    // The bottom edge, deeper than the sides, and far from the form's white.
    QVERIFY2(at(mid, menu.height() - 2).lightness() < Theme::border.lightness() - 10,
             qPrintable(at(mid, menu.height() - 2).name()));
    // The sides have weaker limits than the bottom edge: the right one only has to be darker than
    // Theme::border, and the left one darker than Theme::divider.
    QVERIFY(at(menu.width() - 1, menu.height() / 2).lightness() < Theme::border.lightness());
    QVERIFY(at(0, menu.height() / 2).lightness() < Theme::divider.lightness());
    menu.hide();
}

void TestUiKit::numberBox_correctsWhenEditingEnds_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected");
    QTest::newRow("in range") << QStringLiteral("12") << 12;
    QTest::newRow("below the minimum") << QStringLiteral("0") << 1;
    QTest::newRow("above the maximum") << QStringLiteral("99999") << 1440;
    // An emptied box goes back to its last value, 5. The row with letters ends the same way
    // because none of them is taken, and 2.5 loses its point and becomes 25.
    QTest::newRow("emptied") << QString() << 5;
    QTest::newRow("letters are not taken") << QStringLiteral("ab") << 5;
    QTest::newRow("a fraction is not taken") << QStringLiteral("2.5") << 25;
}

void TestUiKit::numberBox_correctsWhenEditingEnds() {
    QFETCH(QString, typed);
    QFETCH(int, expected);
    auto window = makeWindow(QSize(200, 80));
    auto* box = new NumberBox(1, 1440, 112, window.get());
    box->setValue(5);
    box->show();
    QCOMPARE(box->width(), 112);
    box->setFocus();
    // Clears the 5 written by setValue(), so that the typed text replaces it and is not added to
    // it. Return then ends the editing, which is when the value is corrected.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    if (!typed.isEmpty())
        QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->value(), expected);
    QCOMPARE(box->text(), QString::number(expected));
}

void TestUiKit::tabStrip_tabsAndCorner() {
    auto window = makeWindow();
    auto* strip = new TabStrip(*catalogue_, window.get());
    strip->setGeometry(0, 0, 560, 36);
    for (const QString& name : {QStringLiteral("　甲　"), QStringLiteral("　乙　"), QStringLiteral("　丙　"),
                                QStringLiteral("　丁　")})
        strip->addTab(name);
    // Answers the index of the new tab, here 4. Its text is looked up again on a language switch,
    // while the names given to addTab() must stay as they are.
    const int translated = strip->addTabKey(QStringLiteral("每周"));
    auto* refresh = new IconButton(QStringLiteral("refresh"));
    strip->setCornerWidget(refresh);
    strip->show();
    QSignalSpy changed(strip, &TabStrip::currentChanged);
    QCOMPARE(strip->count(), 5);
    QCOMPARE(strip->currentIndex(), 0);
    // The click goes to the inner tab bar, as tabRect() is given in its coordinates.
    QTest::mouseClick(strip->tabBar(), Qt::LeftButton, {}, strip->tabBar()->tabRect(2).center());
    QCOMPARE(strip->currentIndex(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), 2);
    // The corner widget sits at the right end.
    QVERIFY(refresh->isVisible());
    QVERIFY(refresh->geometry().right() > 500);
    QVERIFY(refresh->geometry().left() > strip->tabBar()->geometry().right());
    QCOMPARE(strip->tabText(translated), QStringLiteral("每周"));
    catalogue_->setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(strip->tabText(translated), QStringLiteral("每週"));
    QCOMPARE(strip->tabText(0), QStringLiteral("　甲　"));
    catalogue_->setLanguage(QStringLiteral("zh-CN"));
}

// Registers both the host command and the event that closing could lead to, and counts them. In
// the main form the close button must call hide_main_window once and raise no close request.
void TestUiKit::titleBar_mainForm() {
    HostBridge bridge;
    HostClient host(bridge);
    int hides = 0;
    bridge.registerCommand(QStringLiteral("hide_main_window"), {}, [&](const HostCall&, HostReply reply) {
        ++hides;
        reply(HostResult::ok());
    });
    QList<QJsonValue> closeEvents;
    bridge.listen(QStringLiteral("alarm-close-request"), [&](const QJsonValue& v) { closeEvents.append(v); });

    auto window = makeWindow();
    auto* bar = new TitleBar(*catalogue_, host, window.get());
    bar->setGeometry(0, 0, 560, TitleBar::barHeight);
    bar->show();
    QVERIFY(bar->isMainTitle());
    QVERIFY(bar->property("isMainTitle").toBool());
    QCOMPARE(bar->titleText(), QStringLiteral("Brimbell"));
    for (IconButton* b : {bar->menuButton(), bar->contactButton(), bar->settingsButton(), bar->todayButton(),
                          bar->closeButton()})
        QVERIFY(b->isVisible());
    // Menu left of the title, the others right of it.
    QVERIFY(bar->menuButton()->x() < bar->findChild<QLabel*>()->x());
    QVERIFY(bar->contactButton()->x() > bar->findChild<QLabel*>()->geometry().right());

    // Pairs each button with the signal it must emit, held as a pointer to member function, and
    // with a name for the failure message.
    struct Case {
        IconButton* button;
        const char* name;
        void (TitleBar::*signal)();
    };
    const Case cases[] = {{bar->menuButton(), "menu", &TitleBar::menuClicked},
                          {bar->contactButton(), "contact", &TitleBar::contactClicked},
                          {bar->settingsButton(), "settings", &TitleBar::settingsClicked},
                          {bar->todayButton(), "today", &TitleBar::todayClicked},
                          {bar->closeButton(), "close", &TitleBar::closeClicked}};
    for (const Case& c : cases) {
        // A new spy for each button, so that signals seen earlier are not counted again.
        QSignalSpy spy(bar, c.signal);
        QTest::mouseClick(c.button, Qt::LeftButton);
        QVERIFY2(spy.count() == 1, c.name);
    }
    // The command need not have reached the bridge by the time the click returns, hence the
    // polling.
    QTRY_COMPARE(hides, 1);
    // Gives a late event the chance to arrive. Without this the list could be empty only because
    // it was looked at too early.
    QCoreApplication::processEvents();
    QVERIFY(closeEvents.isEmpty()); // the main window's close only hides it

    QSignalSpy drag(bar, &DragArea::moveRequested);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(280, 20));
    QCOMPARE(drag.count(), 1);
}

// The counterpart to the main form: the same close button now raises alarm-close-request with the
// popup's id and must leave the main window alone.
void TestUiKit::titleBar_popupCloseEmitsHostEvent() {
    HostBridge bridge;
    HostClient host(bridge);
    int hides = 0;
    bridge.registerCommand(QStringLiteral("hide_main_window"), {}, [&](const HostCall&, HostReply reply) {
        ++hides;
        reply(HostResult::ok());
    });
    QList<QJsonValue> closeEvents;
    bridge.listen(QStringLiteral("alarm-close-request"), [&](const QJsonValue& v) { closeEvents.append(v); });

    auto window = makeWindow(QSize(320, 160));
    auto* bar = new TitleBar(*catalogue_, host, window.get());
    // Set by name and not through the setters, so this also checks that both are declared as Qt
    // properties. Otherwise popupId() and the buttons' visibility would not change.
    bar->setProperty("isMainTitle", false);
    bar->setProperty("popupId", QStringLiteral("popup-7"));
    bar->setGeometry(0, 0, 320, TitleBar::barHeight);
    bar->show();
    QCOMPARE(bar->popupId(), QStringLiteral("popup-7"));
    for (IconButton* b : {bar->menuButton(), bar->contactButton(), bar->settingsButton(), bar->todayButton()})
        QVERIFY(!b->isVisible());
    QVERIFY(bar->closeButton()->isVisible());
    QCOMPARE(bar->titleText(), QStringLiteral("Brimbell"));

    // Has to be announced before the click that causes it. The test fails if this exact line is
    // not logged.
    QTest::ignoreMessage(QtInfoMsg, "[titlebar] emit alarm-close-request, popupId: popup-7");
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    QTRY_COMPARE(closeEvents.size(), 1);
    QCOMPARE(closeEvents.first().toObject(),
             QJsonObject({{QStringLiteral("popup_id"), QStringLiteral("popup-7")}}));
    QCoreApplication::processEvents();
    QCOMPARE(hides, 0);
}

// The bar has to follow a language switch by itself, in its tool tips and in the accessible name
// read here, while the title stays the same.
void TestUiKit::titleBar_retranslates() {
    HostBridge bridge;
    HostClient host(bridge);
    TitleBar bar(*catalogue_, host);
    QCOMPARE(bar.settingsButton()->toolTip(), QStringLiteral("设置"));
    QCOMPARE(bar.contactButton()->toolTip(), QStringLiteral("联系我"));
    QCOMPARE(bar.todayButton()->toolTip(), QStringLiteral("今日闹钟"));
    catalogue_->setLanguage(QStringLiteral("zh-TW"));
    QCOMPARE(bar.settingsButton()->toolTip(), QStringLiteral("設定"));
    QCOMPARE(bar.settingsButton()->accessibleName(), QStringLiteral("設定"));
    QCOMPARE(bar.contactButton()->toolTip(), QStringLiteral("聯繫我"));
    QCOMPARE(bar.todayButton()->toolTip(), QStringLiteral("今日鬧鐘"));
    QCOMPARE(bar.closeButton()->toolTip(), QStringLiteral("關閉"));
    QCOMPARE(bar.titleText(), QStringLiteral("Brimbell"));
    catalogue_->setLanguage(QStringLiteral("zh-CN"));
}

// Each row expects six weeks that start on a Monday. For December 2026 that is 1 day of November,
// 31 of December and 10 of January, 42 in all. February 2026 starts on a Sunday and so has 6 days
// of January in front.
void TestUiKit::monthGrid_shownDates_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("starts on a Tuesday") << 2026 << 12 << QDate(2026, 11, 30) << QDate(2027, 1, 10);
    QTest::newRow("starts on a Monday") << 2026 << 6 << QDate(2026, 6, 1) << QDate(2026, 7, 12);
    QTest::newRow("starts on a Sunday") << 2026 << 2 << QDate(2026, 1, 26) << QDate(2026, 3, 8);
}

void TestUiKit::monthGrid_shownDates() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    ManualClock clock(QDateTime(QDate(2026, 12, 21), QTime(9, 0)).toMSecsSinceEpoch());
    MonthGrid grid(clock);
    grid.resize(grid.sizeHint());
    grid.setMonth(year, month);
    QCOMPARE(grid.firstShownDate(), first);
    QCOMPARE(grid.firstShownDate().dayOfWeek(), 1);
    QVERIFY(!grid.cellRect(first).isEmpty());
    QVERIFY(!grid.cellRect(last).isEmpty());
    // A date just outside the page has no cell, which cellRect() reports as an empty rectangle.
    QVERIFY(grid.cellRect(first.addDays(-1)).isEmpty());
    QVERIFY(grid.cellRect(last.addDays(1)).isEmpty());
    // Every shown date maps back from the middle of its cell.
    for (QDate d = first; d <= last; d = d.addDays(1))
        QCOMPARE(grid.dateAt(grid.cellRect(d).center()), d);
}

// Turns the pages with the buttons from December 2026 to January 2027, back to December and on to
// November, which makes three monthChanged signals.
void TestUiKit::monthGrid_navigationAndClicks() {
    ManualClock clock(QDateTime(QDate(2026, 12, 21), QTime(9, 0)).toMSecsSinceEpoch());
    auto window = makeWindow(QSize(560, 600));
    auto* grid = new MonthGrid(clock, window.get());
    grid->setGeometry(0, 0, 560, grid->sizeHint().height());
    grid->show();
    QCOMPARE(grid->year(), 2026);
    QCOMPARE(grid->month(), 12);
    QCOMPARE(grid->titleText(), QStringLiteral("2026年12月"));
    QSignalSpy monthChanged(grid, &MonthGrid::monthChanged);
    QSignalSpy clicked(grid, &MonthGrid::dateClicked);

    auto buttons = grid->findChildren<IconButton*>();
    QCOMPARE(buttons.size(), 2);
    // The two buttons are told apart by their icon, so the test does not depend on the order in
    // which the grid creates them.
    IconButton* previous = buttons[0]->iconName() == QLatin1String("chevron-left") ? buttons[0] : buttons[1];
    IconButton* next = previous == buttons[0] ? buttons[1] : buttons[0];
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(grid->year(), 2027); // over the year's end
    QCOMPARE(grid->month(), 1);
    QTest::mouseClick(previous, Qt::LeftButton);
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(grid->month(), 11);
    QCOMPARE(monthChanged.count(), 3);

    // A day of the neighbouring month is clickable too.
    const QDate neighbour(2026, 12, 1);
    // On the page for November, 1 December lies among the cells that follow the month's last day.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(neighbour).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toDate(), neighbour);
    QCOMPARE(grid->selectedDate(), neighbour);
    QCOMPARE(grid->month(), 11); // clicking does not turn the page

    QPushButton* today = grid->findChild<QPushButton*>();
    QCOMPARE(today->text(), QStringLiteral("今天"));
    // Goes back to the clock's date, 21 December 2026: one click both turns the page and selects
    // the day.
    QTest::mouseClick(today, Qt::LeftButton);
    QCOMPARE(grid->month(), 12);
    QCOMPARE(grid->selectedDate(), QDate(2026, 12, 21));

    // The owner's cell height: the grid is exactly as tall as the formula expects.
    grid->setCellHeight(46);
    // The height is made up of the header, its spacing, the weekday row, six rows of cells and the
    // border lines. At 46 px the rows alone take 276.
    QCOMPARE(grid->sizeHint().height(), grid->headerHeight() + MonthGrid::headerSpacing +
                                            grid->weekdayRowHeight() + 6 * 46 + MonthGrid::borderCount);
    grid->resize(560, grid->sizeHint().height());
    QCOMPARE(grid->cellRect(QDate(2026, 12, 21)).height(), 46);
    // 10 January 2027 is in the last cell of the December page, so when this one fits, the rows
    // above it do too.
    QVERIFY(grid->cellRect(QDate(2027, 1, 10)).bottom() < grid->height());
}

void TestUiKit::monthGrid_entriesAndToolTips() {
    ManualClock clock(QDateTime(QDate(2026, 12, 21), QTime(9, 0)).toMSecsSinceEpoch());
    MonthGrid grid(clock);
    grid.resize(grid.sizeHint());
    QHash<QString, QList<MonthGrid::Entry>> entries;
    entries.insert(QStringLiteral("2026-12-24"), {{QStringLiteral("晨跑"), QStringLiteral("07:30")},
                                                  {QStringLiteral("聚餐"), QStringLiteral("18:00、19:30")}});
    grid.setEntries(entries);
    QCOMPARE(grid.entriesOn(QDate(2026, 12, 24)).size(), 2);
    // One line for each entry in the order given, with the time first, then two spaces and the
    // name.
    QCOMPARE(grid.toolTipFor(QDate(2026, 12, 24)), QStringLiteral("07:30  晨跑\n18:00、19:30  聚餐"));
    QVERIFY(grid.toolTipFor(QDate(2026, 12, 25)).isEmpty());
    // The names are drawn in the cell: it holds accent-tinted pixels, an empty cell none.
    const QImage img = grid.grab().toImage();
    // Looks for a single pixel near the accent's hue and stops there. Nearly grey pixels are left
    // out, because their hue says little.
    auto tinted = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = img.pixelColor(QPoint(x, y) * img.devicePixelRatio());
                if (c.hsvSaturation() > 20 && qAbs(c.hue() - Theme::accent.hue()) < 12)
                    return true;
            }
        return false;
    };
    // The top 30 px of both cells are left out, so only what is drawn below them can decide the
    // result.
    QVERIFY(tinted(grid.cellRect(QDate(2026, 12, 24)).adjusted(0, 30, 0, 0)));
    QVERIFY(!tinted(grid.cellRect(QDate(2026, 12, 25)).adjusted(0, 30, 0, 0)));
}

void TestUiKit::gallery() {
    // Every kit widget builds and paints in its typical scenes; the pictures
    // to look at come from brimbell-pictures (scripts/screenshots --views).
    QStringList faults;
    // The sink accepts every picture and only notes the bad ones, so painted has all the names and
    // a failure lists each bad picture, not just the first.
    const QStringList painted =
        paintKitGallery(*catalogue_, [&](const QPixmap& picture, const QString& name) {
            const QImage img = picture.toImage();
            if (img.isNull() || img.width() <= 40 || img.height() <= 20)
                faults.append(name);
            return true;
        });
    // A run offers 15 pictures, or 16 on xcb. The limit is lower, so taking out a scene does not
    // break the test.
    QVERIFY(painted.size() >= 10);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u", ")));
}

// Makes the application object that initTestCase() reaches through qApp, then runs the slots. The
// moc file has to be included because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestUiKit)
#include "tst_ui_kit.moc"
