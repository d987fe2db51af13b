// SPDX-License-Identifier: MIT
// Parts read with the scanner (expat taking over where it stops) give what
// expat alone gives: for any bytes the same events, the same skipRaw()
// results, the same failure text and refusal. Each input is read both ways
// and the two drains compared line by line.
#include "tests/course/workbook_fixtures.h"
#include "tests/course/xml_drain.h"
#include "ui/course/sheet_preview.h"
#include "ui/course/workbook_reader.h"

#include <QStringEncoder>
#include <QTest>
#include <zip.h>

using namespace brimbell;
using namespace brimbell::testing;

namespace {

using Reading = WorkbookPackage::XmlReading;

// A literal's bytes, NULs included.
template <size_t N> QByteArray raw(const char (&s)[N]) {
    // N counts the literal's closing NUL, so N - 1 bytes are kept: "<a/>\0" has N = 6 and gives 5
    // bytes, the last a real NUL. Building a QByteArray from the bare pointer would stop at the
    // first NUL and lose what these inputs are about.
    return QByteArray(s, qsizetype(N - 1));
}

// The plain drain and mixes of skipRaw() (after every, every 2nd or 5th end
// tag, at any depth or one), text(), skip() and skipRaw() where it must do
// nothing.
const QList<quint8> allPatterns = {0, 0x01, 0x05, 0x09, 0x0e, 0x13, 0x20, 0x31, 0x40, 0x80, 0xff};
// Three of the patterns above, for tests that compare very many inputs or very long ones, where
// all eleven would multiply the run time.
const QList<quint8> fewPatterns = {0, 0x01, 0x31};

// Every pattern (and read size) over the bytes: the first difference the
// two ways of reading may not show, with the pattern that shows it.
QString compareWithPatterns(QByteArrayView bytes, const QList<quint8>& seeds = allPatterns,
                            const QList<qsizetype>& reads = {0}) {
    // Returns an empty string when no pattern shows a forbidden difference, so callers test
    // isEmpty() and print the string otherwise. It stops at the first one found. A read size of 0
    // stands for the usual size, and the defaults give all patterns with usual reads only.
    for (const qsizetype readBytes : reads) {
        for (const quint8 seed : seeds) {
            const DrainComparison c = compareReadings(bytes, DrainPattern::fromSeed(seed), readBytes);
            // A kind that mayDiffer() lets through does not end the search; the remaining patterns
            // and read sizes still run. A new kind of tolerated difference therefore belongs in
            // mayDiffer(), not here.
            if (c.kind == DrainDifference::None || mayDiffer(c.kind))
                continue;
            // The seed is padded to two hex digits, so 9 prints as 0x09 and can be looked up in
            // the lists above. Only the first 200 bytes of the input are shown, and std::min is
            // needed because first() must not be asked for more than there is. The input is the
            // last arg() and c.text is joined on afterwards, so a percent sign followed by a digit
            // in either is not taken for a placeholder.
            return QStringLiteral("pattern 0x%1, reads of %2, input %3:\n")
                       .arg(seed, 2, 16, QLatin1Char('0'))
                       .arg(readBytes)
                       .arg(QString::fromUtf8(shown(bytes.first(std::min<qsizetype>(bytes.size(), 200))))) +
                   c.text;
        }
    }
    return {};
}

// Read sizes for small inputs: the usual, and reads so short that every
// token meets their edges.
const QList<qsizetype> smallReads = {0, 1, 7};

// The entries of a zip package, read with libzip.
Entries entriesOf(const QByteArray& zipBytes) {
    // The list stays empty when the bytes do not open as a zip, and an entry that cannot be
    // described, opened or read in full is left out. Callers must not take an empty list for
    // success: workbookParts_data() adds a row for it that fails.
    Entries out;
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free the buffer, which stays the property of zipBytes. The archive
    // reads from it directly, so it must be discarded before zipBytes can go away, which holds
    // because z does not leave this function.
    zip_source_t* src =
        zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &err);
    // An archive that opens takes over the source, and zip_discard() releases both at the end. If
    // opening fails the source still belongs to the caller, hence the zip_source_free() in the
    // failure branch only. Freeing it after a successful open would free it twice.
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    zip_error_fini(&err);
    if (!z) {
        if (src)
            zip_source_free(src);
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        // The size is needed to allocate the array, so an entry counts only when libzip marks the
        // size field as valid; the other fields of st may be unset even if the call succeeds.
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            continue;
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f)
            continue;
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // The array was allocated uninitialized, so a short read or an error (-1) would leave
        // bytes in it that did not come from the entry. Such an entry is dropped rather than
        // compared.
        if (n == zip_int64_t(st.size))
            out.append({QString::fromUtf8(st.name), data});
    }
    // Closes the archive without trying to write anything back, and releases the source along with
    // it.
    zip_discard(z);
    return out;
}

// The byte order mark is written unless bom is false. With it, "<a/>" in little endian is 10
// bytes: ff fe, then two for each of the four characters. Without it, a parser has to recognise
// the encoding from the first characters themselves.
QByteArray utf16(QStringEncoder::Encoding encoding, const QString& text, bool bom = true) {
    QStringEncoder e(encoding, bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return e(text);
}

// Elements `depth` deep (with declarations, each declaring a namespace of
// its own and named with it), then `inner` at the bottom, then the end tags
// unless `close` is false.
QByteArray nested(int depth, const QByteArray& inner, bool declarations, bool close = true) {
    // nested(2, "x", false) gives <e0><e1>x</e1></e0>, and with declarations level 0 opens as
    // <p0:e xmlns:p0="urn:0" a="0">. The level is part of each name, so an end tag matched to the
    // wrong level shows up as a mismatch. Depth 0 gives just `inner`, which nesting_data() uses
    // for its one-level row.
    QByteArray x;
    for (int i = 0; i < depth; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (declarations)
            x += "<p" + n + ":e xmlns:p" + n + "=\"urn:" + n + "\" a=\"" + n + "\">";
        else
            x += "<e" + n + ">";
    }
    x += inner;
    // `close` sits in the loop condition, so false leaves out all the end tags, not just one. They
    // are written from the deepest level outwards, as nesting demands.
    for (int i = depth - 1; close && i >= 0; --i) {
        const QByteArray n = QByteArray::number(i);
        if (declarations)
            x += "</p" + n + ":e>";
        else
            x += "</e" + n + ">";
    }
    return x;
}

// What a spreadsheet program writes, densely: every token the scanner reads
// itself (no comments, CDATA, instructions or carriage returns).
const QByteArray plainSample =
    "<row r=\"12\" spans=\"1:40\" x:ht=\"15.75\" customHeight=\"1\"><c r=\"A12\" s=\"3\" t=\"s\"><v>7</v></c>"
    "<c r=\"B12\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a&amp;b&lt;c&gt;d&apos;e&quot;f&#65;&#x4E2D;"
    "&#x1F600;&#13;\n\xe4\xb8\xad\xe6\x96\x87\xc3\xa9\xf0\x9f\x98\x80 </t></is></c><x:c x:a=\"\t1\n2\n3\" "
    "b='&#10;&#13;&#9;\"'/><d   e = \"1\"\n\t></d   ><empty/>\n\n<x:f xmlns:x=\"urn:y\"><x:g/></x:f></row>\n";
// The same with what the scanner leaves to expat.
const QByteArray handoverSample = "<row r=\"3\"><c><!-- a comment --><v>1</v><?pi data?>x<![CDATA[<&>]]>y</c>"
                                  "<x:c xmlns:x=\"urn:&amp;&quot;\"><x:v>\r\n</x:v></x:c></row>\n";

// The samples above need this around them: plainSample uses the prefix x on an attribute and an
// element without declaring it, so alone it would end at an unbound prefix instead of reaching its
// other tokens. It binds the default namespace too. Tests that place tokens at exact offsets use
// its size, 94 bytes.
const QByteArray documentHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<x:root xmlns:x=\"urn:x\" xmlns=\"urn:d\">";
const QByteArray documentTail = "</x:root>";

} // namespace

