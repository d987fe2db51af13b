// SPDX-License-Identifier: MIT
#include "ui/course/workbook_reader.h"

#include "ui/course/cell_ref.h"
#include "ui/course/sheet_colour.h"
#include "ui/course/workbook_package.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace brimbell {

namespace {

using XmlPart = WorkbookPackage::XmlPart;
// Rows and columns are 1-based throughout, so grid positions run from 1 to these limits inclusive.
// Cells beyond them are still walked for the extent but not stored.
constexpr int rowLimit = WorkbookReader::maxRows;
constexpr int colLimit = WorkbookReader::maxCols;
// Style tables beyond this are not kept (spreadsheet programs stop near
// 64,000 formats); an index past them counts as missing.
constexpr qsizetype maxStyleEntries = 65536;
// Rows without values whose styled cells may widen the extent if a merged
// area reaches them; more than this are not tracked.
constexpr qsizetype maxPendingRows = qsizetype(1) << 20;

// Halves go towards positive infinity: 14.5 becomes 15 and -2.5 becomes -2.
int roundHalfUp(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// Names compared inline: QByteArrayView's == calls into Qt each time.
bool is(QByteArrayView name, QByteArrayView literal) {
    // The sizes are compared first, so memcmp reads no further than the shorter view.
    return name.size() == literal.size() &&
           std::memcmp(name.data(), literal.data(), size_t(name.size())) == 0;
}

QString str(QByteArrayView utf8) {
    return QString::fromUtf8(utf8.data(), utf8.size());
}

// An empty value counts as off here, whereas elementFlag takes an empty val as on.
bool flagOn(QByteArrayView v) {
    return v == "1" || v == "true";
}

// A boolean element such as <b/> or <b val="0"/>.
bool elementFlag(const XmlPart& p) {
    // The presence of the element is itself the statement, so it takes an explicit val other than
    // 1 or true to switch it off.
    const QByteArrayView v = p.attr("val");
    return v.isEmpty() || flagOn(v);
}

// Returns the fallback for empty, malformed or overflowing text. The default of -1 is a value no
// valid index has, so callers can test for it.
int toInt(QByteArrayView v, int fallback = -1) {
    // Plain digits, as every writer stores indexes, without the locale-aware
    // conversion; anything else takes it.
    if (v.size() > 0 && v.size() < 10) {
        // At most nine digits reach this loop, so the largest result is 999,999,999 and fits an
        // int without an overflow check.
        int n = 0;
        bool digits = true;
        for (const char u : v) {
            if (u < '0' || u > '9') {
                digits = false;
                break;
            }
            n = n * 10 + (u - '0');
        }
        if (digits)
            return n;
    }
    // Signed values, padded text and numbers of ten or more digits end up here; ok turns false
    // when the value does not fit an int.
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : fallback;
}

// Returns a finite number or nothing, so callers need no check for infinity or NaN. That matters
// because from_chars itself accepts words such as inf and nan.
std::optional<double> toDouble(QByteArrayView v) {
    // Plain numbers, as every writer stores them, go through from_chars;
    // the locale-aware conversion takes the rest (spaces, a plus sign).
    if (!v.isEmpty() && v[0] != '+') {
        double d = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
        // The whole text must be consumed: with "12abc" the parse stops after 12, and the text
        // goes on to the stricter conversion below, which rejects it.
        if (ec == std::errc() && end == v.data() + v.size())
            return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Cell and range references are ASCII: widened on the stack.
template <typename Parse> auto parseRef(QByteArrayView v, Parse parse) {
    // Up to 63 characters fit. The view handed to parse points into this stack buffer, so the
    // parser's result must not refer back to the text.
    char16_t buf[64];
    if (v.size() < qsizetype(std::size(buf))) {
        for (qsizetype i = 0; i < v.size(); ++i)
            buf[i] = char16_t(uchar(v[i]));
        // A byte of 0x80 or above belongs to a multi-byte UTF-8 sequence, for which widening byte
        // by byte would give wrong characters; such text takes the full conversion below.
        if (std::all_of(v.begin(), v.end(), [](char c) { return uchar(c) < 0x80; }))
            return parse(QStringView(buf, v.size()));
    }
    return parse(QStringView(str(v)));
}

// --- package structure -----------------------------------------------------

struct Relationship {
    // The type as stored in the file; isType compares just its ending.
    QString type;
    QString target; // resolved part name
};

// "xl/workbook.xml" gives "xl"; a part at the package root gives an empty string.
QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// A relationship target as a part name; empty when it leaves the package.
QString resolveTarget(const QString& sourceFolder, QString target) {
    // From the folder "xl", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and
    // "../docs/a.xml" becomes "docs/a.xml". A target with a leading slash starts at the package
    // root and ignores the source folder.
    target.replace(u'\\', u'/');
    QStringList parts;
    if (!target.startsWith(u'/') && !sourceFolder.isEmpty())
        parts = sourceFolder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : target.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            // A ".." with no folder left to drop would climb out of the package. The empty result
            // makes readRelationships leave the entry out.
            if (parts.isEmpty())
                return {};
            parts.removeLast();
            continue;
        }
        parts.append(piece);
    }
    return parts.join(u'/');
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The + 1 steps over the slash between
// folder and file name.
QString relsPathOf(const QString& part) {
    const QString folder = folderOf(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
}

// Fills two views of the same entries: the hash answers lookups by Id, while the list keeps file
// order for choices where the first match wins. If an Id is repeated, the hash holds the last
// entry and the list holds both.
bool readRelationships(WorkbookPackage& package, const QString& relsPart, const QString& sourceFolder,
                       QHash<QString, Relationship>* out, QList<Relationship>* ordered, QString* error) {
    auto part = package.openXml(relsPart, error);
    if (!part)
        return false;
    while (part->next()) {
        const XmlPart& p = *part;
        if (!p.isStart() || !is(p.name(), "Relationship"))
            continue;
        // An external target names something outside the package, so there is no part to resolve
        // it to.
        if (p.attr("TargetMode") == "External")
            continue;
        Relationship rel{str(p.attr("Type")), resolveTarget(sourceFolder, str(p.attr("Target")))};
        if (rel.target.isEmpty())
            continue;
        out->insert(str(p.attr("Id")), rel);
        ordered->append(rel);
    }
    // The loop ends both at the end of the part and on a read error; only the error text tells the
    // two apart. The other part readers check in the same way.
    if (!part->error().isEmpty()) {
        *error = part->error();
        return false;
    }
    return true;
}

// Comparing the ending lets one suffix match the transitional and strict forms of the format,
// whose type URIs differ in their prefix.
bool isType(const QString& type, QLatin1StringView suffix) {
    return type.endsWith(suffix);
}

// --- styles ------------------------------------------------------------------

struct Font {
    QString name;
    // In points. Without a value displayStyle leaves the font size unset.
    std::optional<double> size;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    SheetColour color;
};

// Only solid pattern fills are painted. In a solid pattern the visible colour is the foreground
// one, so no background colour is kept.
struct Fill {
    bool solid = false;
    SheetColour fg;
};

struct BorderSide {
    QString style; // empty: no line
    SheetColour color;
};

// readBorder writes the sides by position and displayStyle reads them by position, so both depend
// on this order.
struct Border {
    std::array<BorderSide, 4> sides; // top, right, bottom, left
};

// The two words are kept as the file spells them; horizontalOf and verticalOf translate them when
// a style is built.
struct Alignment {
    QString horizontal;
    QString vertical;
    bool wrap = false;
    int indent = 0;
};

// The ids are positions in the lists of Styles and come unchecked from the file. They must be
// looked up through Styles::at, which turns a bad one into null.
struct CellFormat {
    int numFmtId = 0;
    int fontId = 0;
    int fillId = 0;
    int borderId = 0;
    // No value means the format says nothing about alignment, which lets an unlisted position fall
    // back from its row's alignment to its column's.
    std::optional<Alignment> alignment;
};

// Formats and the style cache in readWorkbookPreview hold pointers into these vectors, so nothing
// may be added or removed once cells are being built.
struct Styles {
    QHash<int, QString> numFmts;
    std::vector<Font> fonts;
    std::vector<Fill> fills;
    std::vector<Border> borders;
    std::vector<CellFormat> xfs;
    // Filled from the const isDate without any locking, so one Styles object must not be used from
    // several threads at once. Entries stay right only while numFmts is unchanged.
    mutable QHash<int, bool> dateFormatCache;

    // Index 0, the default format, gives null just like an index outside the table, so such cells
    // get the plain display style.
    const CellFormat* xf(int index) const {
        return index > 0 && index < static_cast<int>(xfs.size()) ? &xfs[size_t(index)] : nullptr;
    }
    // Here 0 is an ordinary index, unlike in xf. Null stands for an index that the file uses but
    // does not define.
    template <typename T> static const T* at(const std::vector<T>& list, int index) {
        return index >= 0 && index < static_cast<int>(list.size()) ? &list[size_t(index)] : nullptr;
    }
    bool isDate(int numFmtId) const;
};

// Files refer to these ids without defining them in numFmts. The code is used solely to decide
// whether a format shows dates, and an unknown id gives an empty code, which counts as no date.
QString builtinFormatCode(int id) {
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/??");
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mmss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        // The East Asian built-in date formats (years, months, days).
        if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
            return QStringLiteral("yyyy-mm-dd");
        return {};
    }
}

// Asked for each number cell with a known format, hence the cache. A code defined in the file
// takes precedence over the built-in one with the same id.
bool Styles::isDate(int numFmtId) const {
    const auto cached = dateFormatCache.constFind(numFmtId);
    if (cached != dateFormatCache.constEnd())
        return *cached;
    const auto custom = numFmts.constFind(numFmtId);
    const bool date = isDateFormatCode(custom != numFmts.constEnd() ? *custom : builtinFormatCode(numFmtId));
    dateFormatCache.insert(numFmtId, date);
    return date;
}

// An rgb value wins over a theme index when both are present. With neither usable the colour stays
// empty, and users of it choose their own default.
SheetColour readColour(const XmlPart& p) {
    SheetColour c;
    const QByteArrayView rgb = p.attr("rgb");
    if (!rgb.isEmpty()) {
        c.argb = str(rgb);
    } else if (const QByteArrayView theme = p.attr("theme"); !theme.isEmpty()) {
        const int index = toInt(theme);
        if (index >= 0)
            c.theme = index;
    }
    // A tint only modifies a base colour, so it is not read without one; a missing or unreadable
    // tint counts as 0.
    if (!c.isEmpty())
        c.tint = toDouble(p.attr("tint")).value_or(0);
    return c;
}

// Must be called with the reader on the element's start tag. That tag's depth bounds the walk:
// direct children sit one level deeper, and the loop stops once the reader drops below it. The
// other element readers use the same pattern.
Font readFont(XmlPart& p) {
    Font f;
    const int depth = p.depth();
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart() || p.depth() != depth + 1)
            continue;
        const QByteArrayView n = p.name();
        // The on/off elements go through elementFlag, but u carries a style word, so anything
        // except "none", including no val at all, counts as underlined.
        if (n == "b")
            f.bold = elementFlag(p);
        else if (n == "i")
            f.italic = elementFlag(p);
        else if (n == "strike")
            f.strike = elementFlag(p);
        else if (n == "u")
            f.underline = p.attr("val") != "none";
        else if (n == "sz")
            f.size = toDouble(p.attr("val"));
        else if (n == "color")
            f.color = readColour(p);
        else if (n == "name" || n == "rFont")
            f.name = str(p.attr("val"));
    }
    return f;
}

Fill readFill(XmlPart& p) {
    Fill f;
    const int depth = p.depth();
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart())
            continue;
        // The colour sits two levels below the fill, inside patternFill. A gradient fill has no
        // patternFill, so solid stays false and nothing is painted.
        if (is(p.name(), "patternFill"))
            f.solid = p.attr("patternType") == "solid";
        else if (is(p.name(), "fgColor") && p.depth() == depth + 2)
            f.fg = readColour(p);
    }
    return f;
}

