// SPDX-License-Identifier: MIT
// The workbook reader against workbooks of several producers, and against
// hostile files.
#include "tests/course/workbook_fixtures.h"
#include "ui/course/cell_ref.h"
#include "ui/course/sheet_colour.h"
#include "ui/course/workbook_reader.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>
#include <QtEndian>

using namespace brimbell;
using namespace brimbell::testing;

namespace {

// Expected JSON written with single quotes, which none of the texts holds.
QByteArray q(const char* text) {
    // Every single quote is replaced, even one after a backslash, so \' in a text turns into the
    // escaped \" of JSON. The rest is compared byte for byte, including the space after each colon
    // and comma.
    return QByteArray(text).replace('\'', '"');
}

// Keys have the form c<row>_<column>, counted from 1, so c4_3 is row 4, column 3. The pointer
// leads into p and is good only as long as p lives unchanged.
const PreviewCell* cellAt(const SheetPreview& p, const QString& key) {
    for (const PreviewRow& row : p.rows) {
        for (const PreviewCell& cell : row.cells) {
            if (cell.key == key)
                return &cell;
        }
    }
    // Null is a result in its own right: positions covered by a merged area have no cell, and
    // tests rely on that to see that the area was applied.
    return nullptr;
}

} // namespace

// initTestCase makes one workbook for each producer and reads it once into books_; the tests of
// texts, styles and sizes then look cells up there without changing anything. The other tests
// either build small sheets or whole files in memory, or call the formatting and reference
// functions directly.
class TestWorkbookReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The keys are the names that the first column of the tables uses, such as template, openpyxl,
    // xlsxwriter, large and libreoffice.
    QHash<QString, SheetPreview> books_; // by producer
    // Gathers one line for each workbook that could not be read, so a single run names all of
    // them.
    QString setupError_;

    // A QVERIFY in here would leave only this helper and let initTestCase carry on, so a failure
    // is noted in setupError_ and checked there.
    void load(const QString& key, const QString& file) {
        const WorkbookReadResult r = readWorkbookPreview(readAll(file));
        if (!r.ok())
            setupError_ += key + QStringLiteral(": ") + r.error + u'\n';
        else
            books_.insert(key, *r.preview);
    }

    // The reference points into books_ and stays good because nothing is inserted after
    // initTestCase.
    const SheetPreview& book(const QString& key) {
        const auto it = books_.constFind(key);
        // constFind does not insert an empty preview for an unknown key, as operator[] would.
        // There is nothing to refer to then, so a mistyped name ends the program.
        if (it == books_.constEnd())
            qFatal("no workbook %s", qPrintable(key));
        return *it;
    }

