// SPDX-License-Identifier: MIT
// Differential: any bytes read as a workbook part with the scanner (expat
// taking over where it stops) and with expat alone give the same events,
// skipRaw() results and failure. The first byte picks where the drain calls
// skipRaw(), text() and skip(); the rest is the part, read with the usual
// read sizes and again with short reads. Any difference traps but the one
// the two ways may show (see mayDiffer in tests/course/xml_drain.h).
#include "tests/course/xml_drain.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace brimbell;
using namespace brimbell::testing;

namespace {

void check(QByteArrayView part, const DrainPattern& pattern, qsizetype readBytes) {
    const DrainComparison c = compareReadings(part, pattern, readBytes);
    if (c.kind == DrainDifference::None || mayDiffer(c.kind))
        return;
    std::fprintf(stderr, "[fuzz_xml_reading] difference (reads of %lld, input %s):\n%s\n",
                 static_cast<long long>(readBytes),
                 shown(part.first(std::min<qsizetype>(part.size(), 400))).constData(), qPrintable(c.text));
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