Border readBorder(XmlPart& p) {
    Border b;
    const int depth = p.depth();
    // Remembers which side is open, so that a color element found one level deeper is given to the
    // right one.
    BorderSide* side = nullptr;
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart())
            continue;
        const QByteArrayView n = p.name();
        if (p.depth() == depth + 1) {
            // Reset at every direct child: without this, the colour of a diagonal line would
            // overwrite that of the side read before it.
            side = nullptr;
            if (n == "top")
                side = &b.sides[0];
            else if (n == "right" || n == "end")
                side = &b.sides[1];
            else if (n == "bottom")
                side = &b.sides[2];
            else if (n == "left" || n == "start")
                side = &b.sides[3];
            if (side) {
                // "none" is stored as an empty string, so displayStyle needs a single emptiness
                // test to know that there is no line.
                const QByteArrayView style = p.attr("style");
                side->style = style == "none" ? QString() : str(style);
            }
        } else if (side && n == "color" && p.depth() == depth + 2) {
            side->color = readColour(p);
        }
    }
    return b;
}

CellFormat readXf(XmlPart& p) {
    CellFormat x;
    // A negative number format becomes 0, General. The other three ids may stay negative, since
    // Styles::at checks their range.
    x.numFmtId = std::max(0, toInt(p.attr("numFmtId"), 0));
    x.fontId = toInt(p.attr("fontId"), 0);
    x.fillId = toInt(p.attr("fillId"), 0);
    x.borderId = toInt(p.attr("borderId"), 0);
    // The attributes of the xf have been read by now; the loop below moves the reader on to its
    // children.
    const int depth = p.depth();
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart() || !is(p.name(), "alignment") || p.depth() != depth + 1)
            continue;
        Alignment align;
        align.horizontal = str(p.attr("horizontal"));
        align.vertical = str(p.attr("vertical"));
        align.wrap = flagOn(p.attr("wrapText"));
        // The bounds keep the later multiplication by ten pixels within 0 to 10,000.
        align.indent = std::clamp(toInt(p.attr("indent"), 0), 0, 1000);
        x.alignment = align;
    }
    return x;
}

