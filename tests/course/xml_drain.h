// SPDX-License-Identifier: MIT
// A workbook part read to its end as lines of text, one per event, so that
// the two ways of reading parts (the scanner with expat behind it, and expat
// alone) can be compared line by line: by the tests and by the differential
// fuzzer. QtCore only, so the fuzzer can build it.
#pragma once

#include "ui/course/workbook_package.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <utility>

namespace brimbell::testing {

// Bytes as they read on one line: printable ASCII kept; backslash, double
// quote, whitespace, controls and every byte from 0x7f up escaped (\\, \",
// \n, \r, \t, \xHH), so that whitespace and invalid bytes show.
inline void appendShown(QByteArray& out, QByteArrayView bytes) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto c = uchar(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
}

inline QByteArray shown(QByteArrayView bytes) {
    QByteArray out;
    appendShown(out, bytes);
    return out;
}

// Where a drain calls more than next(). Counts run over the whole part; 0
// turns a call off.
struct DrainPattern {
    int rawEvery = 0; // skipRaw() after every rawEvery-th end tag...
    int rawDepth = 0; // ...where depth() is then this (0: any depth)
    // skipRaw() after every strayEvery-th start tag, and after texts, where
    // it must do nothing.
    int strayEvery = 0;
    int textEvery = 0; // text() on every textEvery-th start tag (alternately as UTF-8 and as QString)
    int skipEvery = 0; // skip() on every skipEvery-th start tag

