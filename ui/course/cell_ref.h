// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>
#include <optional>

namespace brimbell {

// Cell and range references such as B2, $C$4 and B2:C4.
struct CellRef {
    int col = 0;
    int row = 0;
};

struct RangeRef {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// Letters to number, A = 1, Z = 26, AA = 27 (case-insensitive). 0 for an
// empty or non-letter text; saturates instead of overflowing.
int columnNumber(QStringView letters);
// Optional "$", letters, optional "$", digits; anything else is unreadable.
std::optional<CellRef> parseCellRef(QStringView text);
// "A1:B2" in either order of its ends, or a single cell.
std::optional<RangeRef> parseRangeRef(QStringView text);

} // namespace brimbell