// The position of an item in its vector is the index by which other records refer to it. Items are
// therefore appended in file order, even when their attributes are missing or unreadable.
bool readStyles(WorkbookPackage& package, const QString& partName, Styles* styles, QString* error) {
    auto part = package.openXml(partName, error);
    if (!part)
        return false;
    XmlPart& p = *part;
    // Only the lists directly under the style sheet: the xf of cellXfs (not
    // cellStyleXfs), not the fonts and fills of differential formats.
    QByteArray list;
    while (p.next()) {
        if (!p.isStart())
            continue;
        if (p.depth() == 2) {
            // Kept as a copy because it is compared while the reader moves through the list's
            // children.
            list = p.name().toByteArray();
            if (list != "numFmts" && list != "fonts" && list != "fills" && list != "borders" &&
                list != "cellXfs")
                p.skip();
            continue;
        }
        if (p.depth() != 3)
            continue;
        const QByteArrayView n = p.name();
        if (list == "numFmts" && n == "numFmt") {
            if (styles->numFmts.size() < maxStyleEntries)
                styles->numFmts.insert(toInt(p.attr("numFmtId")), str(p.attr("formatCode")));
            p.skip();
        } else if (list == "fonts" && n == "font") {
            // The item is read before the size check, so the reader moves past it even when the
            // table is full.
            Font f = readFont(p);
            if (qsizetype(styles->fonts.size()) < maxStyleEntries)
                styles->fonts.push_back(std::move(f));
        } else if (list == "fills" && n == "fill") {
            Fill f = readFill(p);
            if (qsizetype(styles->fills.size()) < maxStyleEntries)
                styles->fills.push_back(std::move(f));
        } else if (list == "borders" && n == "border") {
            Border b = readBorder(p);
            if (qsizetype(styles->borders.size()) < maxStyleEntries)
                styles->borders.push_back(std::move(b));
        } else if (list == "cellXfs" && n == "xf") {
            CellFormat x = readXf(p);
            if (qsizetype(styles->xfs.size()) < maxStyleEntries)
                styles->xfs.push_back(std::move(x));
        } else {
            p.skip();
        }
    }
    if (!p.error().isEmpty()) {
        *error = p.error();
        return false;
    }
    return true;
}

// --- theme -------------------------------------------------------------------

bool isHex6(QStringView v) {
    // Exactly six digits, without a leading # or an alpha pair. This also turns away the empty
    // strings left when a theme entry has no colour of that sort.
    if (v.size() != 6)
        return false;
    for (const QChar c : v) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

// Returns false only when the part was refused; broken XML keeps what was
// found and the defaults for the rest.
bool readThemePalette(WorkbookPackage& package, const QString& partName, QStringList* palette,
                      QString* error) {
    // A name's place here is its place in the palette. defaultThemePalette has to supply at least
    // these twelve entries in the same order, since colours found below replace them by index.
    static constexpr std::array<QByteArrayView, 12> names{"dk1",     "lt1",     "dk2",     "lt2",
                                                          "accent1", "accent2", "accent3", "accent4",
                                                          "accent5", "accent6", "hlink",   "folHlink"};
    *palette = defaultThemePalette();
    // The reason a theme cannot be opened is dropped with this local string: the workbook is still
    // shown, in the default colours.
    QString openError;
    auto part = package.openXml(partName, &openError);
    if (!part)
        return true;
    XmlPart& p = *part;
    std::array<bool, 12> seen{};
    int found = 0;
    while (found < 12 && p.next()) {
        // The colour scheme is all that is read of the theme.
        if (p.isEnd() && is(p.name(), "clrScheme"))
            break;
        if (!p.isStart())
            continue;
        const auto it = std::find(names.begin(), names.end(), p.name());
        if (it == names.end())
            continue;
        const size_t index = size_t(it - names.begin());
        // The first occurrence of a name wins, and found counts distinct names, so a repeated
        // entry cannot end the loop early.
        if (seen[index])
            continue;
        seen[index] = true;
        ++found;
        const int depth = p.depth();
        QString srgb;
        QString sys;
        bool haveSrgb = false;
        bool haveSys = false;
        while (p.next() && p.depth() >= depth) {
            if (!p.isStart())
                continue;
            if (!haveSrgb && is(p.name(), "srgbClr")) {
                haveSrgb = true;
                srgb = str(p.attr("val"));
            } else if (!haveSys && is(p.name(), "sysClr")) {
                haveSys = true;
                sys = str(p.attr("lastClr"));
            }
        }
        // An explicit colour is preferred over a system colour. For the latter, lastClr holds the
        // value the writing program last saw, which avoids asking this machine.
        if (isHex6(srgb))
            (*palette)[qsizetype(index)] = srgb.toUpper();
        else if (isHex6(sys))
            (*palette)[qsizetype(index)] = sys.toUpper();
    }
    // A refusal fails the whole read, while any other error leaves the palette as filled so far.
    if (p.refused()) {
        *error = p.error();
        return false;
    }
    return true;
}

// --- shared strings ------------------------------------------------------------

// The text of an <si> or <is>: its own <t> and the <t> of its runs, not the
// phonetic runs.
QString readStringItem(XmlPart& p) {
    // Runs are joined without a separator: two runs with the texts "Hel" and "lo" give "Hello".
    QString out;
    const int depth = p.depth();
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart())
            continue;
        // Phonetic runs contain t elements of their own, so the whole element has to be skipped to
        // keep the reading aid out of the text.
        if (is(p.name(), "rPh") || is(p.name(), "phoneticPr")) {
            p.skip();
            continue;
        }
        if (is(p.name(), "t"))
            out += p.text();
    }
    return out;
}

// Only the wanted indexes are kept, so a huge table costs no memory.
bool readSharedStrings(WorkbookPackage& package, const QString& partName, const QSet<int>& wanted,
                       QHash<int, QString>* out, QString* error) {
    auto part = package.openXml(partName, error);
    if (!part)
        return false;
    XmlPart& p = *part;
    // Starts one below zero because it is raised before use: the first si has index 0.
    int index = -1;
    qsizetype remaining = wanted.size();
    // Stops as soon as the last wanted string is found, so the rest of a long table is not parsed
    // and an error there goes unnoticed. A wanted index past the end of the table simply gets no
    // entry.
    while (remaining > 0 && p.next()) {
        if (!p.isStart() || p.depth() != 2 || !is(p.name(), "si"))
            continue;
        // Skipped items are counted too, as a string is known only by its position.
        ++index;
        if (!wanted.contains(index)) {
            p.skip();
            continue;
        }
        out->insert(index, readStringItem(p));
        --remaining;
    }
    if (!p.error().isEmpty()) {
        *error = p.error();
        return false;
    }
    return true;
}

// --- worksheet -----------------------------------------------------------------

enum class ValueKind : quint8 { None, SharedString, Inline, FormulaString, Boolean, Error, Number, IsoDate };

// One cell as read from the sheet, before formats and shared strings are looked up.
struct RawCell {
    // Tells a cell that the file lists, even an empty one, from a position it leaves out. The
    // former uses its own format, the latter those of its row and column.
    bool listed = false;
    // Formula results are not marked numeric by cellText and show booleans in lower case.
    bool formula = false;
    ValueKind kind = ValueKind::None;
    int style = 0;
    // The value, parsed as it is read for the two kinds nearly every cell
    // has; the text of <v> or the inline text for the others.
    std::optional<double> number; // Number
    int stringIndex = -1;         // SharedString
    QString value;

    // The kind decides how the text is parsed, so it must be set before this is called; readRow
    // does so before readCell.
    void setValue(QByteArrayView text) {
        if (kind == ValueKind::Number)
            number = text.isEmpty() ? std::nullopt : toDouble(text);
        else if (kind == ValueKind::SharedString)
            stringIndex = text.isEmpty() ? -1 : toInt(text);
        else
            value = str(text);
    }
    void setValue(QString&& text) {
        // Inline text can occur in a cell whose declared type is a number or a shared string, and
        // is then parsed like a v. The temporary UTF-8 array lives until the call returns, so the
        // view stays valid.
        if (kind == ValueKind::Number || kind == ValueKind::SharedString)
            setValue(QByteArrayView(text.toUtf8()));
        else
            value = std::move(text);
    }
};