    // 0 is the plain drain; any other seed a mix of the calls above (the
    // fuzzer's first byte).
    static DrainPattern fromSeed(quint8 seed) {
        DrainPattern p;
        if (seed == 0)
            return p;
        static constexpr int every[] = {0, 1, 2, 5};
        p.rawEvery = every[seed & 3];
        p.rawDepth = (seed >> 2) & 3;
        p.textEvery = (seed >> 4) & 3 ? every[(seed >> 4) & 3] * 2 + 1 : 0;
        p.strayEvery = seed & 0x40 ? 3 : 0;
        p.skipEvery = seed & 0x80 ? 7 : 0;
        // A seed whose bits call nothing still skips after every end tag.
        if (!p.rawEvery && !p.textEvery && !p.strayEvery && !p.skipEvery)
            p.rawEvery = 1;
        return p;
    }
};

struct Drained {
    QList<QByteArray> lines; // one per event or call, then "!" lines for how the part ended
};

// Reads `bytes` as the part "xl/x.xml" of `package` (a fresh one when null)
// the way `how` says (at least readBytes at a time when not 0), to the end,
// into lines:
//   "S<depth> name a=\"value\" ..."  a start tag (attributes in order)
//   "E<depth> name"                 an end tag
//   "T<depth> text"                 a text
//   "X<depth> text" / "Q<depth> text"  what text() gave (as UTF-8 / as QString)
//   "K<depth>"                      after skip()
//   "R<0|1> <depth>"                what skipRaw() returned
// then "! error ...", "! refused 0|1", "! depth N".
inline Drained drainXml(QByteArrayView bytes, WorkbookPackage::XmlReading how,
                        const DrainPattern& pattern = {}, WorkbookPackage* package = nullptr,
                        qsizetype readBytes = 0) {
    constexpr qsizetype maxLines = qsizetype(1) << 22;
    WorkbookPackage::setXmlReading(how);
    WorkbookPackage own;
    WorkbookPackage& pkg = package ? *package : own;
    auto part = pkg.openXmlBytes(bytes, QStringLiteral("xl/x.xml"), readBytes);
    Drained d;
    auto depthOf = [&] { return QByteArray::number(part->depth()); };
    int ends = 0;
    int starts = 0;
    int strays = 0;
    while (part->next()) {
        if (d.lines.size() >= maxLines) {
            d.lines += "! too many events";
            break;
        }
        QByteArray line;
        if (part->isStart()) {
            line = 'S' + depthOf() + ' ' + shown(part->name());
            for (int i = 0; i < part->attrCount(); ++i) {
                line += ' ' + shown(part->attrName(i)) + "=\"" + shown(part->attrValue(i)) + '"';
                // attr() finds the first attribute of that local name.
                int first = 0;
                while (part->attrName(first) != part->attrName(i))
                    ++first;
                if (part->attr(part->attrName(i)) != part->attrValue(first))
                    line += " (attr() differs)";
            }
            if (!part->attr("\x01").isEmpty())
                line += " (attr() finds a name none has)";
        } else if (part->isEnd()) {
            line = 'E' + depthOf() + ' ' + shown(part->name());
        } else if (part->isText()) {
            line = 'T' + depthOf() + ' ' + shown(part->name());
        } else {
            line = "? an event of no kind";
        }
        d.lines += line;
        if (part->isStart()) {
            ++starts;
            if (pattern.textEvery && starts % pattern.textEvery == 0) {
                if ((starts / pattern.textEvery) % 2) {
                    WorkbookPackage::XmlPart::TextBuffer buffer;
                    const QByteArrayView t = part->text(buffer);
                    d.lines += 'X' + depthOf() + ' ' + shown(t);
                } else {
                    const QString t = part->text();
                    d.lines += 'Q' + depthOf() + ' ' + shown(t.toUtf8());
                }
                continue;
            }
            if (pattern.skipEvery && starts % pattern.skipEvery == 0) {
                part->skip();
                d.lines += 'K' + depthOf();
                continue;
            }
        }
        // Counted on tags only: how texts are split must not move the calls.
        bool raw = false;
        if (part->isEnd()) {
            ++ends;
            raw = pattern.rawEvery && ends % pattern.rawEvery == 0 &&
                  (!pattern.rawDepth || part->depth() == pattern.rawDepth);
        } else if (part->isStart()) {
            ++strays;
            raw = pattern.strayEvery && strays % pattern.strayEvery == 0;
        } else if (pattern.strayEvery && part->skipRaw()) {
            // Never after a text: shown only when it does.
            d.lines += "R1 after a text " + depthOf();
        }
        if (raw) {
            const bool skipped = part->skipRaw();
            d.lines += (skipped ? "R1 " : "R0 ") + depthOf();
        }
    }
    if (part->next())
        d.lines += "! next() goes on after its end";
    d.lines += "! error " + shown(part->error().toUtf8());
    d.lines += QByteArray("! refused ") + (part->refused() ? '1' : '0');
    d.lines += "! depth " + depthOf();
    return d;
}

namespace detail {
// The lines with each run of texts at one depth made one line.
inline QList<QByteArray> textsJoined(const QList<QByteArray>& lines) {
    QList<QByteArray> out;
    for (const QByteArray& line : lines) {
        if (line.startsWith('T') && !out.isEmpty() && out.last().startsWith('T')) {
            const qsizetype space = line.indexOf(' ');
            if (out.last().left(out.last().indexOf(' ')) == line.left(space)) {
                out.last() += line.mid(space + 1);
                continue;
            }
        }
        out += line;
    }
    return out;
}
} // namespace detail

// How a scanner drain differs from the expat one: the kinds are told apart
// so that a failure says what it is.
enum class DrainDifference {
    None,
    TextsSplit,        // the same events once each run of texts is joined
    SkipRawResult,     // first parting: skipRaw() skipped one way and not the other
    TextBeforeFailure, // the same without texts, and the same failure: one way handed out a text cut by it
    FailureLine,       // the same but for the line number in the failure
    Other,
};

struct DrainComparison {
    DrainDifference kind = DrainDifference::None;
    QString text; // where the drains part, with the lines around it
};

inline const char* differenceName(DrainDifference kind) {
    switch (kind) {
    case DrainDifference::None:
        return "none";
    case DrainDifference::TextsSplit:
        return "only in where texts are split";
    case DrainDifference::SkipRawResult:
        return "a skipRaw() result";
    case DrainDifference::TextBeforeFailure:
        return "a text cut by the failure";
    case DrainDifference::FailureLine:
        return "the line of the failure";
    case DrainDifference::Other:
        break;
    }
    return "events";
}

// The one way the two readings may part: skipRaw() declines where reading
// on costs no more (expat parses ahead of the events it hands out, the
// scanner does not), and what a raw skip passes over is not checked, so from
// a skipRaw() that skipped one way and not the other, events and failures
// may differ. Any other difference is a fault.
inline bool mayDiffer(DrainDifference kind) {
    return kind == DrainDifference::SkipRawResult;
}

namespace detail {
inline qsizetype firstParting(const QList<QByteArray>& a, const QList<QByteArray>& b) {
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at;
}

// The lines with the line number of a failure taken out.
inline QList<QByteArray> withoutFailureLine(QList<QByteArray> lines) {
    if (lines.size() >= 3 && lines[lines.size() - 3].endsWith(')')) {
        QByteArray& error = lines[lines.size() - 3];
        const qsizetype at = error.lastIndexOf(" (line ");
        if (at >= 0)
            error.truncate(at);
    }
    return lines;
}

inline QList<QByteArray> withoutTexts(const QList<QByteArray>& lines) {
    QList<QByteArray> out;
    for (const QByteArray& line : lines) {
        if (!line.startsWith('T'))
            out += line;
    }
    return out;
}

inline QString showParting(const QList<QByteArray>& a, const QList<QByteArray>& b, DrainDifference kind) {
    const qsizetype at = firstParting(a, b);
    QByteArray out = "scanner and expat part at line " + QByteArray::number(at) + " (of " +
                     QByteArray::number(a.size()) + " and " + QByteArray::number(b.size()) +
                     "): " + differenceName(kind) + '\n';
    // Qt Test cuts long messages: short lines, few of them.
    constexpr qsizetype around = 3;
    constexpr qsizetype longest = 120;
    auto clip = [](const QByteArray& line) {
        return line.size() > longest
                   ? line.left(longest) + "...(" + QByteArray::number(line.size()) + " bytes)"
                   : line;
    };
    for (const auto& [label, lines] : {std::pair{"scanner", &a}, std::pair{"expat  ", &b}}) {
        for (qsizetype i = std::max<qsizetype>(0, at - around); i < std::min(lines->size(), at + around); ++i)
            out += QByteArray(label) + (i == at ? " > " : "   ") + clip(lines->at(i)) + '\n';
    }
    return QString::fromUtf8(out);
}
} // namespace detail

inline DrainComparison compareDrains(const Drained& scanner, const Drained& expat) {
    if (scanner.lines == expat.lines)
        return {};
    const QList<QByteArray> a = detail::textsJoined(scanner.lines);
    const QList<QByteArray> b = detail::textsJoined(expat.lines);
    DrainDifference kind = DrainDifference::Other;
    if (a == b) {
        kind = DrainDifference::TextsSplit;
    } else {
        const qsizetype at = detail::firstParting(a, b);
        auto isRaw = [](const QList<QByteArray>& l, qsizetype i) {
            return i < l.size() && l[i].size() > 1 && l[i][0] == 'R' && (l[i][1] == '0' || l[i][1] == '1');
        };
        if (isRaw(a, at) && isRaw(b, at) && a[at][1] != b[at][1]) {
            kind = DrainDifference::SkipRawResult;
        } else if (detail::withoutFailureLine(a) == detail::withoutFailureLine(b)) {
            kind = DrainDifference::FailureLine;
        } else if (detail::withoutTexts(a) == detail::withoutTexts(b) && a.size() >= 3 &&
                   a[a.size() - 3] != "! error ") {
            kind = DrainDifference::TextBeforeFailure;
        }
    }
    // The split texts shown as they came; anything else where the events,
    // texts joined, part.
    return {kind, kind == DrainDifference::TextsSplit ? detail::showParting(scanner.lines, expat.lines, kind)
                                                      : detail::showParting(a, b, kind)};
}

// The part read both ways with the pattern (and the reads' size, 0 for the
// usual).
inline DrainComparison compareReadings(QByteArrayView bytes, const DrainPattern& pattern = {},
                                       qsizetype readBytes = 0) {
    const Drained scanner =
        drainXml(bytes, WorkbookPackage::XmlReading::Scanner, pattern, nullptr, readBytes);
    const Drained expat =
        drainXml(bytes, WorkbookPackage::XmlReading::ExpatOnly, pattern, nullptr, readBytes);
    WorkbookPackage::setXmlReading(WorkbookPackage::XmlReading::Scanner);
    return compareDrains(scanner, expat);
}

} // namespace brimbell::testing
