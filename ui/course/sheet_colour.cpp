// SPDX-License-Identifier: MIT
#include "ui/course/sheet_colour.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace brimbell {

namespace {

// Turns a workbook colour, hex text or a theme index with an optional tint, into display channels.
// colourToDisplay finds and checks the hex digits, then applyTint moves the lightness in HSL and
// returns to RGB through hueToChannel. A malformed or fully transparent colour gives no value.
// Nothing is shared but a constant palette.
int roundHalfUp(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// t is a hue in turns, wrapped once, which suffices for h plus or minus a third. The channel
// climbs from p to q in the first sixth, holds q to one half, falls back by two thirds, then stays
// at p.
double hueToChannel(double p, double q, double t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

} // namespace

const QStringList& defaultThemePalette() {
    static const QStringList palette{
        QStringLiteral("000000"), QStringLiteral("FFFFFF"), QStringLiteral("1F497D"),
        QStringLiteral("EEECE1"), QStringLiteral("4F81BD"), QStringLiteral("C0504D"),
        QStringLiteral("9BBB59"), QStringLiteral("8064A2"), QStringLiteral("4BACC6"),
        QStringLiteral("F79646"), QStringLiteral("0000FF"), QStringLiteral("800080")};
    return palette;
}

Rgb applyTint(Rgb rgb, double tint) {
    const double r = rgb.red / 255.0;
    const double g = rgb.green / 255.0;
    const double b = rgb.blue / 255.0;
    const double maxC = std::max({r, g, b});
    const double minC = std::min({r, g, b});
    double h = 0;
    double s = 0;
    double l = (maxC + minC) / 2;
    // Equal extremes mean grey; skipping this avoids dividing by zero.
    if (maxC != minC) {
        const double d = maxC - minC;
        s = l > 0.5 ? d / (2 - maxC - minC) : d / (maxC + minC);
        if (maxC == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (maxC == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    // Tint 0.4 takes lightness 0.5 to 0.7 (0.5 * 0.6 + 0.4); tint -0.25 takes 0.8 to 0.6.
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    // Needed for tints outside -1 to 1.
    l = std::clamp(l, 0.0, 1.0);
    if (s == 0) {
        const int v = roundHalfUp(l * 255);
        return {v, v, v};
    }
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    return {roundHalfUp(hueToChannel(p, q, h + 1.0 / 3) * 255), roundHalfUp(hueToChannel(p, q, h) * 255),
            roundHalfUp(hueToChannel(p, q, h - 1.0 / 3) * 255)};
}

std::optional<DisplayColour> colourToDisplay(const SheetColour& colour, const QStringList& palette) {
    QString hex;
    // Hex text wins over a theme index when both are set.
    if (!colour.argb.isEmpty()) {
        hex = colour.argb.startsWith(u'#') ? colour.argb.mid(1) : colour.argb;
    } else if (colour.theme) {
        if (*colour.theme < 0 || *colour.theme >= palette.size())
            return std::nullopt;
        // Spreadsheet programs number the first four theme colours light
        // before dark (0 background lt1, 1 text dk1, 2 lt2, 3 dk2), the
        // reverse of the theme part's own order; without the swap every
        // default font (theme 1) would read as white on white.
        const int index = *colour.theme < 4 ? (*colour.theme ^ 1) : *colour.theme;
        hex = palette.at(index);
    } else {
        return std::nullopt;
    }
    if (hex.size() != 8 && hex.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    // toUInt accepts a sign or "0x"; only hex digits make a colour.
    for (const QChar c : hex) {
        // isxdigit needs a non-negative value, hence the cast; the second test refuses characters
        // beyond ASCII.
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            ok = false;
    }
    if (!ok)
        return std::nullopt;
    DisplayColour out;
    // 80FF0000 gives alpha 128 and red 255; six digits carry no alpha and count as opaque.
    out.alpha = hex.size() == 8 ? static_cast<int>((value >> 24) & 0xff) : 255;
    out.red = static_cast<int>((value >> 16) & 0xff);
    out.green = static_cast<int>((value >> 8) & 0xff);
    out.blue = static_cast<int>(value & 0xff);
    if (std::isfinite(colour.tint) && colour.tint != 0) {
        const Rgb t = applyTint({out.red, out.green, out.blue}, colour.tint);
        out.red = t.red;
        out.green = t.green;
        out.blue = t.blue;
    }
    if (out.alpha == 0)
        return std::nullopt;
    return out;
}

} // namespace brimbell
