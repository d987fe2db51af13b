// SPDX-License-Identifier: MIT
#include "ui/course/sheet_preview.h"

#include <QLocale>
#include <cmath>
#include <cstdio>

namespace brimbell {

namespace {

// A JSON string; the text is copied in runs so surrogate pairs stay whole.
void appendString(QByteArray& out, const QString& text) {
    out += '"';
    qsizetype start = 0;
    // start marks the first character not yet copied. For a"b the quote at 1 flushes a and moves
    // start to 2, the escape is added, and the last flush copies b.
    auto flush = [&](qsizetype end) {
        if (end > start)
            out += QStringView(text).mid(start, end - start).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Only control characters, quotes and backslashes need escaping in JSON; other text,
        // Chinese included, goes out as plain UTF-8.
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        flush(i);
        start = i + 1;
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
        }
    }
    // Writes the tail after the last escape, or the whole text if nothing was escaped.
    flush(text.size());
    out += '"';
}

// first belongs to one object and is passed to each of its keys, so the comma comes before every
// key but the first written, however many optional ones are left out. The key is not escaped and
// must be a plain literal.
void appendKey(QByteArray& out, bool& first, const char* key) {
    if (!first)
        out += ", ";
    first = false;
    out += '"';
    out += key;
    out += "\": ";
}

// A missing border returns before appendKey, leaving first untouched so the next key still gets
// the right separator.
void appendBorder(QByteArray& out, bool& first, const char* key, const std::optional<DisplayBorder>& border) {
    if (!border)
        return;
    appendKey(out, first, key);
    out += "{\"width\": " + QByteArray::number(border->width) + ", \"style\": ";
    appendString(out, border->style);
    out += ", \"color\": ";
    appendString(out, border->color.toCss());
    out += '}';
}

// Writes only the properties that are set, in a fixed order, so equal styles give equal text and a
// style with none gives {}.
void appendStyle(QByteArray& out, const DisplayStyle& s) {
    out += '{';
    bool first = true;
    if (!s.fontFamily.isEmpty()) {
        appendKey(out, first, "fontFamily");
        out += '[';
        for (qsizetype i = 0; i < s.fontFamily.size(); ++i) {
            if (i)
                out += ", ";
            appendString(out, s.fontFamily.at(i));
        }
        out += ']';
    }
    // Tests whether a size is present, not its value, so a size of 0 would still be written.
    if (s.fontSize) {
        appendKey(out, first, "fontSize");
        out += QByteArray::number(*s.fontSize);
    }
    if (s.bold) {
        appendKey(out, first, "bold");
        out += "true";
    }
    if (s.italic) {
        appendKey(out, first, "italic");
        out += "true";
    }
    if (const QString decoration = s.textDecoration(); !decoration.isEmpty()) {
        appendKey(out, first, "textDecoration");
        appendString(out, decoration);
    }
    if (s.color) {
        appendKey(out, first, "color");
        appendString(out, s.color->toCss());
    }
    if (s.background) {
        appendKey(out, first, "background");
        appendString(out, s.background->toCss());
    }
    if (!s.hAlign.isEmpty()) {
        appendKey(out, first, "hAlign");
        appendString(out, s.hAlign);
    }
    if (!s.vAlign.isEmpty()) {
        appendKey(out, first, "vAlign");
        appendString(out, s.vAlign);
    }
    if (s.wrap) {
        appendKey(out, first, "wrap");
        out += "true";
    }
    if (s.paddingLeft) {
        appendKey(out, first, "paddingLeft");
        out += QByteArray::number(*s.paddingLeft);
    }
    appendBorder(out, first, "borderTop", s.borderTop);
    appendBorder(out, first, "borderRight", s.borderRight);
    appendBorder(out, first, "borderBottom", s.borderBottom);
    appendBorder(out, first, "borderLeft", s.borderLeft);
    out += '}';
}

} // namespace

// Opaque colours become six upper-case digits, each channel padded to two, so red 5 reads 05;
// anything less than opaque needs the rgba form.
QString DisplayColour::toCss() const {
    if (alpha >= 255) {
        return QStringLiteral("#%1%2%3")
            .arg(red, 2, 16, QLatin1Char('0'))
            .arg(green, 2, 16, QLatin1Char('0'))
            .arg(blue, 2, 16, QLatin1Char('0'))
            .toUpper();
    }
    // Rounds to three decimals: alpha 128 is 0.50196 and becomes 0.502.
    const double opacity = std::floor(alpha / 255.0 * 1000.0 + 0.5) / 1000.0;
    // The shortest form that reads back as the same number prints 0.502 without a tail of binary
    // rounding digits.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(red)
        .arg(green)
        .arg(blue)
        .arg(QString::number(opacity, 'g', QLocale::FloatingPointShortest));
}

QString DisplayStyle::textDecoration() const {
    if (underline && lineThrough)
        return QStringLiteral("underline line-through");
    if (underline)
        return QStringLiteral("underline");
    if (lineThrough)
        return QStringLiteral("line-through");
    return {};
}

QByteArray displayStyleToJson(const DisplayStyle& style) {
    QByteArray out;
    appendStyle(out, style);
    return out;
}

// Writes the text by hand in one pass, with keys in a fixed order. Names, keys and cell texts go
// through appendString because they may hold quotes or line breaks; numbers need no escaping.
QByteArray sheetPreviewToJson(const SheetPreview& preview) {
    QByteArray out;
    // A rough size guess that saves regrowing the buffer: 10 rows by 6 columns reserve 256 + 640 +
    // 9600 = 10496 bytes. Longer output still fits, as the array grows on demand.
    out.reserve(256 + preview.rows.size() * 64 + preview.rows.size() * preview.cols.size() * 160);
    out += "{\"sheetName\": ";
    appendString(out, preview.sheetName);
    out += ", \"cols\": [";
    for (qsizetype i = 0; i < preview.cols.size(); ++i) {
        const PreviewColumn& c = preview.cols.at(i);
        // Every list entry is written, so the index alone decides the comma, unlike the optional
        // keys of a style.
        if (i)
            out += ", ";
        out += "{\"key\": ";
        appendString(out, c.key);
        out += ", \"width\": " + QByteArray::number(c.width) + '}';
    }
    out += "], \"rows\": [";
    for (qsizetype i = 0; i < preview.rows.size(); ++i) {
        const PreviewRow& r = preview.rows.at(i);
        if (i)
            out += ", ";
        out += "{\"key\": ";
        appendString(out, r.key);
        out += ", \"height\": " + QByteArray::number(r.height) + ", \"cells\": [";
        // Walks the cells the row really has, not the column count; each carries its own col and
        // spans, so its place does not depend on its position in the list.
        for (qsizetype j = 0; j < r.cells.size(); ++j) {
            const PreviewCell& cell = r.cells.at(j);
            if (j)
                out += ", ";
            out += "{\"key\": ";
            appendString(out, cell.key);
            out += ", \"col\": " + QByteArray::number(cell.col) + ", \"text\": ";
            appendString(out, cell.text);
            out += ", \"colspan\": " + QByteArray::number(cell.colspan) +
                   ", \"rowspan\": " + QByteArray::number(cell.rowspan) + ", \"style\": ";
            appendStyle(out, cell.style);
            out += '}';
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

} // namespace brimbell