private Q_SLOTS:
    // QTest calls this before the other tests and runs none of them if it fails, so they may take
    // it that their workbooks are loaded.
    void initTestCase() {
        // The workbooks are written into this directory, so it is checked before anything else.
        QVERIFY(dir_.isValid());
        QList<TestWorkbook> books;
        const QString e = makeTestWorkbooks(QDir(dir_.path()), &books);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        for (const TestWorkbook& b : books)
            load(b.key, b.file);
        // Checked after the loop, so that one broken workbook does not hide the next.
        QVERIFY2(setupError_.isEmpty(), qPrintable(setupError_));
    }

    // One table for all producers, because the same kind of value is stored differently by each of
    // them while the shown text has to follow the same rules.
    void cellTexts_data() {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("text");
        QTest::newRow("template header") << "template"
                                         << "c1_1"
                                         << "节次";
        QTest::newRow("template time") << "template"
                                       << "c2_2"
                                       << "06:40-07:00";
        // The period number is text in the file and must come out as 1, not as 1.0 or empty.
        QTest::newRow("template period number stored as text") << "template"
                                                               << "c4_1"
                                                               << "1";
        QTest::newRow("template course") << "template"
                                         << "c4_3"
                                         << "高等数学";
        // An empty cell inside the used area still exists, with empty text; only covered or
        // outside positions have none.
        QTest::newRow("template empty course cell") << "template"
                                                    << "c4_4"
                                                    << "";
        QTest::newRow("openpyxl text") << "openpyxl"
                                       << "c1_1"
                                       << "text";
        QTest::newRow("openpyxl 1") << "openpyxl"
                                    << "c1_2"
                                    << "1";
        QTest::newRow("openpyxl 0.5") << "openpyxl"
                                      << "c1_3"
                                      << "0.5";
        QTest::newRow("openpyxl 1234567") << "openpyxl"
                                          << "c1_4"
                                          << "1234567";
        QTest::newRow("openpyxl boolean") << "openpyxl"
                                          << "c1_5"
                                          << "TRUE";
        // Formulas are not computed. Without a stored result the cell shows nothing, not the
        // formula.
        QTest::newRow("openpyxl formula without result") << "openpyxl"
                                                         << "c1_6"
                                                         << "";
        // A date without a time of day is shown without one; the next row has a time and shows it
        // to the minute.
        QTest::newRow("openpyxl date") << "openpyxl"
                                       << "c2_1"
                                       << "2024-09-01";
        QTest::newRow("openpyxl date-time") << "openpyxl"
                                            << "c2_2"
                                            << "2024-09-01 08:30";
        // An error cell shows its code as text.
        QTest::newRow("openpyxl error") << "openpyxl"
                                        << "c2_3"
                                        << "#N/A";
        // Small numbers stay in plain digits down to this size; numbersAndDates shows 1.5e-7 in
        // exponent form.
        QTest::newRow("openpyxl small number") << "openpyxl"
                                               << "c2_4"
                                               << "-0.000001";
        // The row is hidden by a height of 0, not by leaving its cells out.
        QTest::newRow("openpyxl hidden row keeps its cell") << "openpyxl"
                                                            << "c6_1"
                                                            << "hidden row";
        // The runs of a formatted text are joined in order; their own formats do not show.
        QTest::newRow("xlsxwriter rich text") << "xlsxwriter"
                                              << "c1_1"
                                              << "plain bold end";
        QTest::newRow("xlsxwriter formula number") << "xlsxwriter"
                                                   << "c1_2"
                                                   << "2";
        // A boolean that a formula gave is shown in lower case, while a boolean cell shows TRUE or
        // FALSE in capitals. Both forms are pinned here.
        QTest::newRow("xlsxwriter formula boolean") << "xlsxwriter"
                                                    << "c1_3"
                                                    << "true";
        QTest::newRow("xlsxwriter formula text") << "xlsxwriter"
                                                 << "c1_4"
                                                 << "ab";
        QTest::newRow("xlsxwriter boolean") << "xlsxwriter"
                                            << "c1_5"
                                            << "FALSE";
        // This workbook counts its days from 1904, so the reader must take the flag from the
        // workbook to arrive at the same date as in the openpyxl rows.
        QTest::newRow("xlsxwriter 1904 date-time") << "xlsxwriter"
                                                   << "c2_1"
                                                   << "2024-09-01 08:30";
        // Serial 45536 in the 1904 system: 44074 is 2024-09-01 there, and 1462 days more lead to
        // 2028-09-02. The quoted and bracketed parts of the format must not hide its date letters.
        QTest::newRow("xlsxwriter 1904 serial, quoted and bracketed format") << "xlsxwriter"
                                                                             << "c2_2"
                                                                             << "2028-09-02";
        // The only d of the format stands in quotes, so the value stays a number.
        QTest::newRow("xlsxwriter quoted d is no date") << "xlsxwriter"
                                                        << "c2_3"
                                                        << "45536";
        QTest::newRow("xlsxwriter hyperlink") << "xlsxwriter"
                                              << "c2_4"
                                              << "link text";
        QTest::newRow("xlsxwriter merge corner") << "xlsxwriter"
                                                 << "c3_1"
                                                 << "merged";
        // Lies in a hidden row and a hidden column at once and is still delivered with its text.
        QTest::newRow("xlsxwriter hidden cell") << "xlsxwriter"
                                                << "c5_5"
                                                << "in hidden row and column";
        QTest::newRow("large first") << "large"
                                     << "c1_1"
                                     << "0";
        // 19939 fits 199 * 100 + 39, the row and column counted from 0. It is the last position
        // kept, as the preview ends at row 200 and column 40.
        QTest::newRow("large last shown") << "large"
                                          << "c200_40"
                                          << "19939";
        // The merged area runs past row 200. Cutting it there must not lose the text of its
        // corner.
        QTest::newRow("large merge clipped") << "large"
                                             << "c190_1"
                                             << "long";
        QTest::newRow("libreoffice text") << "libreoffice"
                                          << "c1_1"
                                          << "节次";
        QTest::newRow("libreoffice number") << "libreoffice"
                                            << "c1_2"
                                            << "42";
        QTest::newRow("libreoffice date") << "libreoffice"
                                          << "c1_3"
                                          << "2024-09-01";
        QTest::newRow("libreoffice merge corner") << "libreoffice"
                                                  << "c2_2"
                                                  << "merged";
    }
    void cellTexts() {
        QFETCH(QString, book);
        QFETCH(QString, cell);
        QFETCH(QString, text);
        // QFETCH declares a local variable named book, which hides the method; this-> reaches it.
        const PreviewCell* c = cellAt(this->book(book), cell);
        // A missing cell is reported by its key here, before the pointer is used.
        QVERIFY2(c, qPrintable(cell));
        QCOMPARE(c->text, text);
    }

    // openpyxl's default font colour is theme index 1: the text colour dk1
    // (000000), as spreadsheet programs show it.
    void cellStyles_data() {
        // The style is compared as JSON text, so the order of its keys is part of the expectation,
        // and a key that is absent means that nothing is set. Font sizes are in pixels: the usual
        // 11 points give 11 * 96 / 72 = 14.67, shown as 15.
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QByteArray>("style");
        // The same border goes into all four sides of the template cells, so it is written once
        // and put in between the pieces.
        const QByteArray border = q("'width': 1, 'style': 'solid', 'color': '#333333'");
        // The last piece, }}, holds no quotes and needs no q(). It closes the left border and the
        // style itself.
        QTest::newRow("template A1")
            << "template"
            << "c1_1"
            << q("{'fontFamily': ['微软雅黑', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'bold': "
                 "true, 'color': '#C0C0C0', 'background': '#2A2A2A', 'hAlign': 'center', 'vAlign': 'middle', "
                 "'borderTop': {") +
                   border + q("}, 'borderRight': {") + border + q("}, 'borderBottom': {") + border +
                   q("}, 'borderLeft': {") + border + "}}";
        // Unlike the header cell, the time cell wraps and is not bold.
        QTest::newRow("template time of a class row")
            << "template"
            << "c4_2"
            << q("{'fontFamily': ['微软雅黑', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 13, 'color': "
                 "'#808080', 'background': '#242424', 'hAlign': 'center', 'vAlign': 'middle', 'wrap': true, "
                 "'borderTop': {") +
                   border + q("}, 'borderRight': {") + border + q("}, 'borderBottom': {") + border +
                   q("}, 'borderLeft': {") + border + "}}";
        // Underline and strike-through share one property, so both words must appear in a single
        // value.
        QTest::newRow("openpyxl font")
            << "openpyxl"
            << "c3_1"
            << (q("{'fontFamily': ['Arial', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 16, 'bold': true, "
                  "'italic': true, 'textDecoration': 'underline line-through', 'color': '#FF0000', "
                  "'background': '#FFFFFF', 'vAlign': 'bottom'}"));
        QTest::newRow("openpyxl opaque fill")
            << "openpyxl"
            << "c3_2"
            << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'color': "
                  "'#000000', 'background': '#00B050', 'vAlign': 'bottom'}"));
        // An alpha of 128 out of 255 gives 0.502. Only colours that are partly transparent are
        // written as rgba; opaque ones use the # form.
        QTest::newRow("openpyxl half-transparent fill")
            << "openpyxl"
            << "c3_3"
            << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'color': "
                  "'#000000', 'background': 'rgba(0, 176, 80, 0.502)', 'vAlign': 'bottom'}"));
        // A fill with alpha 0 counts as no fill, and the white default takes its place.
        QTest::newRow("openpyxl transparent fill shows white")
            << "openpyxl"
            << "c3_4"
            << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'color': "
                  "'#000000', 'background': '#FFFFFF', 'vAlign': 'bottom'}"));
        // #95B3D7 is the accent colour #4F81BD lightened by 0.4, a pair that the colours table
        // also checks without a workbook.
        QTest::newRow("openpyxl theme colour lighter")
            << "openpyxl"
            << "c3_5" << (q("{'color': '#95B3D7', 'background': '#FFFFFF', 'vAlign': 'bottom'}"));
        // Here the theme colour is a fill: the same accent darkened by a quarter.
        QTest::newRow("openpyxl theme colour darker")
            << "openpyxl"
            << "c3_6"
            << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'color': "
                  "'#000000', 'background': '#376092', 'vAlign': 'bottom'}"));
        // Each side has its own width, style and colour, and the four are written in the order
        // top, right, bottom, left. A double line takes 3 pixels, as it needs two strokes and a
        // gap.
        QTest::newRow("openpyxl borders")
            << "openpyxl"
            << "c7_1"
            << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'color': "
                  "'#000000', 'background': '#FFFFFF', 'vAlign': 'bottom', 'borderTop': {'width': 1, "
                  "'style': 'solid', 'color': '#333333'}, 'borderRight': {'width': 2, 'style': 'solid', "
                  "'color': '#000000'}, 'borderBottom': {'width': 1, 'style': 'dashed', 'color': '#0000FF'}, "
                  "'borderLeft': {'width': 3, 'style': 'double', 'color': '#000000'}}"));
        // Line kinds that the display does not know are mapped to near ones: hair to dotted,
        // slanted to dashed. The two sides without a border have no key.
        QTest::newRow("openpyxl hair and slant borders")
            << "openpyxl"
            << "c7_2"
            << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'color': "
                  "'#000000', 'background': '#FFFFFF', 'vAlign': 'bottom', 'borderTop': {'width': 1, "
                  "'style': 'dotted', 'color': '#000000'}, 'borderBottom': {'width': 1, 'style': 'dashed', "
                  "'color': '#000000'}}"));
        QTest::newRow("openpyxl centred and wrapped")
            << "openpyxl"
            << "c8_1"
            << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'color': "
                  "'#000000', 'background': '#FFFFFF', 'hAlign': 'center', 'vAlign': 'middle', 'wrap': "
                  "true}"));
        // An indent turns into left padding in pixels and comes with an explicit left alignment.
        QTest::newRow("openpyxl indent") << "openpyxl"
                                         << "c8_2"
                                         << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], "
                                               "'fontSize': 15, 'color': '#000000', 'background': '#FFFFFF', "
                                               "'hAlign': 'left', 'vAlign': 'bottom', 'paddingLeft': 20}"));
        // A number whose style asks for general alignment is set left, whereas the number without
        // a style in the next row goes right. The two cases belong together and differ on purpose
        // in this table.
        QTest::newRow("openpyxl number aligned general is left")
            << "openpyxl"
            << "c8_3"
            << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'color': "
                  "'#000000', 'background': '#FFFFFF', 'hAlign': 'left', 'vAlign': 'bottom'}"));
        QTest::newRow("openpyxl number without style is right")
            << "openpyxl"
            << "c8_4" << (q("{'background': '#FFFFFF', 'hAlign': 'right', 'vAlign': 'bottom'}"));
        // Distributed alignment has no direct match in the display and is shown as justified.
        QTest::newRow("openpyxl distributed and top")
            << "openpyxl"
            << "c8_5"
            << (q("{'fontFamily': ['Calibri', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'color': "
                  "'#000000', 'background': '#FFFFFF', 'hAlign': 'justify', 'vAlign': 'top'}"));
        // A position inside the used area for which no cell is stored gets the bare defaults,
        // white and bottom aligned, and no horizontal alignment.
        QTest::newRow("openpyxl empty position")
            << "openpyxl"
            << "c6_6" << (q("{'background': '#FFFFFF', 'vAlign': 'bottom'}"));
        QTest::newRow("large styled number")
            << "large"
            << "c2_2"
            << (q("{'fontFamily': ['Arial', 'Microsoft YaHei', 'sans-serif'], 'fontSize': 15, 'bold': true, "
                  "'color': '#112233', 'background': '#DDEEFF', 'hAlign': 'center', 'vAlign': 'top', 'wrap': "
                  "true, 'borderTop': {'width': 1, 'style': 'solid', 'color': '#000000'}, 'borderRight': "
                  "{'width': 1, 'style': 'solid', 'color': '#000000'}, 'borderBottom': {'width': 1, 'style': "
                  "'solid', 'color': '#000000'}, 'borderLeft': {'width': 1, 'style': 'solid', 'color': "
                  "'#000000'}}"));
    }
    void cellStyles() {
        QFETCH(QString, book);
        QFETCH(QString, cell);
        QFETCH(QByteArray, style);
        const PreviewCell* c = cellAt(this->book(book), cell);
        QVERIFY2(c, qPrintable(cell));
        // The whole style is compared at once, so a property that should not be there fails the
        // row just as a missing one does.
        QCOMPARE(displayStyleToJson(c->style), style);
    }

    void libreOfficeStyles() {
        const SheetPreview& p = book(QStringLiteral("libreoffice"));
        QCOMPARE(p.sheetName, QStringLiteral("LO"));
        QCOMPARE(p.rows.size(), 2);
        QCOMPARE(p.cols.size(), 3);
        // Two inches, which LibreOffice writes in its own characters (22.68
        // here): far wider than a column of no width (64 pixels).
        QVERIFY2(p.cols.at(0).width > 140 && p.cols.at(0).width < 200,
                 qPrintable(QString::number(p.cols.at(0).width)));
        // A column without a width gets 64 pixels, the default of 8.43 characters.
        QCOMPARE(p.cols.at(1).width, 64);
        // 36 points at 96 pixels to the inch: 36 * 96 / 72 = 48.
        QCOMPARE(p.rows.at(0).height, 48); // half an inch, 36 points
        const PreviewCell* bold = cellAt(p, QStringLiteral("c2_1"));
        QVERIFY(bold);
        QVERIFY(bold->style.bold);
        QCOMPARE(bold->style.background->toCss(), QStringLiteral("#FF0000"));
        const PreviewCell* merged = cellAt(p, QStringLiteral("c2_2"));
        QVERIFY(merged);
        QCOMPARE(merged->colspan, 2);
        // The second row spans three columns but delivers two cells, because the area from column
        // 2 takes in column 3.
        QCOMPARE(p.rows.at(1).cells.size(), 2); // c2_3 is covered
        // A number without its own alignment is set right, the same rule as for the unstyled
        // openpyxl number.
        QCOMPARE(cellAt(p, QStringLiteral("c1_2"))->style.hAlign, QStringLiteral("right"));
    }

    // Checks the sizes of the built-in template as a whole, because its texts and styles are only
    // sampled in the tables above.
    void templateFigures() {
        const SheetPreview& p = book(QStringLiteral("template"));
        QCOMPARE(p.sheetName, QStringLiteral("课程表"));
        QCOMPARE(p.rows.size(), 14);
        QCOMPARE(p.cols.size(), 7);
        QList<int> widths;
        for (const PreviewColumn& c : p.cols)
            widths.append(c.width);
        // A width of n characters takes n * 7 + 5 pixels: 96 is 13 characters, 110 is 15. The
        // extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(widths, (QList<int>{96, 110, 96, 96, 96, 96, 96}));
        QList<int> heights;
        for (const PreviewRow& r : p.rows)
            heights.append(r.height);
        QCOMPARE(heights, (QList<int>{35, 32, 32, 35, 35, 35, 35, 32, 35, 35, 35, 35, 32, 32}));
        // Seven cells in each row means that no position of the template is covered by a merged
        // area.
        for (const PreviewRow& r : p.rows)
            QCOMPARE(r.cells.size(), 7);
    }

    void extentsAndSizes() {
        const SheetPreview& op = book(QStringLiteral("openpyxl"));
        QCOMPARE(op.sheetName, QStringLiteral("Data")); // the first sheet is hidden
        QCOMPARE(op.rows.size(), 8);
        QCOMPARE(op.cols.size(), 6);
        // 20 * 7 + 5 = 145.
        QCOMPARE(op.cols.at(0).width, 145); // 20 characters
        QCOMPARE(op.cols.at(1).width, 64);  // no width: 8.43 characters
        // A hidden column stays in the list with width 0, so the index of a column remains its
        // position in the sheet. Hidden rows are kept in the same way.
        QCOMPARE(op.cols.at(2).width, 0);   // hidden
        // 30 * 96 / 72 = 40.
        QCOMPARE(op.rows.at(2).height, 40); // 30 points
        QCOMPARE(op.rows.at(5).height, 0);  // hidden
        QCOMPARE(op.rows.at(0).height, 20); // no height: 15 points
        // The corner carries the size of the area, two by two, and the other three positions have
        // no cell at all, as the lines below check.
        const PreviewCell* merged = cellAt(op, QStringLiteral("c4_1"));
        QCOMPARE(merged->rowspan, 2);
        QCOMPARE(merged->colspan, 2);
        QVERIFY(!cellAt(op, QStringLiteral("c4_2")));
        QVERIFY(!cellAt(op, QStringLiteral("c5_1")));
        QVERIFY(!cellAt(op, QStringLiteral("c5_2")));

        const SheetPreview& xw = book(QStringLiteral("xlsxwriter"));
        QCOMPARE(xw.cols.at(4).width, 0);
        QCOMPARE(xw.rows.at(4).height, 0);
        // Narrow columns are held at 18 pixels, but hidden ones, such as index 4 above, may go
        // down to 0.
        QCOMPARE(xw.cols.at(1).width, 18); // narrowest column
        QCOMPARE(cellAt(xw, QStringLiteral("c3_1"))->colspan, 3);
        QCOMPARE(cellAt(xw, QStringLiteral("c3_1"))->rowspan, 2);

        const SheetPreview& big = book(QStringLiteral("large"));
        // The sheet itself is bigger; the preview stops at 200 rows and 40 columns.
        QCOMPARE(big.rows.size(), 200);
        QCOMPARE(big.cols.size(), 40);
        // Rows 190 to 200 make 11: the span is cut where the preview ends, so it does not point
        // past the last row.
        QCOMPARE(cellAt(big, QStringLiteral("c190_1"))->rowspan, 11);
        // 40 columns less the one covered position in column A.
        QCOMPARE(big.rows.at(199).cells.size(), 39); // A200 lies under the merged area
    }

    // Small sheets written by hand, each with one trait that decides how many rows and columns the
    // preview has.
    void handBuiltSheets_data() {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        // Only the opening tag; each case supplies its own content and closing tag.
        const QByteArray head = QByteArray("<worksheet xmlns=\"") + kMainNs + "\">";
        // Even without a single cell the preview has one position, which lets the test below take
        // the first cell without asking.
        QTest::newRow("empty sheet") << head + "<sheetData/></worksheet>" << 1 << 1;
        // A row element counts for the height of the sheet by its number alone, but adds no
        // columns.
        QTest::newRow("listed row without cells counts for rows")
            << head + "<sheetData><row r=\"7\"/></sheetData></worksheet>" << 7 << 1;
        // E1 exists in the file but has neither content nor a style, so the sheet remains one
        // column wide.
        QTest::newRow("empty unstyled cell does not widen")
            << head + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c "
                      "r=\"E1\"/></row>"
                      "</sheetData></worksheet>"
            << 1 << 1;
        // The corner D5 sets the size, five rows and four columns, though the only cell is A1. The
        // unreadable reference bad is skipped without spoiling its neighbour.
        QTest::newRow("merged area reaches beyond the cells")
            << head +
                   "<sheetData><row r=\"1\"><c r=\"A1\" "
                   "t=\"inlineStr\"><is><t>a</t></is></c></row></sheetData>"
                   "<mergeCells><mergeCell ref=\"B2:D5\"/><mergeCell ref=\"bad\"/></mergeCells></worksheet>"
            << 5 << 4;
        // Without r attributes a row and its cells are numbered by their order, so these two land
        // in A1 and B1.
        QTest::newRow("cells without references follow each other")
            << head +
                   "<sheetData><row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>2</v></c></row></sheetData>"
                   "</worksheet>"
            << 1 << 2;
        // Tokens far longer than what is parsed at a time.
        QTest::newRow("long comment before the cells")
            << head + "<!--" + QByteArray(3 << 20, 'x') +
                   "--><sheetData><row r=\"2\"><c r=\"B2\"><v>1</v></c></row></sheetData></worksheet>"
            << 2 << 2;
        // 3 << 20 is 3 MiB inside a single start tag. The cell after it must still be found at C3.
        QTest::newRow("long attribute value")
            << head + "<sheetData><row r=\"3\" x=\"" + QByteArray(3 << 20, 'x') +
                   "\"><c r=\"C3\"><v>1</v></c></row></sheetData></worksheet>"
            << 3 << 3;
        // No kept row carries this area, yet its corner B206 still counts for the size: the rows
        // are cut to 200 and the columns reach 2.
        QTest::newRow("merge below row 200 is ignored")
            << head + "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                      "<mergeCells><mergeCell ref=\"A205:B206\"/></mergeCells></worksheet>"
            << 200 << 2;
        // The mergeCell element is not closed, so the list cannot be read. The sheet survives
        // without its merged areas: B1 does not count, and the width stays at 1.
        QTest::newRow("broken merge list keeps the sheet")
            << head + "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                      "<mergeCells><mergeCell ref=\"A1:B1\"></mergeCells></worksheet>"
            << 1 << 1;
    }
    void handBuiltSheets() {
        QFETCH(QByteArray, sheet);
        QFETCH(int, rows);
        QFETCH(int, cols);
        // Must be announced before the read. QTest also fails a test whose announced message does
        // not come, so only the case with the broken list may do it, picked by the first word of
        // its name.
        if (QByteArray(QTest::currentDataTag()).startsWith("broken"))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^\\[course\\] read merges failed:")));
        const WorkbookReadResult r = readWorkbookPreview(zipOf(workbookEntries(sheet), dir_.path()));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.preview->rows.size(), rows);
        QCOMPARE(r.preview->cols.size(), cols);
        // The preview has at least one position, so both calls to first() find something.
        const PreviewCell& first = r.preview->rows.first().cells.first();
        QCOMPARE(first.rowspan, 1);
        // What a position shows when the file stores no cell for it.
        const QByteArray plain(q("{'background': '#FFFFFF', 'vAlign': 'bottom'}"));
        // A position without a cell has no style of its own.
        if (first.text.isEmpty())
            QCOMPARE(displayStyleToJson(first.style), plain);
    }

    // Big sheets are not parsed beyond what can show; what follows the rows
    // (the merged areas) is still read, whatever the namespace prefix.
    void skippedTailsKeepWhatFollows_data() {
        // With its colon, as it goes directly in front of the element names.
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("endSpace");
        QTest::addColumn<QString>("text");     // inline text before each number; none: numbers
        QTest::addColumn<QByteArray>("tail");  // after the cells of each row
        QTest::addColumn<bool>("onSheetData"); // the namespaces declared on sheetData, not the root
        QTest::addColumn<bool>("utf16");
        QTest::addColumn<int>("declarations");       // unused namespace declarations on the root
        QTest::addColumn<int>("sheetDataEndSpaces"); // spaces in the end tag of the rows
        // The plain case, against which the rows below each change one thing.
        QTest::newRow("default namespace")
            << QByteArray() << QByteArray() << QString() << QByteArray() << false << false << 0 << 0;
        // A blank before the closing bracket of an end tag is legal XML, and the search for the
        // end of a row has to allow for it.
        QTest::newRow("prefixed, space in end tags")
            << QByteArray("x:") << QByteArray(" ") << QString() << QByteArray() << false << false << 0 << 0;
        // 𝟙 takes four bytes in UTF-8 and two units in UTF-16, so positions counted in characters
        // and in bytes drift apart with each cell.
        QTest::newRow("multi-byte texts") << QByteArray() << QByteArray() << QStringLiteral("第𝟙节")
                                          << QByteArray() << false << false << 0 << 0;
        // The end tags sought in the raw bytes also stand in markup that is
        // no end tag.
        QTest::newRow("end tags in CDATA, comments and instructions")
            << QByteArray() << QByteArray() << QString()
            << QByteArray("<c t=\"inlineStr\"><is><t><![CDATA[</row></sheetData>]]></t></is></c>"
                          "<!-- </row> --><?pi </row></sheetData>?>")
            << false << false << 0 << 0;
        // When reading restarts behind the skipped cells, the prefix has to be known again
        // although the root element does not declare it.
        QTest::newRow("namespaces declared below the root")
            << QByteArray("x:") << QByteArray() << QString() << QByteArray() << true << false << 0 << 0;
        // Not UTF-8: read the plain way.
        QTest::newRow("UTF-16") << QByteArray() << QByteArray() << QStringLiteral("第")
                                << QByteArray("<!-- </row> -->") << false << true << 0 << 0;
        // An end tag sought whose spaces run over many reads.
        QTest::newRow("long end tag")
            << QByteArray() << QByteArray() << QString() << QByteArray() << false << false << 0 << 20000;
        // Too many declarations to reopen at each restart: read the plain way.
        QTest::newRow("many namespace declarations")
            << QByteArray() << QByteArray() << QString() << QByteArray() << false << false << 100 << 0;
    }
    void skippedTailsKeepWhatFollows() {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, endSpace);
        QFETCH(QString, text);
        QFETCH(QByteArray, tail);
        QFETCH(bool, onSheetData);
        QFETCH(bool, utf16);
        QFETCH(int, declarations);
        QFETCH(int, sheetDataEndSpaces);
        // The text goes into a byte array, so it is encoded once here, and the UTF-16 case
        // converts the finished sheet.
        const QByteArray utf8 = text.toUtf8();
        // An empty prefix declares the default namespace. For x: the colon is cut off, which gives
        // xmlns:x.
        const QByteArray decl =
            (prefix.isEmpty() ? QByteArray(" xmlns=\"") : " xmlns:" + prefix.chopped(1) + "=\"") + kMainNs +
            "\"";
        // With the declarations below it, the root is in the default namespace.
        const QByteArray root = onSheetData ? QByteArray("worksheet") : prefix + "worksheet";
        QByteArray x = "<" + root + (onSheetData ? " xmlns=\"" + QByteArray(kMainNs) + "\"" : decl);
        // The names n0, n1 and so on are not used by any element; their number alone is what
        // matters.
        for (int i = 0; i < declarations; ++i)
            x += " xmlns:n" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + "\"";
        x += "><" + prefix + "sheetData" + (onSheetData ? decl : QByteArray()) + ">";
        // 260 rows of 45 cells exceed the limits of 200 and 40 both ways, so there is a tail to
        // skip in each row and another one below the last row shown.
        for (int r = 1; r <= 260; ++r) {
            x += "<" + prefix + "row r=\"" + QByteArray::number(r) + "\">";
            for (int c = 1; c <= 45; ++c) {
                QByteArray col;
                // Spells the column number in letters, last letter first. For 45, 44 % 26 = 18
                // gives S, then n becomes 44 / 26 = 1 and gives A in front: AS. Subtracting 1 is
                // needed because the letters have no zero.
                for (int n = c; n > 0; n = (n - 1) / 26)
                    col.prepend(char('A' + (n - 1) % 26));
                // The column stays below 100, so each number belongs to one cell only, and a text
                // read from the wrong place is noticed.
                const QByteArray number = QByteArray::number(r * 100 + c);
                // The cases with a text have no prefix, so that branch writes plain element names.
                if (text.isEmpty())
                    x += "<" + prefix + "c r=\"" + col + QByteArray::number(r) + "\"><" + prefix + "v>" +
                         number + "</" + prefix + "v" + endSpace + "></" + prefix + "c>";
                else
                    x += "<c r=\"" + col + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>" + utf8 +
                         number + "</t></is></c>";
            }
            // The extra markup follows column 45 and so falls into the part of the row that is
            // passed over.
            x += tail + "</" + prefix + "row" + endSpace + ">";
        }
        x += "</" + prefix + "sheetData" + endSpace + QByteArray(sheetDataEndSpaces, ' ') + ">";
        // What follows the rows declares the prefix anew where the rows did.
        x += "<" + prefix + "mergeCells" + (onSheetData ? decl : QByteArray()) + ">";
        // The area lies within the rows shown, so its effect can be seen, but it is stored after
        // all of them: it is found only if reading continues correctly behind the skipped part.
        x += "<" + prefix + "mergeCell ref=\"A2:B3\"/></" + prefix + "mergeCells></" + root + ">";
        // The sheet has no XML declaration, so the byte order mark is what tells the encoding.
        if (utf16)
            x = QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(QString::fromUtf8(x));
        const WorkbookReadResult r = readWorkbookPreview(zipOf(workbookEntries(x), dir_.path(), 6));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.preview->rows.size(), 200);
        QCOMPARE(r.preview->cols.size(), 40);
        // A span of 2 on A2, and no cell for B3 further down, prove that the merge list was read.
        QCOMPARE(cellAt(*r.preview, QStringLiteral("c2_1"))->rowspan, 2);
        QCOMPARE(cellAt(*r.preview, QStringLiteral("c2_1"))->colspan, 2);
        QVERIFY(!cellAt(*r.preview, QStringLiteral("c3_2")));
        // 199 * 100 + 40 = 19940 is the last cell shown in its row, and 20001 the first one of the
        // next row. Together they show that reading resumes at the right place after a skipped
        // tail.
        QCOMPARE(cellAt(*r.preview, QStringLiteral("c199_40"))->text, text + QStringLiteral("19940"));
        QCOMPARE(cellAt(*r.preview, QStringLiteral("c200_1"))->text, text + QStringLiteral("20001"));
    }

    // Builds the preview by hand, so only the writer is tested. The keys come in the writer's own
    // order, not sorted, and col and the two spans are written as 1 although nothing here sets
    // them.
    void previewJsonShape() {
        SheetPreview p;
        // A quote in the name and a line break in the cell's text must both be escaped in the
        // output.
        p.sheetName = QStringLiteral("a\"b");
        p.cols.append({QStringLiteral("c1"), 96});
        PreviewRow row{QStringLiteral("r1"), 35, {}};
        PreviewCell cell;
        cell.key = QStringLiteral("c1_1");
        cell.text = QStringLiteral("x\ny");
        // The fourth value is the alpha; 255 is opaque and so gives the short # form.
        cell.style.background = DisplayColour{255, 255, 255, 255};
        cell.style.vAlign = QStringLiteral("bottom");
        row.cells.append(cell);
        p.rows.append(row);
        const QByteArray expected(
            q("{'sheetName': 'a\\'b', 'cols': [{'key': 'c1', 'width': 96}], 'rows': [{'key': 'r1', 'height': "
              "35, 'cells': [{'key': 'c1_1', 'col': 1, 'text': 'x\\ny', 'colspan': 1, 'rowspan': 1, 'style': "
              "{'background': '#FFFFFF', 'vAlign': 'bottom'}}]}]}"));
        QCOMPARE(sheetPreviewToJson(p), expected);
    }

    // A colour is given either as hexadecimal digits or as an index into the theme, where -1
    // stands for no index. The tint is then applied on top.
    void colours_data() {
        QTest::addColumn<QString>("argb");
        QTest::addColumn<int>("theme");
        QTest::addColumn<double>("tint");
        QTest::addColumn<QString>("css"); // empty: no colour
        QTest::newRow("opaque") << "FF00B050" << -1 << 0.0 << "#00B050";
        // The digits are alpha first: 80 is 128, and 128 / 255 = 0.502; B0 is 176 and 50 is 80.
        QTest::newRow("half") << "8000B050" << -1 << 0.0 << "rgba(0, 176, 80, 0.502)";
        // Full transparency gives no colour at all, whatever the other digits say; this is what
        // lets the white default show in cellStyles.
        QTest::newRow("transparent") << "00FFFFFF" << -1 << 0.0 << "";
        // Six digits have no alpha and count as opaque. A leading # is accepted, and the result is
        // in capitals.
        QTest::newRow("six digits") << "#12ab34" << -1 << 0.0 << "#12AB34";
        QTest::newRow("bad digits") << "FFGG0000" << -1 << 0.0 << "";
        QTest::newRow("bad length") << "FFF" << -1 << 0.0 << "";
        // The first four theme indexes are light before dark.
        QTest::newRow("theme 1 is the text colour") << "" << 1 << 0.0 << "#000000";
        QTest::newRow("theme 0 is the background") << "" << 0 << 0.0 << "#FFFFFF";
        QTest::newRow("theme 3 is the second dark") << "" << 3 << 0.0 << "#1F497D";
        QTest::newRow("theme accent1") << "" << 4 << 0.0 << "#4F81BD";
        // The tint moves the lightness, not each channel by itself. The brightest plus the darkest
        // channel is 79 + 189 = 268 of at most 510; 268 * 0.6 + 510 * 0.4 is about 365, and the
        // result has 149 + 215 = 364.
        QTest::newRow("theme lighter") << "" << 4 << 0.4 << "#95B3D7";
        // A negative tint scales the lightness down: 268 * 0.75 = 201, which is 55 + 146.
        QTest::newRow("theme darker") << "" << 4 << -0.25 << "#376092";
        // Half the way from 128 to 255 is 191.5, rounded to 192, or C0.
        QTest::newRow("grey tint") << "FF808080" << -1 << 0.5 << "#C0C0C0";
        // The palette has the indexes 0 to 11, so 12 is the first that names nothing.
        QTest::newRow("theme outside the palette") << "" << 12 << 0.0 << "";
    }
    void colours() {
        QFETCH(QString, argb);
        QFETCH(int, theme);
        QFETCH(double, tint);
        QFETCH(QString, css);
        SheetColour c;
        c.argb = argb;
        // The theme is set only when the case has one, so that the digits alone decide in the
        // others.
        if (theme >= 0)
            c.theme = theme;
        c.tint = tint;
        const auto shown = colourToDisplay(c, defaultThemePalette());
        QCOMPARE(shown ? shown->toCss() : QString(), css);
    }

    // The range comes out with rows before columns, although a reference names the column first.
    void references_data() {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QList<int>>("range"); // top, left, bottom, right; empty: unreadable
        QTest::newRow("cell") << "B2" << QList<int>{2, 2, 2, 2};
        // B is column 2 and C is column 3, so the range covers rows 2 to 4 and columns 2 to 3.
        QTest::newRow("range") << "B2:C4" << QList<int>{2, 2, 4, 3};
        // The corners may come in either order; the result is sorted, which code that computes
        // spans can build on.
        QTest::newRow("reversed") << "C4:B2" << QList<int>{2, 2, 4, 3};
        // The dollar signs are ignored, and AA is 1 * 26 + 1 = 27. The ends are in reverse order
        // here as well.
        QTest::newRow("absolute") << "$AA$10:$A$1" << QList<int>{1, 1, 10, 27};
        QTest::newRow("lower case") << "z1" << QList<int>{1, 26, 1, 26};
        QTest::newRow("no digits") << "AB" << QList<int>();
        QTest::newRow("digits first") << "1A" << QList<int>();
        // One unreadable end makes the whole reference unreadable; the good end is not used as a
        // single cell.
        QTest::newRow("one bad end") << "A1:B" << QList<int>();
        QTest::newRow("trailing text") << "A1x" << QList<int>();
    }
    void references() {
        QFETCH(QString, ref);
        QFETCH(QList<int>, range);
        const auto r = parseRangeRef(ref);
        // Compares whether there is a range before looking into it, so an unreadable reference
        // that gives a range fails here.
        QCOMPARE(r.has_value(), !range.isEmpty());
        if (r)
            QCOMPARE((QList<int>{r->top, r->left, r->bottom, r->right}), range);
    }

    // Each value is shown twice, as a plain number and as a date serial, since the same stored
    // number can be either, depending on its cell's format.
    void numbersAndDates_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("date");
        // Serials count days from 1899-12-30, so 1 is the day after.
        QTest::newRow("one") << 1.0 << false << "1"
                             << "1899-12-31";
        // The fraction is the part of the day: half of it is 12:00.
        QTest::newRow("half") << 0.5 << false << "0.5"
                              << "1899-12-30 12:00";
        // Exponent form starts at this size. As a date the value is far out of range and gives an
        // empty text.
        QTest::newRow("big") << 1e21 << false << "1e+21"
                             << "";
        // The fraction is far below a minute, so it leaves no time of day behind the date.
        QTest::newRow("tiny") << 1.5e-7 << false << "1.5e-7"
                              << "1899-12-30";
        QTest::newRow("a school day") << 45536.0 << false << "45536"
                                      << "2024-09-01";
        // 0.3541666667 * 1440 is just above 510 minutes. It has to come out as exactly 08:30
        // despite the rounded fraction.
        QTest::newRow("half past eight") << 45536.3541666667 << false << "45536.3541666667"
                                         << "2024-09-01 08:30";
        // 1462 less than the serial of the same day in the other system, the distance between the
        // two starting days.
        QTest::newRow("1904 system") << 44074.0 << true << "44074"
                                     << "2024-09-01";
        // One and a quarter days before midnight of 1899-12-30 is 18:00 on the 28th. The time is
        // counted forward from the start of that day, not taken from the negative fraction.
        QTest::newRow("negative") << -1.25 << false << "-1.25"
                                  << "1899-12-28 18:00";
        // Whole numbers take a shorter way than the rest; both meet here.
        QTest::newRow("negative whole") << -45536.0 << false << "-45536"
                                        << "1775-04-28";
        // 2^53 - 1, up to which whole numbers are held exactly in a double.
        QTest::newRow("largest exact whole") << 9007199254740991.0 << false << "9007199254740991"
                                             << "";
        // Still below 1e21, so it is written out in full with zeros at the end instead of an
        // exponent.
        QTest::newRow("whole beyond 2^53") << 123456789012345680000.0 << false << "123456789012345680000"
                                           << "";
        // The zeros at the end belong to the number and must not be trimmed as they would be after
        // a decimal point.
        QTest::newRow("hundreds") << 1200.0 << false << "1200"
                                  << "1903-04-14";
    }
    void numbersAndDates() {
        QFETCH(double, value);
        QFETCH(bool, date1904);
        QFETCH(QString, number);
        QFETCH(QString, date);
        QCOMPARE(numberText(value), number);
        // The date is computed for every row, even where the value was chosen for its number form,
        // so very large values must be handled there too.
        QCOMPARE(serialDateText(value, date1904), date);
    }

    // Numbers as writers store them in <v>, read back as shown.
    void storedNumbers_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QByteArray("42") << "42";
        // The stored text is not copied: it is read as a number and written anew.
        QTest::newRow("exponent") << QByteArray("1.5E3") << "1500";
        QTest::newRow("negative fraction") << QByteArray("-0.25") << "-0.25";
        // The sum of 0.1 and 0.2 as a double. All 17 digits are needed to tell it from 0.3, so
        // none may be rounded away.
        QTest::newRow("shortest form") << QByteArray("0.30000000000000004") << "0.30000000000000004";
        QTest::newRow("plus sign") << QByteArray("+3") << "3";
        // Text that is no number shows nothing, rather than the raw characters.
        QTest::newRow("not a number") << QByteArray("abc") << "";
        // Spelled-out infinities are read as numbers by many parsers; here the cell stays empty.
        QTest::newRow("infinity") << QByteArray("inf") << "";
        // Beyond the range of a double, and treated like the infinity above.
        QTest::newRow("too big") << QByteArray("1e999") << "";
    }
    void storedNumbers() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        // The cell has no type attribute, which makes its value a number by default.
        const QByteArray sheet = QByteArray("<worksheet xmlns=\"") + kMainNs +
                                 "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>" + stored +
                                 "</v></c></row></sheetData></worksheet>";
        const WorkbookReadResult r = readWorkbookPreview(zipOf(workbookEntries(sheet), dir_.path()));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.preview->rows.first().cells.first().text, text);
    }

    // Decides from the format code alone whether a number is shown as a date; cell values play no
    // part.
    void dateFormats_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("date");
        QTest::newRow("general") << "General" << false;
        QTest::newRow("ymd") << "yyyy-mm-dd" << true;
        // A time without a day counts as a date format as well.
        QTest::newRow("time") << "h:mm" << true;
        QTest::newRow("capital M") << "MMM" << true;
        // The letters of days stand in quotes and are literal text, not date fields.
        QTest::newRow("quoted") << "0.00\"days\"" << false;
        // The d of Red is inside brackets and does not count.
        QTest::newRow("bracketed") << "[Red]0.00" << false;
        // The bracketed part and the quoted 年 drop out; the yyyy that is left makes it a date.
        QTest::newRow("locale and quoted") << "[$-804]yyyy\"年\"" << true;
        // The E belongs to the exponent, so the code remains a number format.
        QTest::newRow("scientific") << "0.00E+00" << false;
    }
    void dateFormats() {
        QFETCH(QString, code);
        QFETCH(bool, date);
        QCOMPARE(isDateFormatCode(code), date);
    }

    // Hostile and broken files: each gives a failure, none crashes or hangs.
    void refusals_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The beginning of the expected message. Some messages may go on with details, so only the
        // start is compared.
        QTest::addColumn<QString>("error");
        const QByteArray head = QByteArray("<worksheet xmlns=\"") + kMainNs + "\">";

        // 80 MiB of blanks, more than the 64 MiB that one part may unpack to, though they take
        // little room once compressed.
        QByteArray zeros(80 << 20, ' ');
        QTest::newRow("zip bomb") << zipOf(workbookEntries(head + zeros + "</worksheet>"), dir_.path(), 1)
                                  << "workbook refused: a part unpacks beyond 64 MiB";

        // Each entity holds ten of the one before, so lol4 would stand for 1000 copies of lol. The
        // message expected below shows that the declaration is refused; the expansion is not what
        // stops the read.
        const QByteArray bomb =
            "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
            "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
            "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
            "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]>" +
            head +
            "<sheetData><row><c t=\"inlineStr\"><is><t>&lol4;</t></is></c></row></sheetData></worksheet>";
        QTest::newRow("entity bomb")
            << zipOf(workbookEntries(bomb), dir_.path())
            << "workbook refused: xl/worksheets/sheet1.xml declares a DTD or entities";

        // Parameter entities and external subsets are refused at the DTD too:
        // nothing is expanded or fetched.
        const QByteArray parameterBomb =
            "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY % a \"aaaaaaaaaa\">"
            "<!ENTITY % b \"%a;%a;%a;%a;%a;%a;%a;%a;%a;%a;\"><!ENTITY % c \"%b;%b;%b;%b;%b;%b;%b;%b;%b;%b;\">"
            "%c;]>" +
            head + "<sheetData/></worksheet>";
        QTest::newRow("parameter entity bomb")
            << zipOf(workbookEntries(parameterBomb), dir_.path())
            << "workbook refused: xl/worksheets/sheet1.xml declares a DTD or entities";
        QTest::newRow("external DTD")
            << zipOf(workbookEntries("<!DOCTYPE worksheet SYSTEM \"file:///etc/passwd\">" + head +
                                     "<sheetData/></worksheet>"),
                     dir_.path())
            << "workbook refused: xl/worksheets/sheet1.xml declares a DTD or entities";
        // The sheet of this case is in order. The rule holds for the workbook part too, even when
        // the DTD declares nothing.
        QTest::newRow("DTD in the workbook part")
            << zipOf(workbookEntries(head + "<sheetData/></worksheet>", {},
                                     "<!DOCTYPE workbook []><workbook xmlns=\"" + QByteArray(kMainNs) +
                                         "\"><sheets/></workbook>"),
                     dir_.path())
            << "workbook refused: xl/workbook.xml declares a DTD or entities";
        // No DTD here, so nothing is refused as a declaration: the unknown name is an error of the
        // XML itself and gets the other kind of message.
        QTest::newRow("undeclared entity")
            << zipOf(workbookEntries(head + "<sheetData><row><c t=\"inlineStr\"><is><t>&lol;</t></is></c>"
                                            "</row></sheetData></worksheet>"),
                     dir_.path())
            << "not a workbook: bad XML in xl/worksheets/sheet1.xml";
        // An encoding that cannot be decoded is reported as bad XML, not read as if it were UTF-8.
        QTest::newRow("unknown encoding")
            << zipOf(workbookEntries("<?xml version=\"1.0\" encoding=\"x-no-such\"?>" + head +
                                     "<sheetData/></worksheet>"),
                     dir_.path())
            << "not a workbook: bad XML in xl/worksheets/sheet1.xml";
        // The rows past 200 are passed over in the raw bytes: their end is
        // still looked for.
        QByteArray endless = head + "<sheetData>";
        // 210 rows of 41 cells pass both limits, so by the end the reader is no longer parsing
        // cells one by one.
        for (int r = 1; r <= 210; ++r) {
            endless += "<row r=\"" + QByteArray::number(r) + "\">";
            for (int c = 1; c <= 41; ++c)
                endless += "<c><v>1</v></c>";
            endless += "</row>";
        }
        // All the rows to be shown are complete, but the part ends within an open row. That is an
        // error, not a preview of the first 200 rows.
        QTest::newRow("sheet data without end past row 200")
            << zipOf(workbookEntries(endless + "<row>"), dir_.path())
            << "not a workbook: bad XML in xl/worksheets/sheet1.xml";

        QByteArray deep = head;
        // 300 levels against a limit of 256. The tags are not closed either, but the depth is
        // reached first and gives the message.
        for (int i = 0; i < 300; ++i)
            deep += "<a>";
        QTest::newRow("deep nesting")
            << zipOf(workbookEntries(deep), dir_.path())
            << "workbook refused: xl/worksheets/sheet1.xml nests deeper than 256 levels";

        // A valid workbook as the starting point, so that the cut in the next case is the only
        // thing wrong with it.
        const QByteArray good = zipOf(workbookEntries(sheetXmlOf({{QStringLiteral("a")}})), dir_.path());
        // A zip keeps its directory at the end, so the first half has lost it.
        QTest::newRow("truncated") << good.left(good.size() / 2) << "not a workbook";

        QByteArray noise(4096, Qt::Uninitialized);
        // The fixed seed gives the same bytes in every run, so a failure can be repeated.
        QRandomGenerator gen(13);
        // The buffer starts uninitialised, and 4096 / 4 = 1024 numbers fill it to the last byte.
        gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("random bytes") << noise << "not a workbook";
        // The right signature in front must not be enough to pass as a zip.
        QTest::newRow("random bytes after PK") << QByteArray("PK\x03\x04") + noise << "not a workbook";

        Entries many;
        // Ten times the permitted number of entries, each of them empty: the size of the content
        // alone would not stop this file.
        for (int i = 0; i < 100000; ++i)
            many.append({QStringLiteral("e%1").arg(i), QByteArray()});
        QTest::newRow("100000 empty entries")
            << zipOf(many, dir_.path()) << "workbook refused: more than 10000 entries";

        // An end record that claims a ZIP64 count, with a locator pointing
        // outside the file.
        QByteArray zip64 = QByteArray("PK\x03\x04", 4) + QByteArray(8, '\0');
        // The locator is 20 bytes long, and its eight bytes of 0xff are the offset of the ZIP64
        // record. The lengths are given explicitly because a literal would otherwise end at its
        // first zero byte.
        zip64 += QByteArray("PK\x06\x07", 4) + QByteArray(4, '\0') + QByteArray(8, '\xff') +
                 QByteArray("\x01\0\0\0", 4);
        // 4 + 4 + 4 + 10 = 22 bytes, an end record without a comment. Both entry counts are
        // 0xFFFF, the value that sends a reader to the ZIP64 record.
        zip64 +=
            QByteArray("PK\x05\x06", 4) + QByteArray(4, '\0') + QByteArray(4, '\xff') + QByteArray(10, '\0');
        QTest::newRow("ZIP64 locator out of range") << zip64 << "not a workbook";
        // The workbook part is readable but lists no sheets, which has an error text of its own.
        QTest::newRow("no worksheet")
            << zipOf(workbookEntries(head + "</worksheet>", {},
                                     QByteArray("<workbook xmlns=\"") + kMainNs + "\"><sheets/></workbook>"),
                     dir_.path())
            << "EMPTY_WORKBOOK";
        // Keeps the first three entries only, so the workbook still names a sheet whose part is
        // not in the zip.
        QTest::newRow("missing sheet part") << zipOf(Entries{workbookEntries(head).mid(0, 3)}, dir_.path())
                                            << "not a workbook: missing part xl/worksheets/sheet1.xml";
        // The row is still open when the root is closed.
        QTest::newRow("bad XML") << zipOf(workbookEntries(head + "<sheetData><row></worksheet>"), dir_.path())
                                 << "not a workbook: bad XML in xl/worksheets/sheet1.xml";
        QTest::newRow("empty") << QByteArray() << "not a workbook";
    }
    void refusals() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const WorkbookReadResult r = readWorkbookPreview(bytes);
        QVERIFY(!r.ok());
        // The message is compared after ok(), so a file that is read by mistake fails on the line
        // above.
        QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
    }

    // Parts in encodings other than UTF-8 read as they declare.
    void partEncodings_data() {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QString>("text");
        const QString ns = QString::fromLatin1(kMainNs);
        // Produces only the characters and the declared name. The caller has to encode them to
        // match, as this string knows nothing of bytes. The three-argument arg() fills all places
        // in one pass, so a % in the text is not taken for a place.
        auto sheet = [&](const QString& encoding, const QString& text) {
            return QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"%1\"?><worksheet xmlns=\"%2\"><sheetData><row "
                       "r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>%3</t></is></c></row></sheetData>"
                       "</worksheet>")
                .arg(encoding, ns, text);
        };
        const QString chinese = QStringLiteral("第一节 é");
        // Both UTF-16 cases declare plain UTF-16, so the byte order has to come from the mark in
        // front.
        QTest::newRow("UTF-16LE") << QByteArray(QStringEncoder(QStringEncoder::Utf16LE,
                                                               QStringEncoder::Flag::WriteBom)(
                                         sheet(QStringLiteral("UTF-16"), chinese)))
                                  << chinese;
        QTest::newRow("UTF-16BE") << QByteArray(QStringEncoder(QStringEncoder::Utf16BE,
                                                               QStringEncoder::Flag::WriteBom)(
                                         sheet(QStringLiteral("UTF-16"), chinese)))
                                  << chinese;
        // The mark must not count as content before the XML declaration.
        QTest::newRow("UTF-8 with byte order mark")
            << QByteArray("\xef\xbb\xbf") + sheet(QStringLiteral("UTF-8"), chinese).toUtf8() << chinese;
        // é is a single byte in this encoding, which would be malformed as UTF-8.
        QTest::newRow("ISO-8859-1") << sheet(QStringLiteral("ISO-8859-1"), QStringLiteral("café")).toLatin1()
                                    << QStringLiteral("café");
        // Latin-1 has no €, so an @ holds its place and is replaced by the byte 0x80, which is €
        // in windows-1252. This works because @ occurs nowhere else in the sheet.
        QTest::newRow("windows-1252")
            << sheet(QStringLiteral("windows-1252"), QStringLiteral("@")).toLatin1().replace('@', '\x80')
            << QStringLiteral("€");
        // A double-byte encoding: 第一 in GBK.
        QTest::newRow("GBK")
            << sheet(QStringLiteral("GBK"), QStringLiteral("@")).toLatin1().replace("@", "\xb5\xda\xd2\xbb")
            << QStringLiteral("第一");
    }
    void partEncodings() {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, text);
        const WorkbookReadResult r = readWorkbookPreview(zipOf(workbookEntries(sheet), dir_.path()));
        QVERIFY2(r.ok(), qPrintable(r.error));
        // The text is compared as characters, so a wrong decoding shows even where the XML
        // structure survived it.
        QCOMPARE(cellAt(*r.preview, QStringLiteral("c1_1"))->text, text);
    }

    // A part that claims to be small but unpacks to more than its limit is
    // stopped while it streams.
    void lyingSizeIsStoppedWhileReading() {
        const QByteArray head = QByteArray("<worksheet xmlns=\"") + kMainNs + "\"><sheetData>";
        // 70 MiB of blanks between the tags, again above the limit of 64 MiB.
        QByteArray body = head + QByteArray(70 << 20, ' ') + "</sheetData></worksheet>";
        QByteArray zip = zipOf(workbookEntries(body), dir_.path(), 1);
        // Rewrite the uncompressed size in the central directory entry of the
        // sheet (and its local header) to 1000 bytes.
        const QByteArray name = "xl/worksheets/sheet1.xml";
        int patched = 0;
        // The name stands once in the local header and once in the central directory, directly
        // behind the fixed part of each. Stepping back by the length of that part leads to the
        // signature.
        for (qsizetype at = zip.indexOf(name); at >= 0; at = zip.indexOf(name, at + 1)) {
            // A central directory entry has 46 bytes before the name, with the unpacked size at
            // offset 24.
            if (zip.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4)) {
                qToLittleEndian<quint32>(1000, zip.data() + at - 46 + 24);
                ++patched;
            } else if (zip.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4)) {
                // A local header has 30 bytes before the name, with the unpacked size at offset
                // 22. The four bytes are overwritten in place, so no position in the file shifts.
                qToLittleEndian<quint32>(1000, zip.data() + at - 30 + 22);
                ++patched;
            }
        }
        // Both places must have been found. With only one changed, the test would no longer be
        // about the size it means to falsify.
        QCOMPARE(patched, 2);
        const WorkbookReadResult r = readWorkbookPreview(zip);
        QVERIFY(!r.ok());
        // Either the false size or the limit may be noticed first, so both kinds of message are
        // accepted, but no preview.
        QVERIFY2(r.error.startsWith(QStringLiteral("not a workbook")) ||
                     r.error.startsWith(QStringLiteral("workbook refused")),
                 qPrintable(r.error));
    }
};

// Needs no display, as it runs under QCoreApplication. The moc output for the class above has to
// be included in this file, since the class has no header.
QTEST_GUILESS_MAIN(TestWorkbookReader)
#include "tst_workbook_reader.moc"