// Qt Test runs initTestCase() once, then for each test its _data() function and the test once per
// row. Most tables hold only input, valid and broken side by side, and no expected result: what
// expat gives is the expectation, so a new row needs nothing but its bytes. The reading mode is
// set on WorkbookPackage itself, not on an object, so it is shared by all the tests and must be
// put back after use.
class TestXmlReading : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Filled once in initTestCase(), before the first _data() function asks for it. The keys
    // become the start of row names, so they should differ from each other.
    QList<QPair<QString, QByteArray>> workbooks_; // by producer
    QString setupError_;

    // Collects the trouble instead of failing at once: a QVERIFY here would only leave this
    // helper, and the caller would go on. This way initTestCase() also reports all the unreadable
    // workbooks in one message.
    void addWorkbook(const QString& key, const QString& file) {
        const QByteArray bytes = readAll(file);
        if (bytes.isEmpty())
            setupError_ += key + QStringLiteral(": nothing in ") + file + u'\n';
        else
            workbooks_.append({key, bytes});
    }

    // A big sheet as the reader's skipped-tail tests build it: rows past
    // what shows, then merged areas, with the namespace prefix, end-tag
    // spaces, a tail in each row and where the declarations stand varied.
    static QByteArray generatedSheet(const QByteArray& prefix, const QByteArray& endSpace,
                                     const QByteArray& tail, bool onSheetData, int declarations) {
        // The prefix comes with its colon, so chopped(1) takes it off for the declaration: "x:"
        // gives xmlns:x="..." and an empty prefix gives plain xmlns="...".
        const QByteArray decl =
            (prefix.isEmpty() ? QByteArray(" xmlns=\"") : " xmlns:" + prefix.chopped(1) + "=\"") + kMainNs +
            "\"";
        // With onSheetData the root is an unprefixed worksheet in the default namespace, and the
        // prefix is declared only on the elements below. The reader then meets the binding after
        // the root instead of on it, which changes what is in scope when a raw skip begins.
        const QByteArray root = onSheetData ? QByteArray("worksheet") : prefix + "worksheet";
        QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + root +
                       (onSheetData ? " xmlns=\"" + QByteArray(kMainNs) + "\"" : decl);
        for (int i = 0; i < declarations; ++i)
            x += " xmlns:n" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + "\"";
        x += "><" + prefix + "sheetData" + (onSheetData ? decl : QByteArray()) + ">";
        // Rows and columns go on long enough that the reader stops wanting cells and skips, both
        // within a row and for the rows at the end.
        for (int r = 1; r <= 230; ++r) {
            x += "<" + prefix + "row r=\"" + QByteArray::number(r) + "\">";
            for (int c = 1; c <= 42; ++c) {
                const QByteArray ref = QByteArray(1, char('A' + (c - 1) % 26)) + QByteArray::number(r);
                // Every third cell holds a multi-byte character and a reference, the others the
                // number r * 100 + c, so row 2, column 5 holds 205. With at most 42 columns no two
                // of these numbers are equal, and a cell taken from the wrong place changes the
                // preview.
                x += "<" + prefix + "c r=\"" + ref + "\" t=\"inlineStr\"><" + prefix + "is><" + prefix +
                     "t>" + (c % 3 ? QByteArray::number(r * 100 + c) : QByteArray("\xe7\xac\xac&amp;")) +
                     "</" + prefix + "t" + endSpace + "></" + prefix + "is></" + prefix + "c>";
            }
            // The tail stands inside the row, behind its last cell, where a skip to the row's end
            // has to pass over it.
            x += tail + "</" + prefix + "row" + endSpace + ">";
        }
        x += "</" + prefix + "sheetData" + endSpace + ">";
        // mergeCells is a sibling of sheetData, so a prefix declared on sheetData is out of scope
        // here and has to be declared again. The merged area is only found if the skip over the
        // remaining rows ended at the right tag; one that ended too early or too late would lose
        // it or fail.
        x += "<" + prefix + "mergeCells" + (onSheetData ? decl : QByteArray()) + ">";
        x += "<" + prefix + "mergeCell ref=\"A2:B3\"/></" + prefix + "mergeCells></" + root + ">";
        return x;
    }

    // The preview (or failure) of a workbook read one way.
    static QByteArray previewOf(const QByteArray& bytes, Reading how) {
        // The preview reader makes its own package, so the way of reading can only be chosen
        // through the shared mode, set before the call and set back after it. A failure is
        // returned as text with a fixed beginning: two failures can then be compared like two
        // previews, and previews() can tell them from JSON.
        WorkbookPackage::setXmlReading(how);
        const WorkbookReadResult r = readWorkbookPreview(bytes);
        WorkbookPackage::setXmlReading(Reading::Scanner);
        return r.ok() ? sheetPreviewToJson(*r.preview) : "failure: " + r.error.toUtf8();
    }

    // The body of most table tests. A failing QVERIFY2 returns from this helper only, so a test
    // must call it last and do nothing after it that relies on success.
    void compareTable() {
        QFETCH(QByteArray, xml);
        // Below 64 KiB an input is read with three read sizes and eleven patterns, 33 comparisons
        // in all. Longer ones get the usual read size only, since reads of one byte would make
        // them very slow.
        const QString d =
            compareWithPatterns(xml, allPatterns, xml.size() < (64 << 10) ? smallReads : QList<qsizetype>{0});
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

private Q_SLOTS:
    // Does the shared setup: an invalid directory, an error text from makeTestWorkbooks() or an
    // unreadable file ends the run here, before tables are built from an incomplete list. dir_ is
    // a member because previews_data() still needs the directory later.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QList<TestWorkbook> books;
        const QString e = makeTestWorkbooks(QDir(dir_.path()), &books);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        for (const TestWorkbook& b : books)
            addWorkbook(b.key, b.file);
        QVERIFY2(setupError_.isEmpty(), qPrintable(setupError_));
    }

    // Qt Test calls this after each row, failed or not, so a mode left behind by one row cannot
    // decide how the next is read.
    void cleanup() { WorkbookPackage::setXmlReading(Reading::Scanner); }

    // The drain itself: what it writes for each event and call, and that a
    // difference between two drains is found and shown.
    void drainShowsEveryEventAndCall() {
        const QByteArray xml =
            "<r><p:a xmlns:p=\"u\" b=\"1&#9;\t\" p:c=\"&quot;\"><d>x\r\ny</d><e/>\xe4\xb8\xad</p:a><f/></r>";
        // Expat alone is used here, so the expected lines pin down the format itself and do not
        // depend on the scanner.
        const Drained plain = drainXml(xml, Reading::ExpatOnly);
        // S, E and T are start, end and text, with the depth after the event: d opens at 3 and its
        // end shows 2. Names appear without prefix and declarations are left out. In b, the tab
        // given by reference stays a tab while the literal one becomes a space, and \r\n in the
        // text becomes one newline. Bytes beyond ASCII are written as hex. The last three lines
        // give the error, the refusal and the final depth.
        QCOMPARE(plain.lines, (QList<QByteArray>{"S1 r", "S2 a b=\"1\\t \" c=\"\\\"\"", "S3 d", "T3 x\\ny",
                                                 "E2 d", "S3 e", "E2 e", "T2 \\xE4\\xB8\\xAD", "E1 a", "S2 f",
                                                 "E1 f", "E0 r", "! error ", "! refused 0", "! depth 0"}));
        // text() is called at every third start tag and skipRaw() after every end tag at depth 2.
        // The third start tag is d, so X2 shows its text and the depth after it, with no end
        // event. After e ends at depth 2, skipRaw() runs to the end of a: R1 1 is the result, then
        // the new depth, and the text behind e is gone. The end of f is at depth 1, so nothing is
        // skipped there.
        DrainPattern calls;
        calls.rawEvery = 1;
        calls.rawDepth = 2;
        calls.textEvery = 3;
        const Drained called = drainXml(xml, Reading::ExpatOnly, calls);
        QCOMPARE(called.lines,
                 (QList<QByteArray>{"S1 r", "S2 a b=\"1\\t \" c=\"\\\"\"", "S3 d", "X2 x\\ny", "S3 e", "E2 e",
                                    "R1 1", "S2 f", "E1 f", "E0 r", "! error ", "! refused 0", "! depth 0"}));

        // mid(2) passes over the starts of a and b. Both are still open when the wrong end tag is
        // met, hence the final depth of 2.
        const Drained broken = drainXml("<a><b></a>", Reading::ExpatOnly);
        QCOMPARE(broken.lines.mid(2), (QList<QByteArray>{"! error not a workbook: bad XML in xl/x.xml: "
                                                         "mismatched tag (line 1)",
                                                         "! refused 0", "! depth 2"}));

        // One text handed out as two pieces at the same depth is a kind of its own, as long as the
        // pieces join to the same bytes. "x" and "\ny" make up the original and count as split;
        // with "\nz" they do not, and the difference falls to Other. Lines are counted from 0 in
        // the message.
        Drained other = plain;
        other.lines[3] = "T3 x";
        other.lines.insert(4, "T3 \\ny");
        DrainComparison c = compareDrains(other, plain);
        QCOMPARE(c.kind, DrainDifference::TextsSplit);
        QVERIFY2(c.text.contains(QStringLiteral("part at line 3")), qPrintable(c.text));
        other.lines[4] = "T3 \\nz";
        QCOMPARE(compareDrains(other, plain).kind, DrainDifference::Other);
        QCOMPARE(compareDrains(plain, plain).kind, DrainDifference::None);

        // The other kinds: a skipRaw() result (the one way the readings may
        // part), and a text cut by the failure.
        Drained skipped{{"S1 a", "S2 b", "E1 b", "R1 0", "! error ", "! refused 0", "! depth 0"}};
        // After R come the result and then the depth. In `skipped` the call succeeded and closed
        // a, leaving depth 0 and no end event; here it did nothing at depth 1, so the end of a
        // still arrives as an event. Both drains finish alike, which is what sets this kind apart
        // from a lost event.
        Drained declined{{"S1 a", "S2 b", "E1 b", "R0 1", "E0 a", "! error ", "! refused 0", "! depth 0"}};
        QCOMPARE(compareDrains(skipped, declined).kind, DrainDifference::SkipRawResult);
        // A text that one way hands out and the other does not counts as this kind only when both
        // then fail with the same words. Changing the message from x to y is enough to make it
        // Other, so a differing failure cannot hide behind a missing text.
        Drained cut{{"S1 a", "T1 xx", "! error workbook refused: x", "! refused 1", "! depth 1"}};
        Drained whole{{"S1 a", "! error workbook refused: x", "! refused 1", "! depth 1"}};
        QCOMPARE(compareDrains(whole, cut).kind, DrainDifference::TextBeforeFailure);
        whole.lines[1] = "! error workbook refused: y";
        QCOMPARE(compareDrains(whole, cut).kind, DrainDifference::Other);
        cut.lines = {"S1 a", "T1 xx", "! error ", "! refused 0", "! depth 0"};
        whole.lines = {"S1 a", "! error ", "! refused 0", "! depth 0"};
        QCOMPARE(compareDrains(whole, cut).kind, DrainDifference::Other); // a text lost without a failure
        Drained line1{{"S1 a", "! error not a workbook: bad XML in xl/x.xml: mismatched tag (line 1)",
                       "! refused 0", "! depth 1"}};
        // Equal messages with different line numbers have their own kind, FailureLine. Once the
        // wording differs too, it is Other.
        Drained line2 = line1;
        line2.lines[1].replace("(line 1)", "(line 2)");
        QCOMPARE(compareDrains(line2, line1).kind, DrainDifference::FailureLine);
        line2.lines[1].replace("mismatched", "unclosed");
        QCOMPARE(compareDrains(line2, line1).kind, DrainDifference::Other);
    }

    // Two ways are compared only where the scanner reads: the samples and
    // every part of the test workbooks stay with it to their end, and what
    // it leaves alone goes to expat.
    void scannerReadsWhatItShould_data() {
        // The second column says whether the scanner must reach the end alone. Without this table
        // the comparisons could all pass while expat did the work on both sides.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("scannedOnly");
        QTest::newRow("plain sample") << documentHead + plainSample + documentTail << true;
        QTest::newRow("plain sample over many reads")
            << documentHead + plainSample.repeated(200) + documentTail << true;
        QTest::newRow("truncation sample up to its comment")
            << QByteArray("<?xml version=\"1.0\"?>\n<x:r xmlns:x=\"u\" a=\"1&amp;2\" x:b='&#x4e2d;\t'>\n"
                          "<f g=\"&quot;&apos;\"></f >\n text\xf0\x9f\x98\x80 end</x:r>")
            << true;
        QTest::newRow("hand-over sample") << documentHead + handoverSample + documentTail << false;
        QTest::newRow("carriage return") << QByteArray("<a>\r</a>") << false;
        QTest::newRow("comment") << QByteArray("<a><!-- c --></a>") << false;
        QTest::newRow("Chinese name") << QByteArray("<\xe4\xb8\xad/>") << false;
        QTest::newRow("DOCTYPE") << QByteArray("<!DOCTYPE a><a/>") << false;
        QTest::newRow("mismatched end tag") << QByteArray("<a></b>") << false;
        QTest::newRow("UTF-16") << utf16(QStringEncoder::Utf16LE, QStringLiteral("<a/>")) << false;
        // Each entry of the test workbooks is expected to be well-formed XML that the scanner
        // handles by itself. A fixture with a comment, a carriage return or an entry that is not
        // XML would fail here even though both ways of reading agree on it.
        for (const auto& [key, bytes] : workbooks_) {
            for (const auto& [name, data] : entriesOf(bytes))
                QTest::newRow(qPrintable(key + u' ' + name)) << data << true;
        }
    }
    void scannerReadsWhatItShould() {
        QFETCH(QByteArray, xml);
        QFETCH(bool, scannedOnly);
        WorkbookPackage::setXmlReading(Reading::Scanner);
        WorkbookPackage package;
        // The name given here is what failure texts mention; the bytes do not come from a zip.
        const auto part = package.openXmlBytes(xml, QStringLiteral("xl/x.xml"));
        // The part is read to its end first, because a hand-over can come at any token and
        // scannedOnly() answers only for what has been read so far.
        while (part->next()) {
        }
        // A failure also ends the loop, possibly before the token that matters, so the rows
        // expected to stay with the scanner must finish without one. Some of the other rows are
        // broken on purpose and are not checked for it.
        if (scannedOnly)
            QVERIFY2(part->error().isEmpty(), qPrintable(part->error()));
        // Checked in both directions: a scanner that holds on to input meant for expat fails as
        // much as one that gives up too early.
        QCOMPARE(part->scannedOnly(), scannedOnly);
    }

    void declarations_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("version only") << QByteArray("<?xml version=\"1.0\"?><a>x</a>");
        QTest::newRow("UTF-8") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xe4\xb8\xad</a>");
        QTest::newRow("utf-8 in lower case") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>");
        QTest::newRow("standalone") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>");
        QTest::newRow("standalone no") << QByteArray("<?xml version=\"1.0\" standalone=\"no\"?><a/>");
        QTest::newRow("standalone maybe") << QByteArray("<?xml version=\"1.0\" standalone=\"maybe\"?><a/>");
        QTest::newRow("single quotes")
            << QByteArray("<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a/>");
        QTest::newRow("mixed quotes") << QByteArray("<?xml version='1.0\"?><a/>");
        QTest::newRow("version 1.1") << QByteArray("<?xml version=\"1.1\"?><a>x</a>");
        QTest::newRow("version 2.0") << QByteArray("<?xml version=\"2.0\"?><a/>");
        QTest::newRow("no version") << QByteArray("<?xml encoding=\"UTF-8\"?><a/>");
        QTest::newRow("space before the end") << QByteArray("<?xml version=\"1.0\" ?><a/>");
        QTest::newRow("no space between") << QByteArray("<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>");
        QTest::newRow("encoding first") << QByteArray("<?xml encoding=\"UTF-8\" version=\"1.0\"?><a/>");
        QTest::newRow("empty encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"\"?><a/>");
        QTest::newRow("upper-case XML") << QByteArray("<?XML version=\"1.0\"?><a/>");
        QTest::newRow("unterminated") << QByteArray("<?xml version=\"1.0\"");
        QTest::newRow("ISO-8859-1") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xe9\">caf\xe9</a>");
        QTest::newRow("US-ASCII with a high byte")
            << QByteArray("<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xe9</a>");
        // From here on come encodings outside the four expat decodes itself (UTF-8, UTF-16,
        // ISO-8859-1 and US-ASCII). In the GBK rows b5 da is one character in two bytes; in the
        // row with b5 alone, the next byte is the < of the end tag.
        QTest::newRow("windows-1252")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80</a>");
        QTest::newRow("GBK") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"GBK\"?><a b=\"\xb5\xda\">\xb5\xda\xd2\xbb</a>");
        QTest::newRow("GBK lead byte alone")
            << QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><a>\xb5</a>");
        QTest::newRow("unknown encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such\"?><a/>");
        const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"\u7b2c\">"
                                           "\u7b2c\u4e00\u8282 \u00e9&amp;\r\n</a>");
        QTest::newRow("UTF-16LE") << utf16(QStringEncoder::Utf16LE, doc);
        QTest::newRow("UTF-16BE") << utf16(QStringEncoder::Utf16BE, doc);
        QTest::newRow("UTF-16LE without byte order mark") << utf16(QStringEncoder::Utf16LE, doc, false);
        QTest::newRow("UTF-16 declared, UTF-8 bytes")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>");
        QTest::newRow("UTF-16 without declaration")
            << utf16(QStringEncoder::Utf16LE, QStringLiteral("<a>\u7b2c</a>"));
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xef\xbb\xbf<?xml version=\"1.0\"?><a>x</a>");
        QTest::newRow("byte order mark without declaration") << QByteArray("\xef\xbb\xbf<a>x</a>");
        // The mark says UTF-8 and the declaration says Latin-1. The bytes c3 a9 are one character
        // by the first and two by the second, so the text shows which of them was believed.
        QTest::newRow("byte order mark, Latin-1 declared")
            << QByteArray("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xc3\xa9</a>");
        QTest::newRow("half a byte order mark") << QByteArray("\xef\xbb<a/>");
        QTest::newRow("two byte order marks") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf<a/>");
        // An XML declaration is only allowed at the very first byte; after a space or inside the
        // root the same characters are an instruction with a reserved name.
        QTest::newRow("space before the declaration") << QByteArray(" <?xml version=\"1.0\"?><a/>");
        QTest::newRow("whitespace before the root") << QByteArray("<?xml version=\"1.0\"?>\n\t \r\n\r<a/>");
        QTest::newRow("second declaration")
            << QByteArray("<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>");
        QTest::newRow("declaration inside the root") << QByteArray("<a>x<?xml version=\"1.0\"?></a>");
        // The name merely begins with xml, so this is an ordinary instruction and must not be
        // parsed as a declaration.
        QTest::newRow("instruction named xml-stylesheet") << QByteArray("<?xml-stylesheet href=\"s\"?><a/>");
    }
    void declarations() { compareTable(); }

    void markup_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("DOCTYPE") << QByteArray("<!DOCTYPE a><a/>");
        QTest::newRow("DOCTYPE with a subset") << QByteArray("<!DOCTYPE a [<!ELEMENT a ANY>]><a/>");
        QTest::newRow("entity declaration") << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>");
        QTest::newRow("external DTD") << QByteArray("<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>");
        QTest::newRow("DOCTYPE after a comment") << QByteArray("<!-- c --><!DOCTYPE a><a/>");
        QTest::newRow("DOCTYPE on line 3") << QByteArray("<?xml version=\"1.0\"?>\n\n<!DOCTYPE a><a/>");
        QTest::newRow("DOCTYPE inside the root") << QByteArray("<a><b>x</b><!DOCTYPE a></a>");
        QTest::newRow("DOCTYPE after the root") << QByteArray("<a/><!DOCTYPE a>");
        QTest::newRow("comment in the prolog") << QByteArray("<!-- c -->\n<a/>");
        QTest::newRow("comment before the declaration")
            << QByteArray("<!-- c --><?xml version=\"1.0\"?><a/>");
        QTest::newRow("instruction in the prolog") << QByteArray("<?pi data?><a>x</a>");
        QTest::newRow("instruction without data") << QByteArray("<?pi?><a/>");
        QTest::newRow("CDATA in the prolog") << QByteArray("<![CDATA[x]]><a/>");
        QTest::newRow("comment between elements") << QByteArray("<a><b/><!-- c --><b/></a>");
        QTest::newRow("comment inside a text") << QByteArray("<a>x<!-- c -->y</a>");
        QTest::newRow("instruction inside a text") << QByteArray("<a>x<?pi d?>y</a>");
        QTest::newRow("CDATA inside a text") << QByteArray("<a>x<![CDATA[<b>&amp;]]>y</a>");
        QTest::newRow("empty CDATA") << QByteArray("<a>x<![CDATA[]]>y</a>");
        // The first section holds ]] and closes with the next ]]>, the second holds >. Together
        // they give the text ]]>, the usual way to write it in CDATA.
        QTest::newRow("CDATA of brackets") << QByteArray("<a><![CDATA[]]]]><![CDATA[>]]></a>");
        QTest::newRow("CDATA with line ends") << QByteArray("<a><![CDATA[x\r\ny\rz\n]]></a>");
        QTest::newRow("CDATA unclosed") << QByteArray("<a><![CDATA[x</a>");
        QTest::newRow("CDATA in an attribute") << QByteArray("<a b=\"<![CDATA[x]]>\"/>");
        // XML does not allow -- inside a comment, which also rules out an ending of --->. The
        // shortest comment is <!---->; in <!---> the last two characters are already content and
        // the comment is still open.
        QTest::newRow("comment with -- inside") << QByteArray("<a><!-- a -- b --></a>");
        QTest::newRow("comment ending --->") << QByteArray("<a><!-- a ---></a>");
        QTest::newRow("empty comment") << QByteArray("<a><!----></a>");
        QTest::newRow("comment <!--->") << QByteArray("<a><!---></a>");
        QTest::newRow("comment unclosed") << QByteArray("<a><!-- x");
        QTest::newRow("comment in a tag") << QByteArray("<a <!-- c -->/>");
        QTest::newRow("instruction without target") << QByteArray("<a><? x?></a>");
        QTest::newRow("instruction target with a colon") << QByteArray("<a><?p:i x?></a>");
        QTest::newRow("instruction unclosed") << QByteArray("<a><?pi x</a>");
        QTest::newRow("element declaration in content") << QByteArray("<a><!ELEMENT a ANY></a>");
        // The comment comes while p, q and the default namespace are bound, so whoever reads on
        // must know all three. q:e is resolved through the declaration on p:b. Once p:b has ended
        // q is out of scope again, and q:h must fail as unbound.
        QTest::newRow("markup after a comment in namespaces") << QByteArray(
            "<p:a xmlns:p=\"u\" xmlns=\"v\"><p:b q:c=\"1\" xmlns:q=\"w\"><!-- c --><p:d q:e=\"2\"/>"
            "<f/></p:b><p:g/><q:h/></p:a>");
        // q was declared on an element that ended before the comment. Its binding must not be
        // carried past the hand-over, or q:c would be accepted.
        QTest::newRow("comment, then an unbound prefix")
            << QByteArray("<p:a xmlns:p=\"u\"><b xmlns:q=\"w\"/><!-- c --><q:c/></p:a>");
        QTest::newRow("comment, then the default namespace undeclared")
            << QByteArray("<a xmlns=\"u\"><b xmlns=\"\"><?pi?><c/></b><d/></a>");
        // Both prefixes stand for the same namespace, so the two names are equal once resolved.
        // End tags are matched as they are written, though, so the prefix has to be kept as well
        // as the namespace.
        QTest::newRow("comment, then the wrong end tag")
            << QByteArray("<p:a xmlns:p=\"u\" xmlns:q=\"u\"><!-- c --></q:a>");
        // The element after the comment takes its prefix from level 5 and its attributes' prefixes
        // from levels 0 and 3, so bindings from several open levels are needed at once.
        QTest::newRow("comment at depth 6 below declarations")
            << nested(6, "x<!-- c -->y<p5:z p0:a=\"1\" p3:b=\"2\"/>", true);
        QTest::newRow("instruction at depth 40 below declarations") << nested(40, "<?pi?><p39:z/>", true);
        // With 255 elements open, this hand-over happens one level short of the depth limit.
        QTest::newRow("CDATA at depth 255") << nested(255, "<![CDATA[x]]>", false);
        QTest::newRow("comment in a tag's element, then a second root")
            << QByteArray("<a><!-- c --></a><b/>");
        // Each repeated piece is 15 bytes, so the DOCTYPE stands about 6000 bytes in, beyond the
        // first 4 KiB read.
        QTest::newRow("DOCTYPE after the scanner read a while")
            << QByteArray("<a>") + QByteArray("<b c=\"1\">x</b>\n").repeated(400) + "<!DOCTYPE a></a>";
        // Raw skips (after the first end tag, at depth 2) with more events
        // behind them than expat queues, so that expat has not read to the
        // end either and skips too.
        const QByteArray behind = QByteArray("<e/>").repeated(10);
        // Three false end tags stand in a comment, a CDATA section and an instruction. A skip that
        // merely searched for the bytes </b> would stop at the first of them.
        QTest::newRow("raw skip over markup holding the end tag")
            << "<a><b><c/><c/><!-- </b> --><![CDATA[</b>]]><?p </b>?><c>x</c></b>" + behind + "</a>";
        QTest::newRow("raw skip to an end tag with spaces") << "<a><b><c/><c/>\n</b \n\t >" + behind + "</a>";
        QTest::newRow("raw skip with prefixes") << "<x:a xmlns:x=\"u\" xmlns=\"v\"><x:b><x:c/><c/></x:b>" +
                                                       QByteArray("<x:e/><e/>").repeated(6) + "</x:a>";
        QTest::newRow("raw skip where the end tag is missing") << "<a><b><c/><c/>" + behind;
        // </bb> begins with the same bytes as the tag looked for, so the character after the name
        // has to be checked too.
        QTest::newRow("raw skip where an end tag of another name follows")
            << "<a><b><c/><c/></bb></b>" + behind + "</a>";
        QTest::newRow("error lines after a comment") << QByteArray("<a>\n<!-- c\n -->\n<b>\r\n\r\r</c></a>");
        QTest::newRow("error lines after CDATA") << QByteArray("<a><![CDATA[\n\n]]>\n<b></c>");
        QTest::newRow("error lines after an instruction") << QByteArray("<a>\n<?pi\n\n?>\n<b></c>");
    }
    void markup() { compareTable(); }

    void references_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("five entities in a text") << QByteArray("<a>&lt;&gt;&amp;&apos;&quot;</a>");
        QTest::newRow("five entities in an attribute") << QByteArray("<a b=\"&lt;&gt;&amp;&apos;&quot;\"/>");
        QTest::newRow("decimal") << QByteArray("<a>&#65;&#20013;&#128512;</a>");
        QTest::newRow("hex digits either case") << QByteArray("<a>&#x4e2d;&#x4E2D;&#x1f600;&#xaBc;</a>");
        // The length of a number says nothing about its value: all four references mean the letter
        // A, so leading zeros must not count towards a limit on digits.
        QTest::newRow("leading zeros") << QByteArray("<a>&#0065;&#x0041;&#x000000041;&#00000000000065;</a>");
        QTest::newRow("references in an attribute")
            << QByteArray("<a b=\"&#65;&#x4e2d;&#9;&#10;&#13;&#32;\"/>");
        // Line ends written as references are not normalised: &#13; stays a carriage return, where
        // a literal one would become a newline.
        QTest::newRow("tab, newline and return by reference")
            << QByteArray("<a>&#9;&#10;&#13;&#xD;&#xA;</a>");
        QTest::newRow("&#0;") << QByteArray("<a>&#0;</a>");
        QTest::newRow("&#0; in an attribute") << QByteArray("<a b=\"&#0;\"/>");
        QTest::newRow("&#xD800;") << QByteArray("<a>&#xD800;</a>");
        QTest::newRow("&#xDFFF;") << QByteArray("<a>&#xDFFF;</a>");
        QTest::newRow("&#x110000;") << QByteArray("<a>&#x110000;</a>");
        // 1114111 is 0x10FFFF, the highest code point there is, and 1114112 in the next row is the
        // first beyond it.
        QTest::newRow("&#1114111;") << QByteArray("<a>&#1114111;</a>");
        QTest::newRow("&#1114112;") << QByteArray("<a>&#1114112;</a>");
        QTest::newRow("&#X41;") << QByteArray("<a>&#X41;</a>");
        QTest::newRow("&#x;") << QByteArray("<a>&#x;</a>");
        QTest::newRow("&#;") << QByteArray("<a>&#;</a>");
        QTest::newRow("&#-1;") << QByteArray("<a>&#-1;</a>");
        QTest::newRow("&#65 without semicolon") << QByteArray("<a>&#65</a>");
        QTest::newRow("&#xFFFE;") << QByteArray("<a>&#xFFFE;</a>");
        QTest::newRow("&#xFFFF;") << QByteArray("<a>&#xFFFF;</a>");
        QTest::newRow("&#8;") << QByteArray("<a>&#8;</a>");
        QTest::newRow("&#x7F; and &#x85;") << QByteArray("<a>&#x7F;&#x85;&#x9F;</a>");
        QTest::newRow("decimal beyond 64 bits") << QByteArray("<a>&#99999999999999999999999;</a>");
        // This is 2^64 + 0x41. A value gathered in 64 bits without a check would wrap round to
        // 0x41 and pass as the letter A.
        QTest::newRow("hex beyond 64 bits") << QByteArray("<a>&#x10000000000000041;</a>");
        QTest::newRow("&nbsp;") << QByteArray("<a>&nbsp;</a>");
        QTest::newRow("&nbsp; in an attribute") << QByteArray("<a b=\"&nbsp;\"/>");
        QTest::newRow("&LT;") << QByteArray("<a>&LT;</a>");
        QTest::newRow("&amp without semicolon") << QByteArray("<a>&amp</a>");
        QTest::newRow("& alone") << QByteArray("<a>x & y</a>");
        QTest::newRow("& alone in an attribute") << QByteArray("<a b=\"x & y\"/>");
        QTest::newRow("entity name with a colon") << QByteArray("<a>&a:b;</a>");
        QTest::newRow("reference at the end of the input") << QByteArray("<a>&amp;");
        QTest::newRow("reference cut at the end") << QByteArray("<a>&am");
        QTest::newRow("references between multi-byte characters")
            << QByteArray("<a>\xe4\xb8\xad&amp;\xe6\x96\x87&#x4e2d;\xc3\xa9</a>");
        // XML bans ]]> in texts but allows it in attribute values, and ]] or ]> alone is fine. In
        // the row with four brackets the last two complete the sequence, so a match must not be
        // lost when more brackets come before it.
        QTest::newRow("]]> in a text") << QByteArray("<a>x]]>y</a>");
        QTest::newRow("]] and ]> in a text") << QByteArray("<a>]]</a>");
        QTest::newRow("]> in a text") << QByteArray("<a>]>x]</a>");
        QTest::newRow("]]]]> in a text") << QByteArray("<a>]]]]></a>");
        QTest::newRow("]]> in an attribute") << QByteArray("<a b=\"]]>\"/>");
        QTest::newRow("> in a text") << QByteArray("<a>></a>");
    }
    void references() { compareTable(); }

    void lineEnds_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("return in a text") << QByteArray("<a>x\ry</a>");
        QTest::newRow("return and newline in a text") << QByteArray("<a>x\r\ny</a>");
        QTest::newRow("return at a text's end") << QByteArray("<a>x\r</a>");
        // These six bytes hold five line ends: a return, a return with its newline, two newlines
        // and a return. The text is therefore five newlines.
        QTest::newRow("returns and newlines") << QByteArray("<a>\r\r\n\n\n\r</a>");
        // In attribute values a line end becomes a space: the pair in c gives one, the two returns
        // in d give two.
        QTest::newRow("returns in attributes") << QByteArray("<a b=\"x\ry\" c=\"\r\n\" d=\"\r\r\"/>");
        QTest::newRow("tabs and newlines in an attribute")
            << QByteArray("<a b=\"x\ty\nz\" c=\"\t\n\r\n \"/>");
        QTest::newRow("whitespace in a start tag") << QByteArray("<a\r\nb=\"1\"\tc = '2'\r/>");
        QTest::newRow("return in an end tag") << QByteArray("<a></a\r>");
        QTest::newRow("whitespace in end tags") << QByteArray("<a><b></b ></a\n\t\r\n>");
        QTest::newRow("space before an end tag's name") << QByteArray("<a></ a>");
        QTest::newRow("whitespace only text") << QByteArray("<a> \n\t </a>");
        QTest::newRow("line count with returns") << QByteArray("<a>\r\r\n\r<b>\r\n</c>");
        QTest::newRow("line count in attributes") << QByteArray("<a b=\"\r\n\r\"\n\rc=\"1\"><d></e>");
        QTest::newRow("line count in tags") << QByteArray("<a\r\n\r\n>\n</b\r\n>");
        QTest::newRow("error on line 5") << QByteArray("<a>\n<b>\n\n</b>\n</c>");
        // Found by the fuzzer: a failure after a raw skip (pattern 0x09
        // skips after end tags at depth 2) is on line 4.
        QTest::newRow("error lines after a raw skip")
            << QByteArray("<?xml version=\"1.0\"?>\n<a>\n<b><c/><c/></b>\n<d>x</e></a>");
        // The error comes in the first 4 KiB but far from the start, with no line end in between.
        QTest::newRow("error on line 1 after 4000 bytes")
            << QByteArray("<a>") + QByteArray(4000, 'x') + "<b></c>";
    }
    void lineEnds() { compareTable(); }

    void attributes_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("< in a value") << QByteArray("<a b=\"<\"/>");
        QTest::newRow("> in a value") << QByteArray("<a b=\">\"/>");
        QTest::newRow("quotes inside the other quotes") << QByteArray("<a b='\"' c=\"'\"/>");
        QTest::newRow("empty value") << QByteArray("<a b=\"\"/>");
        QTest::newRow("no space between attributes") << QByteArray("<a b=\"1\"c=\"2\"/>");
        QTest::newRow("no value") << QByteArray("<a b/>");
        QTest::newRow("unquoted value") << QByteArray("<a b=1/>");
        QTest::newRow("spaces around =") << QByteArray("<a b  =  \"1\" />");
        QTest::newRow("value unclosed") << QByteArray("<a b=\"1/>");
        QByteArray many = "<a";
        for (int i = 0; i < 40; ++i)
            many += " k" + QByteArray::number(i) + "=\"" + QByteArray::number(i * 7) + "\"";
        QTest::newRow("forty attributes") << many + "><b/></a>";
        QTest::newRow("duplicate") << QByteArray("<a b=\"1\" b=\"2\"/>");
        QTest::newRow("duplicate after others") << QByteArray("<a b=\"1\" c=\"2\" d=\"3\" b=\"4\"/>");
        // Attributes are duplicates when namespace and local name are both equal. Here u and v
        // differ, so the tag is valid; in the next row both prefixes mean u and it is not. The
        // declarations come last, so this can only be decided once the whole tag is read.
        QTest::newRow("one local name, prefixes of two namespaces")
            << QByteArray("<a p:b=\"1\" q:b=\"2\" xmlns:p=\"u\" xmlns:q=\"v\"/>");
        QTest::newRow("one local name, two prefixes of one namespace")
            << QByteArray("<a p:b=\"1\" q:b=\"2\" xmlns:p=\"u\" xmlns:q=\"u\"/>");
        QTest::newRow("unprefixed and prefixed of one local name")
            << QByteArray("<a b=\"1\" p:b=\"2\" xmlns:p=\"u\"/>");
        // An unprefixed attribute is in no namespace, even where the default namespace is the one
        // p stands for, so b and p:b do not clash.
        QTest::newRow("the default namespace does not reach attributes")
            << QByteArray("<a xmlns=\"u\" xmlns:p=\"u\" b=\"1\" p:b=\"2\"/>");
        QTest::newRow("prefix declared twice") << QByteArray("<a xmlns:p=\"u\" xmlns:p=\"u\"/>");
        QTest::newRow("default declared twice") << QByteArray("<a xmlns=\"u\" xmlns=\"v\"/>");
        QTest::newRow("declarations between attributes")
            << QByteArray("<a z=\"1\" xmlns:p=\"u\" p:y=\"2\" xmlns=\"v\" x=\"3\"/>");
        // Only xmlns itself and names beginning with xmlns: declare a namespace; these two are
        // ordinary attributes.
        QTest::newRow("names beginning with xmlns") << QByteArray("<a xmlnsx=\"1\" xmlns.p=\"2\"/>");
        QTest::newRow("declared after its use") << QByteArray("<a p:b=\"1\" xmlns:p=\"u\"><p:c/></a>");
        QTest::newRow("attribute named p:xmlns") << QByteArray("<a xmlns:p=\"u\" p:xmlns=\"1\"/>");
    }
    void attributes() { compareTable(); }

    void namespaces_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("default") << QByteArray("<a xmlns=\"u\"><b/></a>");
        QTest::newRow("prefixed") << QByteArray("<p:a xmlns:p=\"u\"><p:b/></p:a>");
        QTest::newRow("redeclared in a child")
            << QByteArray("<p:a xmlns:p=\"u\"><p:b xmlns:p=\"v\"><p:c/></p:b><p:d/></p:a>");
        QTest::newRow("default undeclared") << QByteArray("<a xmlns=\"u\"><b xmlns=\"\"><c/></b><d/></a>");
        QTest::newRow("unbound element prefix") << QByteArray("<p:a/>");
        QTest::newRow("unbound prefix on a child") << QByteArray("<a><p:b/></a>");
        QTest::newRow("unbound attribute prefix") << QByteArray("<a p:b=\"1\"/>");
        QTest::newRow("prefix out of scope") << QByteArray("<a><b xmlns:p=\"u\"/><p:c/></a>");
        // An empty URI may take back the default namespace, as in the row above with xmlns="", but
        // not a prefix: in XML 1.0 namespaces xmlns:p="" is an error.
        QTest::newRow("xmlns:p empty") << QByteArray("<a xmlns:p=\"\"/>");
        QTest::newRow("xmlns:p empty in a child") << QByteArray("<a xmlns:p=\"u\"><b xmlns:p=\"\"/></a>");
        QTest::newRow("xml:space") << QByteArray("<a xml:space=\"preserve\"> x </a>");
        QTest::newRow("xml:lang on a child") << QByteArray("<a><b xml:lang=\"zh\"/></a>");
        QTest::newRow("element in the xml prefix") << QByteArray("<xml:a/>");
        // The prefix xml is bound to this URI without being declared. Declaring just that is
        // allowed; another URI for xml, or another prefix for this URI, is not. The prefix xmlns
        // may not be declared at all.
        QTest::newRow("xml bound to its own URI")
            << QByteArray("<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>");
        QTest::newRow("xml bound elsewhere") << QByteArray("<a xmlns:xml=\"u\"/>");
        QTest::newRow("another prefix bound to the XML URI")
            << QByteArray("<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>");
        QTest::newRow("default bound to the XML URI")
            << QByteArray("<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>");
        QTest::newRow("xmlns:xmlns") << QByteArray("<a xmlns:xmlns=\"http://www.w3.org/2000/xmlns/\"/>");
        QTest::newRow("xmlns:xmlns elsewhere") << QByteArray("<a xmlns:xmlns=\"u\"/>");
        QTest::newRow("prefix bound to the XMLNS URI")
            << QByteArray("<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>");
        QTest::newRow("default bound to the XMLNS URI")
            << QByteArray("<a xmlns=\"http://www.w3.org/2000/xmlns/\"/>");
        QTest::newRow("element in the xmlns prefix") << QByteArray("<xmlns:a/>");
        // &#x1; is a character XML 1.0 does not allow even by reference, so this row ends in a
        // failure. The row after it has the same URI without it.
        QTest::newRow("URI with references, comment below")
            << QByteArray("<p:a xmlns:p=\"a&amp;b&lt;c&quot;d&#9;e&#x1;\"><!--c--><p:b/></p:a>");
        QTest::newRow("URI with references")
            << QByteArray("<p:a xmlns:p=\"a&amp;b&lt;c&quot;d&#9;e\"><p:b/></p:a>");
        QTest::newRow("URI with whitespace, comment below")
            << QByteArray("<p:a xmlns:p=\"a\tb\nc\r\nd\"><!--c--><p:b/></p:a>");
        QTest::newRow("URI with a multi-byte character")
            << QByteArray("<p:a xmlns:p=\"urn:\xe4\xb8\xad\"><p:b/></p:a>");
        // Prefixes from both ends and the middle of a long list are used, three before the comment
        // and n50 after it, so the whole list must still be in force once expat has taken over.
        QByteArray many = "<a";
        for (int i = 0; i < 100; ++i)
            many += " xmlns:n" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + "\"";
        QTest::newRow("100 declarations on the root")
            << many + "><n7:b><n99:c n3:d=\"1\"/></n7:b><!-- c --><n50:e/></a>";
        QTest::newRow("declarations on every level") << nested(30, "<p29:z p0:a=\"1\" p17:b=\"2\"/>", true);
    }
    void namespaces() { compareTable(); }

    void names_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("digits, dots, hyphens, underscores")
            << QByteArray("<a1.b-c_d e.f-1=\"1\"><_g/></a1.b-c_d>");
        QTest::newRow("digit first") << QByteArray("<1a/>");
        QTest::newRow("hyphen first") << QByteArray("<-a/>");
        QTest::newRow("dot first") << QByteArray("<.a/>");
        QTest::newRow("colon first") << QByteArray("<:a/>");
        QTest::newRow("colon last") << QByteArray("<a:/>");
        QTest::newRow("two colons") << QByteArray("<a:b:c xmlns:a=\"u\"/>");
        QTest::newRow("two colons, unbound") << QByteArray("<a:b:c/>");
        QTest::newRow("attribute with a colon first") << QByteArray("<a :b=\"1\"/>");
        QTest::newRow("attribute with a colon last") << QByteArray("<a b:=\"1\"/>");
        QTest::newRow("attribute with two colons") << QByteArray("<a p:b:c=\"1\" xmlns:p=\"u\"/>");
        QTest::newRow("Chinese element and attribute")
            << QByteArray("<\xe4\xb8\xad \xe6\x96\x87=\"1\">x</\xe4\xb8\xad>");
        QTest::newRow("Chinese local name") << QByteArray("<p:\xe4\xb8\xad xmlns:p=\"u\"/>");
        QTest::newRow("Chinese prefix") << QByteArray("<\xe4\xb8\xad:a xmlns:\xe4\xb8\xad=\"u\"/>");
        QTest::newRow("Latin letter") << QByteArray("<\xc3\xa9/>");
        QTest::newRow("combining mark") << QByteArray("<a\xcc\x81/>");
        // The literal is split because a hex escape takes in all the hex digits that follow:
        // written in one piece, the b would become part of the escape.
        QTest::newRow("middle dot") << QByteArray("<a\xc2\xb7"
                                                  "b/>");
        QTest::newRow("multiplication sign") << QByteArray("<a\xc3\x97/>");
        QTest::newRow("outside the basic plane") << QByteArray("<\xf0\x90\x80\x80/>");
        QTest::newRow("beginning with xml") << QByteArray("<xmlfoo xmlbar=\"1\"/>");
        // Longer than one 4 KiB read, so the name is incomplete when the first read ends.
        QTest::newRow("long name") << "<" + QByteArray(5000, 'n') + "/>";
        QTest::newRow("empty name") << QByteArray("<>");
        QTest::newRow("space first") << QByteArray("< a/>");
        // One name is the beginning of the other, here and in the next row the other way round, so
        // comparing only the shorter length would accept both.
        QTest::newRow("end tag longer") << QByteArray("<a></ab>");
        QTest::newRow("end tag shorter") << QByteArray("<ab></a>");
    }
    void names() { compareTable(); }

    void structure_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty element") << QByteArray("<a/>");
        QTest::newRow("empty element with a space") << QByteArray("<a />");
        QTest::newRow("space after the slash") << QByteArray("<a/ >");
        QTest::newRow("start and end") << QByteArray("<a></a>");
        QTest::newRow("empty children") << QByteArray("<a><b/><b></b><b x=\"1\"/></a>");
        QTest::newRow("mismatched end tag") << QByteArray("<a></b>");
        QTest::newRow("crossed end tags") << QByteArray("<a><b></a></b>");
        QTest::newRow("end tag first") << QByteArray("</a>");
        QTest::newRow("unclosed root") << QByteArray("<a>");
        QTest::newRow("unclosed child") << QByteArray("<a><b>x");
        // The root has ended by now. The rows from here to the NUL row settle whether what stands
        // behind it is still read and how it fails.
        QTest::newRow("text after the root") << QByteArray("<a/>text");
        QTest::newRow("second root") << QByteArray("<a>x</a><b>y</b>");
        QTest::newRow("broken after the root") << QByteArray("<a/>&bad;<");
        QTest::newRow("comment after the root") << QByteArray("<a/><!--");
        QTest::newRow("NUL after the root") << raw("<a/>\0");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("whitespace only") << QByteArray("  \n");
        QTest::newRow("byte order mark only") << QByteArray("\xef\xbb\xbf");
        QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>");
        QTest::newRow("comment only") << QByteArray("<!-- c -->");
        QTest::newRow("text only") << QByteArray("hello");
        QTest::newRow("text before the root") << QByteArray("x<a/>");
        QTest::newRow("<") << QByteArray("<");
        QTest::newRow("<a") << QByteArray("<a");
        QTest::newRow("<a b=\"1\"") << QByteArray("<a b=\"1\"");
        QTest::newRow("NUL in a text") << raw("<a>x\0y</a>");
        QTest::newRow("NUL in a tag") << raw("<a\0/>");
    }
    void structure() { compareTable(); }

    void encodingFaults_data() {
        QTest::addColumn<QByteArray>("xml");
        // The sequences stand on both sides of the limits: ed 9f bf is the last code point before
        // the surrogates and ed a0 80 the first surrogate, f4 8f bf bf the last code point of all
        // and f4 90 80 80 just beyond. Valid sequences are included so that a check which is too
        // strict is noticed as well. The lead byte before the letter a is split off because a is a
        // hex digit.
        const QList<QPair<const char*, QByteArray>> sequences = {
            {"overlong NUL", "\xc0\x80"},
            {"overlong C1", "\xc1\xbf"},
            {"overlong three", "\xe0\x80\xaf"},
            {"overlong four", "\xf0\x80\x80\xaf"},
            {"high surrogate", "\xed\xa0\x80"},
            {"low surrogate", "\xed\xbf\xbf"},
            {"U+FFFE", "\xef\xbf\xbe"},
            {"U+FFFF", "\xef\xbf\xbf"},
            {"U+FFFD", "\xef\xbf\xbd"},
            {"U+D7FF", "\xed\x9f\xbf"},
            {"U+E000", "\xee\x80\x80"},
            {"U+10FFFF", "\xf4\x8f\xbf\xbf"},
            {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
            {"F5", "\xf5\x80\x80\x80"},
            {"F8", "\xf8\x88\x80\x80\x80"},
            {"FE", "\xfe"},
            {"FF", "\xff"},
            {"continuation alone", "\x80"},
            {"continuation BF alone", "\xbf"},
            {"two of four", "\xf0\x9f"},
            {"three of four", "\xf0\x9f\x98"},
            {"one of two", "\xc3"},
            {"two of three", "\xe4\xb8"},
            {"lead then ASCII", "\xe4"
                                "a"},
            {"two leads", "\xe4\xe4\xb8\xad"},
            {"valid two", "\xc3\xa9"},
            {"valid three", "\xe4\xb8\xad"},
            {"valid four", "\xf0\x9f\x98\x80"},
            {"C1 U+0085", "\xc2\x85"},
            {"C1 U+009F", "\xc2\x9f"},
            {"SOH", "\x01"},
            {"backspace", "\x08"},
            {"vertical tab", "\x0b"},
            {"form feed", "\x0c"},
            {"escape", "\x1b"},
            {"unit separator", "\x1f"},
            {"NUL", QByteArray(1, '\0')},
            {"DEL", "\x7f"},
        };
        // A fault may be handled by different code depending on what is being read, so each
        // sequence is put into a text, a value, a name and an end tag. At the end of the input
        // there is no next byte to reveal a cut sequence, and before the root it may disturb the
        // detection of the encoding.
        for (const auto& [label, s] : sequences) {
            QTest::addRow("%s in a text", label) << "<a>x" + s + "y</a>";
            QTest::addRow("%s in an attribute", label) << "<a b=\"x" + s + "y\"/>";
            QTest::addRow("%s in a name", label) << "<a" + s + "/>";
            QTest::addRow("%s in an end tag", label) << "<a></a" + s + ">";
            QTest::addRow("%s at the end", label) << "<a>x" + s;
            QTest::addRow("%s before the root", label) << s + "<a/>";
        }
    }
    void encodingFaults() { compareTable(); }

    // The depth limit is 256 levels; an empty element counts as a level.
    void nesting_data() {
        QTest::addColumn<QByteArray>("xml");
        // 255, 256 and 257 stand just below, at and just above the limit.
        for (const int depth : {1, 4, 5, 255, 256, 257, 300}) {
            QTest::addRow("%d levels", depth) << nested(depth, "x", false);
            // One level fewer is opened and <z/> supplies the last: at 257 there are 256 open
            // elements and the empty one goes over.
            QTest::addRow("%d levels, the last empty", depth) << nested(depth - 1, "<z/>", false);
            QTest::addRow("%d levels with declarations", depth) << nested(depth, "x", true);
            QTest::addRow("%d levels, a comment at the bottom", depth) << nested(depth, "<!-- c -->x", false);
            QTest::addRow("%d levels, unclosed", depth) << nested(depth, "x", false, false);
            // Puts a text with a reference wherever two tags meet: <e0><e1>y</e1></e0> becomes
            // <e0>t&amp;<e1>y</e1>t&amp;</e0>.
            QTest::addRow("%d levels, texts between all tags", depth)
                << nested(depth, "y", false).replace("><", ">t&amp;<");
        }
    }
    void nesting() { compareTable(); }

    // Every prefix of a document with a bit of everything: each way a part
    // can be cut short.
    void truncatedAtEveryByte() {
        const QByteArray sample =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<x:root xmlns:x=\"urn:x\" xmlns=\"urn:d\" a=\"1&amp;2\" x:b='&#x4e2d;\t'>\n"
            "  <row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>12</v></c><c r=\"B1\"><is><t "
            "xml:space=\"preserve\"> \xe4\xb8\xad\xe6\x96\x87 &lt;&#65;&gt; </t></is></c></row>\n"
            "  <x:e/><f g=\"&quot;&apos;\"></f >\n text\xf0\x9f\x98\x80 end<!-- note --><?pi x?>"
            "<![CDATA[<&>]]>tail\r\n</x:root>";
        // Runs from 0 to the full size inclusive, so the empty input and the complete document are
        // covered too.
        for (qsizetype n = 0; n <= sample.size(); ++n) {
            const QString d = compareWithPatterns(sample.first(n), allPatterns, smallReads);
            QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("cut at %1: ").arg(n) + d));
        }
    }

    // Each byte of a small document replaced by bytes that change what it
    // means.
    void singleBytesReplaced() {
        const QByteArray sample = "<?xml version=\"1.0\"?><p:a xmlns:p=\"u\" b=\"1&amp;\"><c d='2'>x&#65;y"
                                  "\xe4\xb8\xad</c><p:e/>\r\n</p:a>";
        for (qsizetype at = 0; at < sample.size(); ++at) {
            // Eleven replacements, each overwriting a byte so that the length stays the same. They
            // open, close or split markup, break the encoding (0x80 is a continuation byte without
            // a lead) or just change a name. With three patterns and two read sizes this makes 66
            // comparisons for each position.
            for (const char b : {'<', '>', '&', '"', '/', ':', ' ', '\r', '\0', '\x80', 'x'}) {
                QByteArray xml = sample;
                xml[at] = b;
                const QString d = compareWithPatterns(xml, fewPatterns, {0, 1});
                QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("byte %1: ").arg(at) + d));
            }
        }
    }

    // Dense markup shifted byte by byte over the edges of the 4 KiB reads
    // (and of reads grown by a long token before it), so every token is cut
    // there at every offset: a plain sample, one with what expat takes over,
    // and one followed by a broken end tag.
    void tokensAcrossReadEdges_data() {
        QTest::addColumn<QByteArray>("before"); // a long token first, or none
        // The offset in the input that the test moves the body across. It must be larger than what
        // stands in front of the body, or the loop in the test has no padding to try and the row
        // compares nothing.
        QTest::addColumn<int>("edge");
        QTest::newRow("first edge") << QByteArray() << 4096;
        QTest::newRow("second edge") << QByteArray() << 8192;
        QTest::newRow("after a 5000-byte text") << "<t>" + QByteArray(5000, 't') + "</t>" << 12288;
        QTest::newRow("after a 10000-byte attribute value")
            << "<t v=\"" + QByteArray(10000, 'v') + "\"/>" << 16384;
        QTest::newRow("after a 20000-byte tag") << "<t" + QByteArray(20000, ' ') + "/>" << 32768;
    }
    void tokensAcrossReadEdges() {
        QFETCH(QByteArray, before);
        QFETCH(int, edge);
        const QList<QByteArray> bodies = {plainSample.repeated(2), handoverSample + plainSample,
                                          plainSample + "<bad>\n</worse>"};
        for (const QByteArray& body : bodies) {
            // Everything in front of the body except the padding itself: the head, the long token
            // and the 11 bytes of the pad element. sizeof counts the literal's closing NUL, hence
            // the - 1.
            const qsizetype fixed =
                documentHead.size() + before.size() + qsizetype(sizeof("<pad v=\"\"/>")) - 1;
            // The padding with which the body begins exactly at the edge. For the first row that
            // is 4096 - 94 - 11 = 3991. One body length less and the body ends there, so going
            // through the values in between moves each of its bytes over the edge. The std::max
            // keeps the size from going below zero.
            const qsizetype last = edge - fixed;
            for (qsizetype pad = std::max<qsizetype>(0, last - body.size()); pad <= last; ++pad) {
                const QByteArray xml =
                    documentHead + before + "<pad v=\"" + QByteArray(pad, 'p') + "\"/>" + body + documentTail;
                const QString d = compareWithPatterns(xml, {0, 0x01});
                QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("padded by %1: ").arg(pad) + d));
            }
        }
    }

    // The same edges met inside a text: the samples' tokens follow a text
    // that ends at every offset around the edge.
    void textsAcrossReadEdges() {
        // With the largest padding the text of t's ends exactly at 4096 and the reference begins
        // the next read. With the smallest, 300 bytes less, the edge falls well into what follows
        // the text.
        for (qsizetype pad = 4096 - documentHead.size() - 300; pad <= 4096 - documentHead.size(); ++pad) {
            const QByteArray xml = documentHead + QByteArray(pad, 't') + "&amp;\xe4\xb8\xad\n" + plainSample +
                                   "y\xf0\x9f\x98\x80" + documentTail;
            const QString d = compareWithPatterns(xml, {0, 0x01});
            QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("text of %1: ").arg(pad) + d));
        }
    }

    // Queued events pause the parser; where that falls among texts and
    // references changes how texts are handed out.
    void textsAfterManyEvents() {
        // A newline can stay with the scanner, while a carriage return makes expat take over in
        // the middle of the text.
        for (const QByteArray lineEnd : {"\n", "\r\n"}) {
            // Each <b/> gives a start and an end event, so n moves the text along by two events at
            // a time, up to 48.
            for (int n = 0; n <= 24; ++n) {
                const QByteArray xml = "<a>" + QByteArray("<b/>").repeated(n) + "x&amp;y&#65;" + lineEnd +
                                       "z<c/>w\xe4\xb8\xad&lt;v<d>u</d>&gt;</a>";
                const QString d = compareWithPatterns(xml, allPatterns, smallReads);
                QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("%1 empty elements: ").arg(n) + d));
            }
        }
    }

    // Reads of every small size, and around the usual ones, put the edges
    // of what is read anywhere in the samples.
    void readSizes() {
        const QByteArray xml =
            documentHead + plainSample.repeated(3) + handoverSample + plainSample + documentTail;
        // The small sizes cut almost every token. The larger ones lie just beside 4096 and 16384,
        // so their edges drift against the usual ones from read to read.
        for (const qsizetype readBytes :
             {1, 2, 3, 4, 5, 8, 13, 64, 100, 1000, 4095, 4097, 5000, 16383, 16385}) {
            const QString d = compareWithPatterns(xml, allPatterns, {readBytes});
            QVERIFY2(d.isEmpty(), qPrintable(d));
        }
    }

    void longTokens_data() {
        QTest::addColumn<QByteArray>("xml");
        const qsizetype big = 3 << 20;
        QTest::newRow("3 MB text") << "<a>" + QByteArray(big, 'x') + "</a>";
        // Repeated a whole number of times, so the long input does not end inside a character or a
        // reference.
        const QByteArray mixed = "\xe4\xb8\xad&amp;\r\n \xc3\xa9&#x1F600;\t&lt;";
        QTest::newRow("3 MB text of characters and references")
            << "<a>" + mixed.repeated(big / mixed.size()) + "</a>";
        QTest::newRow("3 MB attribute value") << "<a b=\"" + QByteArray(big, 'v') + "\"/>";
        QTest::newRow("3 MB attribute value of characters, references and tabs")
            << "<a c=\"1\" b=\"" + mixed.repeated(big / mixed.size()) + "\" d=\"2\"/>";
        QTest::newRow("100 KB name") << "<a><" + QByteArray(100000, 'n') + " b=\"1\"/></a>";
        QTest::newRow("1 MB of whitespace in a tag") << "<a" + QByteArray(1 << 20, ' ') + "b=\"1\"/>";
        QTest::newRow("1 MB of whitespace before the root") << QByteArray(1 << 20, '\n') + "<a/>";
        // Turns the run of dashes into "- - - " because -- is not allowed in a comment. The count
        // is even, so the run ends in a space and the closing --> stays on its own.
        QTest::newRow("1 MB comment")
            << "<a>x<!--" + QByteArray(1 << 20, '-').replace("--", "- ") + "-->y</a>";
        // A run of closing brackets, in which each position could be the beginning of ]]>. The
        // section ends only at the last three characters.
        QTest::newRow("1 MB CDATA") << "<a><![CDATA[" + QByteArray(1 << 20, ']') + "]]></a>";
        QTest::newRow("1 MB instruction") << "<a><?pi " + QByteArray(1 << 20, '?') + "?></a>";
        QTest::newRow("3 MB text, then a broken end tag") << "<a>\n" + QByteArray(big, 'x') + "\n</b>";
        QTest::newRow("3 MB text, cut in a character") << "<a>" + QByteArray(big, 'x') + "\xe4\xb8";
        QByteArray cells = "<sheetData>";
        for (int i = 0; i < 30000; ++i)
            cells += "<c r=\"A" + QByteArray::number(i) + "\" s=\"1\"><v>" + QByteArray::number(i * 3) +
                     "</v></c>";
        QTest::newRow("30000 cells") << cells + "</sheetData>";
        QTest::newRow("raw skip to an end tag with 20000 spaces")
            << "<a><b><c/>" + QByteArray("<c>x</c>").repeated(2000) + "</b" + QByteArray(20000, ' ') + ">" +
                   QByteArray("<d/>").repeated(2000) + "</a>";
        // With the four bytes of <a/> the first two inputs are 65535 and 65536 bytes long, so the
        // root ends just short of 64 KiB or exactly there. In the third it begins beyond.
        for (const int n : {(64 << 10) - 5, (64 << 10) - 4, (64 << 10) + 1})
            QTest::addRow("%d bytes of whitespace before the root", n) << QByteArray(n, ' ') + "<a/>";
        QTest::newRow("beyond 64 MiB in a tag") << "<a" + QByteArray((64 << 20) + 10, ' ') + "/>";
        QTest::newRow("beyond 64 MiB before the root") << QByteArray((64 << 20) + 10, ' ') + "<a/>";
        // <a and /> take four bytes, so the input has exactly 64 MiB, the largest size these rows
        // try without going beyond the limit.
        QTest::newRow("64 MiB exactly") << "<a" + QByteArray((64 << 20) - 4, ' ') + "/>";
        // Each text is short, but 1120 elements of 60007 bytes come to more than 64 MiB together,
        // so the limit must hold for the sum and not only for one token.
        QTest::newRow("beyond 64 MiB in texts")
            << "<a>" + QByteArray("<b>" + QByteArray(60000, 'x') + "</b>").repeated(1120) + "</a>";
    }
    void longTokens() {
        QFETCH(QByteArray, xml);
        // The parts at the size limit hold (next to) no events: one drain each way tells.
        const QString d = compareWithPatterns(xml, xml.size() > (16 << 20) ? QList<quint8>{0} : fewPatterns);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // The package's 256 MiB count over all its parts, whichever way each is
    // read.
    void packageLimitCountsEveryPart() {
        // A little over 60 MiB, which stays below the 64 MiB of a single part. Four parts make
        // about 240 MiB and fit within 256, the fifth brings the total to 300, so only the
        // package's own count can refuse it.
        const QByteArray part = QByteArray(60 << 20, '\n') + "<a>x</a>";
        // Each way of reading has a package of its own, kept for all five parts. A shared one
        // would count each part twice, and a new one for each part would begin again at zero.
        WorkbookPackage scannerPackage;
        WorkbookPackage expatPackage;
        for (int i = 0; i < 5; ++i) {
            const Drained scanner = drainXml(part, Reading::Scanner, {}, &scannerPackage);
            const Drained expat = drainXml(part, Reading::ExpatOnly, {}, &expatPackage);
            const DrainComparison c = compareDrains(scanner, expat);
            QVERIFY2(c.kind == DrainDifference::None,
                     qPrintable(QStringLiteral("part %1: ").arg(i) + c.text));
            // Only expat's drain is searched, since the comparison above has already shown that
            // the scanner's is the same.
            if (i == 4)
                QVERIFY2(expat.lines.contains("! refused 1"), expat.lines.join('\n').constData());
        }
    }

    // Every part of the workbooks the reader's tests read.
    void workbookParts_data() {
        QTest::addColumn<QByteArray>("xml");
        for (const auto& [key, bytes] : workbooks_) {
            const Entries parts = entriesOf(bytes);
            // Without this row a workbook whose entries could not be read would drop out of the
            // table unnoticed. workbookParts() recognises it by the end of its name, so the two
            // texts must be changed together.
            if (parts.isEmpty())
                QTest::newRow(qPrintable(key + QStringLiteral(": no entries"))) << QByteArray();
            for (const auto& [name, data] : parts)
                QTest::newRow(qPrintable(key + u' ' + name)) << data;
        }
    }
    void workbookParts() {
        QVERIFY(!QByteArray(QTest::currentDataTag()).endsWith("no entries"));
        compareTable();
    }

    // The previews of those workbooks, and of big sheets whose tails are
    // skipped in the raw bytes, are the same either way.
    void previews_data() {
        QTest::addColumn<QByteArray>("workbook");
        for (const auto& [key, bytes] : workbooks_)
            QTest::newRow(qPrintable(key)) << bytes;
        // Holds end tags of the row and of the sheet data where they are only text, a comment or
        // an instruction. Its elements have no prefix, so it fits only the sheets generated
        // without one.
        const QByteArray cdataTail = "<c t=\"inlineStr\"><is><t><![CDATA[</row></sheetData>]]></t></is></c>"
                                     "<!-- </row> --><?pi </row></sheetData>?>";
        const struct {
            const char* tag;
            QByteArray prefix, endSpace, tail;
            bool onSheetData;
            int declarations;
        } sheets[] = {
            {"big sheet", "", "", "", false, 0},
            {"big sheet, prefixed, spaces in end tags", "x:", " ", "", false, 0},
            {"big sheet, markup in the rows' tails", "", "", cdataTail, false, 0},
            {"big sheet, declarations below the root", "x:", "", "", true, 0},
            {"big sheet, 100 declarations", "", "", "", false, 100},
        };
        for (const auto& s : sheets) {
            const QByteArray sheet =
                generatedSheet(s.prefix, s.endSpace, s.tail, s.onSheetData, s.declarations);
            // The preview reader takes a whole workbook, so the generated sheet is put among the
            // other parts and zipped.
            QTest::newRow(s.tag) << zipOf(workbookEntries(sheet), dir_.path(), 6);
        }
        // The sheet is generated as UTF-8 and then converted. The declaration is rewritten as
        // well, so that it names the encoding the bytes are in.
        QTest::newRow("big sheet, UTF-16") << zipOf(
            workbookEntries(utf16(QStringEncoder::Utf16LE,
                                  QString::fromUtf8(generatedSheet("", "", "<!-- </row> -->", false, 0))
                                      .replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16")))),
            dir_.path(), 6);
        // The last 61 bytes run from <mergeCells> to the end, so taking off 60 leaves the sheet
        // ending in a single < right behind </sheetData>. The skipped rows are complete and the
        // failure comes after them.
        QTest::newRow("big sheet without its end")
            << zipOf(workbookEntries(generatedSheet("", "", "", false, 0).chopped(60)), dir_.path(), 6);
    }
    void previews() {
        QFETCH(QByteArray, workbook);
        // Expat's result is the reference. When both fail, the comparison still covers the text of
        // the failure.
        const QByteArray expat = previewOf(workbook, Reading::ExpatOnly);
        QCOMPARE(previewOf(workbook, Reading::Scanner), expat);
        // Both read something: a differential test of two failures alike
        // would prove little about the big sheets.
        if (!QByteArray(QTest::currentDataTag()).endsWith("without its end"))
            QVERIFY2(!expat.startsWith("failure"), expat.constData());
    }
};

// The tests need no window system, so they run with a core application only. The class has
// Q_OBJECT inside a .cpp file, which is why the generated .moc has to be included below it.
QTEST_GUILESS_MAIN(TestXmlReading)
#include "tst_xml_reading.moc"