// Serves rows and columns alike. The style counts only at positions where the file lists no cell.
struct LineInfo {
    double size = 0; // width in characters or height in points; 0: none
    bool hidden = false;
    int style = 0;
};

struct Merge {
    RangeRef range;
};

struct SheetData {
    // Rows of cells up to the last row listed (within the bound): a small
    // sheet costs no grid of 200 x 40.
    std::vector<RawCell> cells;
    // One element more than the limit, so that rows and columns are indexed by their 1-based
    // number; element 0 is not used.
    std::array<LineInfo, rowLimit + 1> rows{};
    std::array<LineInfo, colLimit + 1> cols{};
    // May lie far beyond the row limit, as it is clamped only when the shown extent is worked out.
    int lastRow = 0;
    int colCount = 0;                             // from rows with values and merged areas
    std::vector<std::pair<int, int>> pendingRows; // rows without values: (row, styled columns)
    std::vector<RangeRef> merges;
    QString mergeError;

    // Row and column must lie within the limits. Cells are kept row by row: row 3, column 2 is
    // index 2 * 40 + 1 = 81. Growing moves the cells, so a returned reference holds only until the
    // next call that grows the vector.
    RawCell& stored(int row, int col) {
        const size_t needed = size_t(row) * colLimit;
        // Grows to the end of the requested row or to double the size, whichever is more, with the
        // doubling capped at the full grid. With 120 cells stored, row 4 needs 160 and the vector
        // becomes 240 long.
        if (cells.size() < needed)
            cells.resize(std::max(needed, std::min(cells.size() * 2, size_t(rowLimit) * colLimit)));
        return cells[size_t(row - 1) * colLimit + size_t(col - 1)];
    }
    // Positions past the stored rows share one empty cell whose listed is false, so callers need
    // no bounds check of their own.
    const RawCell& at(int row, int col) const {
        static const RawCell none;
        const size_t index = size_t(row - 1) * colLimit + size_t(col - 1);
        return index < cells.size() ? cells[index] : none;
    }
};

void readCols(XmlPart& p, SheetData& s) {
    const int depth = p.depth();
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart() || !is(p.name(), "col"))
            continue;
        // One col element describes the columns min to max, both included. A missing attribute
        // becomes 0 and fails the test below.
        const int min = toInt(p.attr("min"), 0);
        const int max = toInt(p.attr("max"), 0);
        if (min < 1 || max < min)
            continue;
        LineInfo info;
        info.size = toDouble(p.attr("width")).value_or(0);
        info.hidden = flagOn(p.attr("hidden"));
        info.style = toInt(p.attr("style"), 0);
        // Ranges often run to the last column of the sheet, so the loop is cut at the limit. Where
        // ranges overlap, the later one wins.
        for (int c = min; c <= std::min(max, colLimit); ++c)
            s.cols[size_t(c)] = info;
    }
}

// Sets hasValue when the cell has a value, a formula or inline text, and leaves it alone
// otherwise. A bare styled cell therefore does not make its row count as holding a value.
void readCell(XmlPart& p, RawCell& cell, bool* hasValue) {
    const int depth = p.depth();
    XmlPart::TextBuffer text;
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart() || p.depth() != depth + 1)
            continue;
        if (is(p.name(), "v")) {
            cell.setValue(p.text(text));
            *hasValue = true;
        } else if (is(p.name(), "f")) {
            // The formula text is not read: what gets shown is the result stored beside it in v. A
            // formula without a stored result still counts as a value.
            cell.formula = true;
            *hasValue = true;
            p.skip();
        } else if (is(p.name(), "is")) {
            cell.setValue(readStringItem(p));
            *hasValue = true;
        } else {
            p.skip();
        }
    }
}

// A cell without a type is a number. An unknown type gives None, which shows as empty text.
ValueKind kindOf(QByteArrayView t) {
    if (t.isEmpty() || t == "n")
        return ValueKind::Number;
    if (t == "s")
        return ValueKind::SharedString;
    if (t == "inlineStr")
        return ValueKind::Inline;
    if (t == "str")
        return ValueKind::FormulaString;
    if (t == "b")
        return ValueKind::Boolean;
    if (t == "e")
        return ValueKind::Error;
    if (t == "d")
        return ValueKind::IsoDate;
    return ValueKind::None;
}

void readRow(XmlPart& p, SheetData& s, int rowNumber) {
    // Rows past the limit are still walked, because their cells can widen the column extent.
    const bool stored = rowNumber <= rowLimit;
    int lastCol = 0;
    int valueCols = 0; // the largest column counted when the row holds a value
    bool rowHasValue = false;
    // Takes the cells outside the grid, so they pass through the same reading code without being
    // kept.
    RawCell scratch;
    const int depth = p.depth();
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart() || p.depth() != depth + 1)
            continue;
        if (!is(p.name(), "c")) {
            p.skip();
            continue;
        }
        // A cell without a usable reference stands directly to the right of the one before it, or
        // in column 1 at the start of the row.
        int col = lastCol + 1;
        int style = 0;
        ValueKind kind = ValueKind::None;
        if (const QByteArrayView r = p.attr("r"); !r.isEmpty()) {
            const auto ref = parseRef(r, parseCellRef);
            if (ref && ref->col >= 1)
                col = ref->col;
        }
        style = toInt(p.attr("s"), 0);
        kind = kindOf(p.attr("t"));
        lastCol = col;
        const bool inGrid = stored && col <= colLimit;
        RawCell& cell = inGrid ? s.stored(rowNumber, col) : scratch;
        // Clears what was there: scratch is reused from cell to cell, and a position listed twice
        // must keep nothing of its first entry.
        cell = RawCell{};
        cell.listed = true;
        cell.style = style;
        cell.kind = kind;
        bool hasValue = false;
        readCell(p, cell, &hasValue);
        if (hasValue)
            rowHasValue = true;
        // Styled empty cells count too, provided the row turns out to hold a value somewhere. With
        // a value in column 2 and a styled cell in column 5, the row counts five columns.
        if (hasValue || style > 0)
            valueCols = std::max(valueCols, col);
        // Once a row holds a value and column 40 is counted, the cells to
        // the right (cells come in column order) change nothing more: the
        // rest of the row is not parsed.
        if (rowHasValue && valueCols >= colLimit && col >= colLimit) {
            // When the raw skip is not possible, the ordinary one does the same job.
            if (!p.skipRaw())
                p.skip();
            break;
        }
    }
    const int counted = std::min(valueCols, colLimit);
    // Only here is it known whether the row holds a value. If not, its width is set aside for
    // applyPendingRows, unless it is no larger than the current extent; that extent only grows, so
    // a narrower row can never matter.
    if (rowHasValue)
        s.colCount = std::max(s.colCount, counted);
    else if (counted > s.colCount && qsizetype(s.pendingRows.size()) < maxPendingRows)
        s.pendingRows.emplace_back(rowNumber, counted);
}

