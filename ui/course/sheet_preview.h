// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace brimbell {

// One worksheet as the course page shows it and the timetable parser reads
// it: a bounded extent of cells with their texts and display properties.

// Red, green, blue and an opacity; alpha 255 is opaque.
struct DisplayColour {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;

    bool operator==(const DisplayColour&) const = default;
    // "#RRGGBB" when opaque, else "rgba(r, g, b, a)" with a = alpha / 255
    // rounded to three decimals.
    QString toCss() const;
};

struct DisplayBorder {
    int width = 1;
    QString style; // "solid", "dotted", "dashed" or "double"
    DisplayColour color;

    bool operator==(const DisplayBorder&) const = default;
};

// Every property is optional: an absent one leaves the view's default. The
// reader always sets background and vAlign.
struct DisplayStyle {
    QStringList fontFamily;      // empty: none; else the name, "Microsoft YaHei", "sans-serif"
    std::optional<int> fontSize; // pixels
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    std::optional<DisplayColour> color;
    std::optional<DisplayColour> background;
    QString hAlign; // "left", "center", "right", "justify" or empty
    QString vAlign; // "top", "middle", "bottom" or empty
    bool wrap = false;
    std::optional<int> paddingLeft; // pixels
    std::optional<DisplayBorder> borderTop;
    std::optional<DisplayBorder> borderRight;
    std::optional<DisplayBorder> borderBottom;
    std::optional<DisplayBorder> borderLeft;

    bool operator==(const DisplayStyle&) const = default;
    // "underline", "line-through", "underline line-through" or empty.
    QString textDecoration() const;
};

struct PreviewCell {
    QString key; // "c<row>_<col>"
    int col = 1;
    QString text;
    int colspan = 1;
    int rowspan = 1;
    DisplayStyle style;
};

struct PreviewColumn {
    QString key;   // "c<col>"
    int width = 0; // pixels, 0 when hidden
};

struct PreviewRow {
    QString key;              // "r<row>"
    int height = 0;           // pixels, 0 when hidden
    QList<PreviewCell> cells; // in column order; covered positions left out
};

struct SheetPreview {
    QString sheetName;
    QList<PreviewColumn> cols;
    QList<PreviewRow> rows;
};

// The preview as one line of JSON, keys in the documented order:
// {"sheetName": ..., "cols": [...], "rows": [{"key", "height", "cells": [...]}]}.
// Others script against this text, so its shape does not change.
QByteArray sheetPreviewToJson(const SheetPreview& preview);
// One cell's "style" object of that text.
QByteArray displayStyleToJson(const DisplayStyle& style);

} // namespace brimbell
