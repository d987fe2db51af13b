// SPDX-License-Identifier: MIT
#pragma once

#include "ui/course/sheet_preview.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace brimbell {

// A colour as a workbook gives it: ARGB hex text or a theme index, either
// with an optional tint. Legacy indexed and automatic colours are left empty.
struct SheetColour {
    QString argb; // empty: none
    std::optional<int> theme;
    double tint = 0;

    bool isEmpty() const { return argb.isEmpty() && !theme; }
};

// dk1, lt1, dk2, lt2, accent1 to accent6, hlink, folHlink.
const QStringList& defaultThemePalette();

// The shown colour, or none (no colour, a bad hex text, a theme index
// outside the palette, alpha 0).
std::optional<DisplayColour> colourToDisplay(const SheetColour& colour, const QStringList& palette);

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};
// Lightens (tint > 0) or darkens (tint < 0) in HSL space.
Rgb applyTint(Rgb rgb, double tint);

} // namespace brimbell