void readSheetData(XmlPart& p, SheetData& s) {
    const int depth = p.depth();
    int previous = 0;
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart() || p.depth() != depth + 1)
            continue;
        if (!is(p.name(), "row")) {
            p.skip();
            continue;
        }
        int r = 0;
        r = toInt(p.attr("r"), 0);
        // A row without a usable number follows directly on the one before it.
        if (r < 1)
            r = previous + 1;
        // The cap of 16,777,216 keeps previous + 1 from overflowing when a file states a huge row
        // number.
        r = std::min(r, 1 << 24);
        if (r <= rowLimit) {
            LineInfo& info = s.rows[size_t(r)];
            info.size = toDouble(p.attr("ht")).value_or(0);
            info.hidden = flagOn(p.attr("hidden"));
            // A row's s attribute applies only if customFormat is set; otherwise the row adds no
            // format of its own.
            info.style = flagOn(p.attr("customFormat")) ? toInt(p.attr("s"), 0) : 0;
        }
        previous = r;
        // A listed row extends the sheet even when it has no cells.
        s.lastRow = std::max(s.lastRow, r);
        readRow(p, s, r);
        // Past row 200 with 40 columns in use nothing further in the rows can
        // change the preview: the rest is not parsed.
        if (r > rowLimit && s.colCount >= colLimit) {
            if (!p.skipRaw())
                p.skip();
            return;
        }
    }
}

void readMerges(XmlPart& p, std::vector<RangeRef>* all) {
    const int depth = p.depth();
    while (p.next() && p.depth() >= depth) {
        if (!p.isStart() || !is(p.name(), "mergeCell"))
            continue;
        const auto range = parseRef(p.attr("ref"), parseRangeRef);
        // An unreadable reference costs just this one area.
        if (!range)
            continue;
        all->push_back(*range);
    }
}

// Rows without values count for the column extent when a merged area
// reaches them; each pending row is looked at once.
void applyPendingRows(SheetData& s, const std::vector<RangeRef>& merges) {
    auto& pending = s.pendingRows;
    if (pending.empty() || merges.empty())
        return;
    // The binary search below needs the rows in ascending order.
    std::sort(pending.begin(), pending.end());
    // Each slot leads to the next pending row not yet used, and the extra last slot marks the end.
    // Overlapping areas thus jump over used rows instead of scanning them again.
    std::vector<size_t> nextOpen(pending.size() + 1);
    for (size_t i = 0; i < nextOpen.size(); ++i)
        nextOpen[i] = i;
    auto findOpen = [&](size_t i) {
        while (nextOpen[i] != i) {
            // Shortens the chain while following it, so later lookups take fewer steps.
            nextOpen[i] = nextOpen[nextOpen[i]];
            i = nextOpen[i];
        }
        return i;
    };
    for (const RangeRef& m : merges) {
        // Pending widths are at least 1, so the pair (top, 0) sorts before any entry of that row.
        // With rows 3, 5 and 9 pending, an area over rows 4 to 6 starts at 5, uses it, and stops
        // at 9.
        auto first = std::lower_bound(pending.begin(), pending.end(), std::make_pair(m.top, 0));
        for (size_t i = findOpen(size_t(first - pending.begin()));
             i < pending.size() && pending[i].first <= m.bottom; i = findOpen(i)) {
            s.colCount = std::max(s.colCount, pending[i].second);
            nextOpen[i] = i + 1;
        }
    }
}

bool readSheet(WorkbookPackage& package, const QString& partName, SheetData& s, QString* error) {
    auto part = package.openXml(partName, error);
    if (!part)
        return false;
    XmlPart& p = *part;
    std::vector<RangeRef> merges;
    // Stays true if reading breaks off inside the merge list, which is how the error handling
    // below knows that the cells were already complete.
    bool inMerges = false;
    while (p.next()) {
        if (!p.isStart() || p.depth() != 2)
            continue;
        const QByteArrayView n = p.name();
        if (n == "cols") {
            readCols(p, s);
        } else if (n == "sheetData") {
            readSheetData(p, s);
        } else if (n == "mergeCells") {
            inMerges = true;
            readMerges(p, &merges);
            if (p.error().isEmpty())
                inMerges = false;
            break; // nothing after the merge list is read
        } else {
            p.skip();
        }
    }
    if (!p.error().isEmpty()) {
        // A refused part fails the sheet wherever it happened; an ordinary error fails it only
        // outside the merge list.
        if (!inMerges || p.refused()) {
            *error = p.error();
            return false;
        }
        // A broken merge list costs the merges, not the sheet.
        s.mergeError = p.error();
        merges.clear();
    }
    // A merged area extends the sheet even where the file lists no cells for it.
    for (const RangeRef& m : merges) {
        s.lastRow = std::max(s.lastRow, std::min(m.bottom, 1 << 24));
        s.colCount = std::max(s.colCount, std::min(m.right, colLimit));
    }
    // Takes the full list rather than the filtered s.merges: an area that starts outside the grid,
    // or shares its corner with another, can still reach a pending row.
    applyPendingRows(s, merges);
    // Only areas whose corner lies in the largest possible extent can show;
    // the first one per corner is kept, which bounds the list.
    std::vector<bool> corner(size_t(rowLimit) * colLimit);
    for (const RangeRef& m : merges) {
        const int top = std::max(m.top, 1);
        const int left = std::max(m.left, 1);
        if (top > rowLimit || left > colLimit)
            continue;
        const size_t key = size_t(top - 1) * colLimit + size_t(left - 1);
        if (corner[key])
            continue;
        corner[key] = true;
        s.merges.push_back(m);
    }
    return true;
}

// --- values and styles -----------------------------------------------------------

struct Context {
    const Styles* styles = nullptr;
    const QHash<int, QString>* strings = nullptr;
    QStringList palette;
    bool date1904 = false;
};

// Sets numeric for typed numbers and dates, but not for formula results or text. displayStyle uses
// it to align to the right when the format names no alignment.
QString cellText(const RawCell& cell, const Context& ctx, bool* numeric) {
    *numeric = false;
    switch (cell.kind) {
    case ValueKind::None:
        return {};
    case ValueKind::SharedString: {
        // An index that was not found in the table, or a missing table, shows as empty text.
        const auto it = ctx.strings->constFind(cell.stringIndex);
        return it == ctx.strings->constEnd() ? QString() : *it;
    }
    case ValueKind::Inline:
    case ValueKind::FormulaString:
    case ValueKind::Error:
        return cell.value;
    case ValueKind::Boolean: {
        const bool on = cell.value == u"1" || cell.value == u"true";
        if (cell.formula)
            return on ? QStringLiteral("true") : QStringLiteral("false");
        return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    case ValueKind::Number: {
        const std::optional<double>& v = cell.number;
        if (!v)
            return {};
        const CellFormat* xf = ctx.styles->xf(cell.style);
        *numeric = !cell.formula;
        // The file stores dates as plain numbers, so the cell's number format is the only sign
        // that one is meant.
        if (xf && ctx.styles->isDate(xf->numFmtId))
            return serialDateText(*v, ctx.date1904);
        return numberText(*v);
    }
    case ValueKind::IsoDate: {
        *numeric = !cell.formula;
        QDateTime dt = QDateTime::fromString(cell.value, Qt::ISODateWithMs);
        // Text that is not a full date and time is tried as a date alone and then taken as
        // midnight.
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(cell.value, Qt::ISODate);
            if (!d.isValid())
                return {};
            dt = QDateTime(d, QTime(0, 0));
        }
        const QDate d = dt.date();
        if (d.year() < 1 || d.year() > 9999)
            return {};
        QString out = d.toString(QStringLiteral("yyyy-MM-dd"));
        const QTime t = dt.time();
        // Seconds decide whether a time appears, though it is written to the minute: half a minute
        // past midnight shows as 00:00, midnight itself shows no time. serialDateText follows the
        // same rule.
        if (t.hour() || t.minute() || t.second())
            out += u' ' + t.toString(QStringLiteral("HH:mm"));
        return out;
    }
    }
    return {};
}

