// SPDX-License-Identifier: MIT
// Any bytes into readWorkbookPreview: a preview or a failure, never a crash,
// a leak or a hang. What reads is also written out as the preview JSON.
#include "ui/course/timetable_parser.h"
#include "ui/course/workbook_reader.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        // The reader logs broken merge lists; thousands of lines help nobody.
        qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
        return true;
    }();
    Q_UNUSED(quiet)
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const brimbell::WorkbookReadResult r = brimbell::readWorkbookPreview(bytes);
    if (r.ok()) {
        const QByteArray json = brimbell::sheetPreviewToJson(*r.preview);
        if (json.isEmpty())
            __builtin_trap();
        (void)brimbell::checkHeaderRow(r.preview->rows);
        (void)brimbell::checkSectionRows(r.preview->rows);
        (void)brimbell::buildSections(r.preview->rows);
    } else if (r.error.isEmpty()) {
        __builtin_trap(); // a failure always says why
    }
    return 0;
}
