// SPDX-License-Identifier: MIT
// Differential: any bytes read as a workbook part with the scanner (expat
// taking over where it stops) and with expat alone give the same events,
// skipRaw() results and failure. The first byte picks where the drain calls
// skipRaw(), text() and skip(); the rest is the part, read with the usual
// read sizes and again with short reads. Any difference of a kind not yet
// known traps; the known kinds (see tests/course/xml_drain.h) trap too with
// BRIMBELL_XML_STRICT=1, and are otherwise told once each on stderr.
#include "tests/course/xml_drain.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace brimbell;
using namespace brimbell::testing;

namespace {

void check(QByteArrayView part, const DrainPattern& pattern, qsizetype readBytes) {
    const DrainComparison c = compareReadings(part, pattern, readBytes);
    if (c.kind == DrainDifference::None)
        return;
    static bool told[int(DrainDifference::Other) + 1] = {};
    const bool trap = c.kind == DrainDifference::Other || strictDifferences();
    if (trap || !told[int(c.kind)]) {
        told[int(c.kind)] = true;
        std::fprintf(stderr, "[fuzz_xml_reading] %s (reads of %lld, input %s):\n%s\n",
                     trap ? "difference" : "known difference", static_cast<long long>(readBytes),
                     shown(part.first(std::min<qsizetype>(part.size(), 400))).constData(),
                     qPrintable(c.text));
    }
    if (trap)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const DrainPattern pattern = DrainPattern::fromSeed(data[0]);
    const QByteArrayView part(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    check(part, pattern, 0);
    // Short reads put the edges of what the scanner holds inside the tokens.
    check(part, pattern, 1 + data[0] % 13);
    return 0;
}