// Reduces the file's words to the four that the display knows; a word not listed gives an empty
// string.
QString horizontalOf(QStringView h) {
    if (h == u"left" || h == u"fill" || h == u"general")
        return QStringLiteral("left");
    if (h == u"center" || h == u"centerContinuous")
        return QStringLiteral("center");
    if (h == u"right")
        return QStringLiteral("right");
    if (h == u"justify" || h == u"distributed")
        return QStringLiteral("justify");
    return {};
}

QString verticalOf(QStringView v) {
    if (v == u"top")
        return QStringLiteral("top");
    if (v == u"center" || v == u"justify" || v == u"distributed")
        return QStringLiteral("middle");
    // Bottom is also the answer for an empty word, that is, for an alignment that says nothing
    // about the vertical.
    return QStringLiteral("bottom");
}

DisplayBorder borderOf(const BorderSide& side, const QStringList& palette) {
    struct Line {
        QLatin1StringView name;
        int width;
        QLatin1StringView drawn;
    };
    // Maps each line style to a pixel width and to one of four drawn patterns, so dash-dot
    // variants all come out as dashed.
    static const Line lines[] = {
        {QLatin1StringView("hair"), 1, QLatin1StringView("dotted")},
        {QLatin1StringView("dotted"), 1, QLatin1StringView("dotted")},
        {QLatin1StringView("dashed"), 1, QLatin1StringView("dashed")},
        {QLatin1StringView("thin"), 1, QLatin1StringView("solid")},
        {QLatin1StringView("medium"), 2, QLatin1StringView("solid")},
        {QLatin1StringView("thick"), 3, QLatin1StringView("solid")},
        {QLatin1StringView("double"), 3, QLatin1StringView("double")},
        {QLatin1StringView("mediumDashed"), 2, QLatin1StringView("dashed")},
        {QLatin1StringView("mediumDashDot"), 2, QLatin1StringView("dashed")},
        {QLatin1StringView("mediumDashDotDot"), 2, QLatin1StringView("dashed")},
        {QLatin1StringView("dashDot"), 1, QLatin1StringView("dashed")},
        {QLatin1StringView("dashDotDot"), 1, QLatin1StringView("dashed")},
        {QLatin1StringView("slantDashDot"), 1, QLatin1StringView("dashed")},
    };
    // A style name missing from the table is drawn as a thin solid line rather than dropped.
    DisplayBorder out;
    out.width = 1;
    out.style = QStringLiteral("solid");
    for (const Line& line : lines) {
        if (side.style == line.name) {
            out.width = line.width;
            out.style = line.drawn;
            break;
        }
    }
    // A side without a colour that can be resolved is drawn in opaque black.
    out.color = colourToDisplay(side.color, palette).value_or(DisplayColour{0, 0, 0, 255});
    return out;
}

// The formats a position draws from: a listed cell's own, else each property
// from its row's format, else from its column's.
struct Formats {
    // The pointers lead into the Styles tables and are not owned. Null means that the format has
    // nothing to say about this property.
    const Font* font = nullptr;
    const Fill* fill = nullptr;
    const Border* border = nullptr;
    const Alignment* alignment = nullptr;
};

// A null format gives four null pointers, and an id outside its list gives null for that property
// alone.
Formats formatsOf(const CellFormat* xf, const Styles& styles) {
    Formats f;
    if (!xf)
        return f;
    f.font = Styles::at(styles.fonts, xf->fontId);
    f.fill = Styles::at(styles.fills, xf->fillId);
    f.border = Styles::at(styles.borders, xf->borderId);
    f.alignment = xf->alignment ? &*xf->alignment : nullptr;
    return f;
}

DisplayStyle displayStyle(const Formats& f, bool numeric, const QStringList& palette) {
    DisplayStyle s;
    if (f.font) {
        if (!f.font->name.isEmpty())
            s.fontFamily =
                QStringList{f.font->name, QStringLiteral("Microsoft YaHei"), QStringLiteral("sans-serif")};
        // Points to pixels at 96 per inch: 11 points are 14.67 and become 15.
        if (f.font->size)
            s.fontSize = roundHalfUp(*f.font->size * 4.0 / 3.0);
        s.bold = f.font->bold;
        s.italic = f.font->italic;
        s.underline = f.font->underline;
        s.lineThrough = f.font->strike;
        s.color = colourToDisplay(f.font->color, palette);
    }
    s.background = DisplayColour{255, 255, 255, 255};
    if (f.fill && f.fill->solid) {
        // A fill colour that cannot be resolved leaves the white background in place.
        if (const auto bg = colourToDisplay(f.fill->fg, palette))
            s.background = bg;
    }
    // An alignment named in the format wins over the right alignment of numbers. With neither,
    // hAlign is not set here.
    if (f.alignment && !f.alignment->horizontal.isEmpty())
        s.hAlign = horizontalOf(f.alignment->horizontal);
    else if (numeric)
        s.hAlign = QStringLiteral("right");
    s.vAlign = f.alignment ? verticalOf(f.alignment->vertical) : QStringLiteral("bottom");
    if (f.alignment) {
        s.wrap = f.alignment->wrap;
        // Ten pixels per indent level, so an indent of 2 gives 20.
        if (f.alignment->indent != 0)
            s.paddingLeft = f.alignment->indent * 10;
    }
    if (f.border) {
        // Same order as Border::sides: top, right, bottom, left.
        std::optional<DisplayBorder>* targets[4] = {&s.borderTop, &s.borderRight, &s.borderBottom,
                                                    &s.borderLeft};
        for (size_t i = 0; i < 4; ++i) {
            if (!f.border->sides[i].style.isEmpty())
                *targets[i] = borderOf(f.border->sides[i], palette);
        }
    }
    return s;
}

// "c12", "r3" or "c3_12", made in one allocation: there is one per cell.
QString keyOf(char16_t letter, int first, int second = 0) {
    // Large enough for the letter, two ints of up to eleven characters and the underscore, 24 in
    // total.
    char16_t buf[32];
    qsizetype n = 0;
    buf[n++] = letter;
    auto put = [&](int v) {
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        for (const char* d = digits; d < end; ++d)
            buf[n++] = char16_t(*d);
    };
    put(first);
    // Rows and columns start at 1, so the default of 0 can stand for no second number.
    if (second > 0) {
        buf[n++] = u'_';
        put(second);
    }
    return QString(reinterpret_cast<const QChar*>(buf), n);
}

struct SheetEntry {
    QString name;
    bool visible = true;
    QString part;
};

} // namespace

