// SPDX-License-Identifier: MIT
#include "ui/course/cell_ref.h"

#include <algorithm>

namespace brimbell {

namespace {

// Beyond any sheet's size; keeps arithmetic on hostile references in range.
constexpr int saturated = 1 << 24;

// ASCII letters only, which keeps the subtraction in columnNumber within 1 to 26.
bool isLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

int columnNumber(QStringView letters) {
    int n = 0;
    for (const QChar c : letters) {
        if (!isLetter(c))
            return 0;
        // "AB" gives 1, then 1 * 26 + 2 = 28. Clamping at each step keeps the next product within
        // int, since 26 times 2^24 is about 436 million.
        n = std::min(saturated, n * 26 + (c.toUpper().unicode() - u'A' + 1));
    }
    return n;
}

std::optional<CellRef> parseCellRef(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'$')
        ++i;
    const qsizetype lettersStart = i;
    while (i < n && isLetter(text[i]))
        ++i;
    if (i == lettersStart)
        return std::nullopt;
    const qsizetype lettersEnd = i;
    if (i < n && text[i] == u'$')
        ++i;
    const qsizetype digitsStart = i;
    int row = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        row = std::min(saturated, row * 10 + (text[i].unicode() - u'0'));
        ++i;
    }
    // The digits must be there and must end the text, so "B" and "B2x" are both refused.
    if (i == digitsStart || i != n)
        return std::nullopt;
    return CellRef{columnNumber(text.mid(lettersStart, lettersEnd - lettersStart)), row};
}

std::optional<RangeRef> parseRangeRef(QStringView text) {
    const qsizetype colon = text.indexOf(u':');
    const auto a = parseCellRef(colon < 0 ? text : text.left(colon));
    // A second colon stays in the right-hand part and makes it unreadable.
    const auto b = colon < 0 ? a : parseCellRef(text.mid(colon + 1));
    if (!a || !b)
        return std::nullopt;
    // "C4:B2" gives top 2, left 2, bottom 4, right 3, the same as "B2:C4".
    return RangeRef{std::min(a->row, b->row), std::min(a->col, b->col), std::max(a->row, b->row),
                    std::max(a->col, b->col)};
}

} // namespace brimbell