// Writes the shortest text that reads back as the same double, in the layout JavaScript uses:
// plain digits where the decimal point falls within bounds, an exponent otherwise. Infinity and
// NaN give an empty string.
QString numberText(double value) {
    if (!std::isfinite(value))
        return {};
    // Negative zero compares equal to 0 as well, so it is shown without a sign.
    if (value == 0)
        return QStringLiteral("0");
    // Whole numbers below 2^53, most of what sheets hold: their shortest
    // round-trip digits, padded with zeros, are the integer itself.
    if (std::abs(value) < 9007199254740992.0 && value == std::trunc(value)) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<qint64>(value)).ptr;
        return QString::fromLatin1(buf, qsizetype(end - buf));
    }
    // The shortest round-trip digits and exponent, laid out by hand in a
    // buffer: this runs for every number shown.
    char sci[64];
    // 1234.5 gives "1.2345e+03" here; the loop below gathers the digits 12345, so k is 5, and
    // stops at the e.
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char* const end = res.ptr;
    const bool negative = sci[0] == '-';
    char digits[32];
    int k = 0;
    const char* at = sci + (negative ? 1 : 0);
    for (; at < end && *at != 'e'; ++at) {
        if (*at != '.')
            digits[k++] = *at;
    }
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over.
    std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), end, exponent);
    // The number of digits before the decimal point: exponent 3 gives 4 for 1234.5. Zero or less
    // means that the value is below 1.
    const int n = exponent + 1;
    char out[64];
    int len = 0;
    auto put = [&](const char* from, int count) {
        std::memcpy(out + len, from, size_t(count));
        len += count;
    };
    auto fill = [&](char c, int count) {
        std::memset(out + len, c, size_t(count));
        len += count;
    };
    if (negative)
        out[len++] = '-';
    // The digits end before the decimal point, so zeros fill the gap: 1e20 has k = 1 and n = 21
    // and is written as 1 with 20 zeros.
    if (k <= n && n <= 21) {
        put(digits, k);
        fill('0', n - k);
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: with n = 4, 12345 is split into 1234 and 5.
        put(digits, n);
        out[len++] = '.';
        put(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        // 0.00012 has the digits 12 and n = -3, so three zeros follow the point.
        put("0.", 2);
        fill('0', -n);
        put(digits, k);
    } else {
        // What is left is very large or very small: 1.5e300 gives "1.5e+300" and 1e-7 gives
        // "1e-7". The exponent is written anew because the one in sci is padded to two digits.
        out[len++] = digits[0];
        if (k > 1) {
            out[len++] = '.';
            put(digits + 1, k - 1);
        }
        out[len++] = 'e';
        out[len++] = n - 1 >= 0 ? '+' : '-';
        const auto e = std::to_chars(out + len, out + sizeof out, std::abs(n - 1));
        len = int(e.ptr - out);
    }
    return QString::fromLatin1(out, len);
}

// Looks for a date or time letter outside quotes and brackets. "yyyy-mm-dd" matches at once, while
// "[Red]0.00" does not, because the d in the colour name is skipped.
bool isDateFormatCode(const QString& code) {
    bool inQuote = false;
    bool inBracket = false;
    for (const QChar c : code) {
        if (inQuote) {
            inQuote = c != u'"';
            continue;
        }
        if (inBracket) {
            inBracket = c != u']';
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            inQuote = true;
            break;
        case u'[':
            inBracket = true;
            break;
        case u'y':
        case u'm':
        case u'd':
        case u'h':
        case u's':
        case u'b':
        case u'M':
            return true;
        default:
            break;
        }
    }
    return false;
}

QString serialDateText(double serial, bool date1904) {
    // Years 1 to 9999 lie within about 3.7 million days of either epoch.
    if (!std::isfinite(serial) || std::abs(serial) > 4.0e6)
        return {};
    // The 1900 system counts a 29 February 1900 that did not exist. Starting at 30 December 1899
    // makes up for it from serial 61, which is 1 March 1900, onwards.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const qint64 dayMs = 86400000;
    // Rounding to whole milliseconds keeps a time stored as a fraction just below its true value
    // from slipping into the previous minute. 45000.5 gives 2023-03-15 12:00.
    const qint64 ms = static_cast<qint64>(std::floor(serial * double(dayMs) + 0.5));
    qint64 days = ms / dayMs;
    qint64 rest = ms % dayMs;
    // Division truncates towards zero, so negative serials need this step: -0.25 first gives day 0
    // and minus six hours, then day -1 and 18 hours, which is 1899-12-29 18:00.
    if (rest < 0) {
        rest += dayMs;
        --days;
    }
    const QDate date = epoch.addDays(days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    QString out = date.toString(QStringLiteral("yyyy-MM-dd"));
    const qint64 seconds = rest / 1000;
    if (seconds != 0) {
        const int h = int(seconds / 3600);
        // Minutes are cut off, not rounded.
        const int m = int(seconds / 60 % 60);
        out += QStringLiteral(" %1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    }
    return out;
}

// Follows relationships from the package root to the workbook and on to one sheet. The sheet is
// read before the shared strings, as its cells tell which strings are needed; styles and theme
// come next, then merged areas are laid out and the cells built. The preview is assigned at the
// very end, so a return with an error leaves it unset.
WorkbookReadResult readWorkbookPreview(const QByteArray& bytes) {
    WorkbookReadResult result;
    QString& error = result.error;
    WorkbookPackage package;
    if (!package.open(bytes, &error))
        return result;

    // The workbook part, from the package's relationships.
    QHash<QString, Relationship> rootRels;
    QList<Relationship> rootOrdered;
    QString workbookPart;
    // The root relationships may be absent; the usual workbook path is then tried.
    if (!package.find(QStringLiteral("_rels/.rels")).isEmpty()) {
        if (!readRelationships(package, QStringLiteral("_rels/.rels"), QString(), &rootRels, &rootOrdered,
                               &error))
            return result;
        for (const Relationship& rel : rootOrdered) {
            if (isType(rel.type, QLatin1StringView("/officeDocument"))) {
                workbookPart = rel.target;
                break;
            }
        }
    }
    // Also covers a relationship that names a part the package does not contain.
    if (workbookPart.isEmpty() || package.find(workbookPart).isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (package.find(workbookPart).isEmpty()) {
        error = QStringLiteral("not a workbook: no workbook part");
        return result;
    }
    // The workbook's own relationship targets are resolved against this folder.
    const QString folder = folderOf(workbookPart);

    QHash<QString, Relationship> rels;
    QList<Relationship> ordered;
    const QString relsPart = relsPathOf(workbookPart);
    // Missing relationships are not an error at this point, but no sheet can then be matched, so
    // the read ends below as an empty workbook.
    if (!package.find(relsPart).isEmpty() &&
        !readRelationships(package, relsPart, folder, &rels, &ordered, &error))
        return result;

    // Sheets in workbook order, and the date system.
    QList<SheetEntry> sheets;
    bool date1904 = false;
    {
        auto part = package.openXml(workbookPart, &error);
        if (!part)
            return result;
        XmlPart& p = *part;
        while (p.next()) {
            if (!p.isStart())
                continue;
            if (is(p.name(), "workbookPr")) {
                date1904 = flagOn(p.attr("date1904"));
            } else if (is(p.name(), "sheet")) {
                const auto rel = rels.constFind(str(p.attr("id")));
                if (rel == rels.constEnd() || !isType(rel->type, QLatin1StringView("/worksheet")))
                    continue; // chart sheets and dangling entries are no worksheets
                const QByteArrayView state = p.attr("state");
                sheets.append({str(p.attr("name")), state.isEmpty() || state == "visible", rel->target});
            } else if (is(p.name(), "sheetData") || is(p.name(), "definedNames")) {
                p.skip();
            }
        }
        if (!p.error().isEmpty()) {
            error = p.error();
            return result;
        }
    }
    if (sheets.isEmpty()) {
        error = QStringLiteral("EMPTY_WORKBOOK");
        return result;
    }
    // One sheet is previewed: the first visible one, or the first in the workbook if none is
    // visible.
    const auto visible =
        std::find_if(sheets.cbegin(), sheets.cend(), [](const SheetEntry& s) { return s.visible; });
    const SheetEntry& sheet = visible != sheets.cend() ? *visible : sheets.first();

    QString stringsPart;
    QString stylesPart;
    QString themePart;
    // For strings and styles the first relationship wins. For the theme, a target ending in
    // theme1.xml replaces one found earlier.
    for (const Relationship& rel : ordered) {
        if (stringsPart.isEmpty() && isType(rel.type, QLatin1StringView("/sharedStrings")))
            stringsPart = rel.target;
        else if (stylesPart.isEmpty() && isType(rel.type, QLatin1StringView("/styles")))
            stylesPart = rel.target;
        else if (isType(rel.type, QLatin1StringView("/theme")) &&
                 (themePart.isEmpty() || rel.target.endsWith(QLatin1StringView("/theme1.xml"))))
            themePart = rel.target;
    }
    if (themePart.isEmpty() && !package.find(folder + QStringLiteral("/theme/theme1.xml")).isEmpty())
        themePart = folder + QStringLiteral("/theme/theme1.xml");

    auto data = std::make_unique<SheetData>();
    SheetData& s = *data;
    if (!readSheet(package, sheet.part, s, &error))
        return result;
    // A broken merge list is only logged, and the sheet is shown without merged cells.
    if (!s.mergeError.isEmpty())
        qWarning().noquote() << "[course] read merges failed:" << s.mergeError;

    // At least one row and one column are shown, so an empty sheet gives a single blank cell.
    const int shownRows = std::clamp(s.lastRow, 1, rowLimit);
    const int shownCols = std::clamp(s.colCount, 1, colLimit);

    // Collected from the shown cells alone, which keeps strings used further out from being
    // loaded.
    QSet<int> wanted;
    for (int r = 1; r <= shownRows; ++r) {
        for (int c = 1; c <= shownCols; ++c) {
            const RawCell& cell = s.at(r, c);
            if (cell.kind == ValueKind::SharedString && cell.stringIndex >= 0)
                wanted.insert(cell.stringIndex);
        }
    }
    QHash<int, QString> strings;
    if (!wanted.isEmpty() && !stringsPart.isEmpty() &&
        !readSharedStrings(package, stringsPart, wanted, &strings, &error))
        return result;

    Styles styles;
    if (!stylesPart.isEmpty() && !package.find(stylesPart).isEmpty() &&
        !readStyles(package, stylesPart, &styles, &error))
        return result;

    Context ctx;
    ctx.styles = &styles;
    ctx.strings = &strings;
    ctx.date1904 = date1904;
    if (themePart.isEmpty())
        ctx.palette = defaultThemePalette();
    else if (!readThemePalette(package, themePart, &ctx.palette, &error))
        return result;

    // Merged areas, clipped to the extent.
    struct Span {
        // The defaults describe a cell that is not merged. A covered cell lies under another
        // cell's area and gets no entry in the preview.
        int rowspan = 1;
        int colspan = 1;
        bool covered = false;
    };
    std::vector<Span> spans(size_t(shownRows) * size_t(shownCols));
    auto spanAt = [&](int r, int c) -> Span& {
        return spans[size_t(r - 1) * size_t(shownCols) + size_t(c - 1)];
    };
    for (const RangeRef& m : s.merges) {
        const int top = std::max(m.top, 1);
        const int left = std::max(m.left, 1);
        // An area over rows 1 to 300 in a preview of 200 rows gets a rowspan of 200.
        const int bottom = std::min(m.bottom, shownRows);
        const int right = std::min(m.right, shownCols);
        // Nothing of the area is left inside the shown extent.
        if (bottom < top || right < left)
            continue;
        Span& corner = spanAt(top, left);
        if (corner.covered)
            continue; // overlaps an earlier area
        corner.rowspan = bottom - top + 1;
        corner.colspan = right - left + 1;
        for (int r = top; r <= bottom; ++r) {
            for (int c = left; c <= right; ++c) {
                if (r != top || c != left)
                    spanAt(r, c).covered = true;
            }
        }
    }

    using StyleKey = std::tuple<const Font*, const Fill*, const Border*, const Alignment*, bool>;
    // Keyed by address, which works because the style tables no longer change. The numeric flag is
    // part of the key since it alters the alignment under the same format.
    std::map<StyleKey, DisplayStyle> styleCache;
    SheetPreview preview;
    preview.sheetName = sheet.name;
    preview.cols.reserve(shownCols);
    for (int c = 1; c <= shownCols; ++c) {
        const LineInfo& info = s.cols[size_t(c)];
        // Without a stored width 8.43 characters are assumed: 8.43 * 7 + 5 is 64.01, so 64 pixels.
        // Hidden columns keep their entry with width 0; others are at least 18 wide.
        const double chars = info.size > 0 ? info.size : 8.43;
        preview.cols.append({keyOf(u'c', c), info.hidden ? 0 : std::max(18, roundHalfUp(chars * 7 + 5))});
    }
    preview.rows.reserve(shownRows);
    for (int r = 1; r <= shownRows; ++r) {
        const LineInfo& info = s.rows[size_t(r)];
        PreviewRow row;
        row.key = keyOf(u'r', r);
        // The default height of 15 points becomes 20 pixels.
        const double points = info.size > 0 ? info.size : 15;
        row.height = info.hidden ? 0 : roundHalfUp(points * 4.0 / 3.0);
        row.cells.reserve(shownCols);
        const CellFormat* rowXf = styles.xf(info.style);
        for (int c = 1; c <= shownCols; ++c) {
            const Span& span = spanAt(r, c);
            // Covered cells are left out, so an index in row.cells is not a column number;
            // cell.col holds that.
            if (span.covered)
                continue;
            const RawCell& raw = s.at(r, c);
            PreviewCell cell;
            cell.key = keyOf(u'c', r, c);
            cell.col = c;
            cell.rowspan = span.rowspan;
            cell.colspan = span.colspan;
            bool numeric = false;
            Formats formats;
            if (raw.listed) {
                cell.text = cellText(raw, ctx, &numeric);
                formats = formatsOf(styles.xf(raw.style), styles);
            } else {
                // The fallback works property by property: a row format without alignment still
                // supplies the font while the column supplies the alignment.
                const Formats fromRow = formatsOf(rowXf, styles);
                const Formats fromCol = formatsOf(styles.xf(s.cols[size_t(c)].style), styles);
                formats.font = fromRow.font ? fromRow.font : fromCol.font;
                formats.fill = fromRow.fill ? fromRow.fill : fromCol.fill;
                formats.border = fromRow.border ? fromRow.border : fromCol.border;
                formats.alignment = fromRow.alignment ? fromRow.alignment : fromCol.alignment;
            }
            // Cells share a handful of formats: each display style is made once.
            const StyleKey key{formats.font, formats.fill, formats.border, formats.alignment, numeric};
            auto known = styleCache.find(key);
            if (known == styleCache.end())
                known = styleCache.emplace(key, displayStyle(formats, numeric, ctx.palette)).first;
            cell.style = known->second;
            row.cells.append(std::move(cell));
        }
        preview.rows.append(std::move(row));
    }
    result.preview = std::move(preview);
    return result;
}

} // namespace brimbell
