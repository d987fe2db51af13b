// SPDX-License-Identifier: MIT
// Build-time check of the committed course template: it must read back as
// a 14 x 7 sheet that passes both import checks and yields the nine sections
// the course page starts with. Usage: brimbell_course_template_check FILE
#include "ui/course/timetable_parser.h"
#include "ui/course/workbook_reader.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace {

// Reads the file named on the command line and walks it through the same steps as an import: bytes
// to a preview grid, then the grid size, the header row, the section rows and finally the sections
// built from the rows. The first step that fails prints its reason and ends the run, so later
// steps can rely on earlier ones. This text is the last word: it is compared byte for byte with
// the generated JSON, so key order, spacing and section order all count.
const char expected[] =
    "[{\"name\":\"高等数学\",\"ranges\":[{\"days\":[1],\"end\":\"08:45\",\"start\":\"08:00\"},"
    "{\"days\":[1],\"end\":\"09:40\",\"start\":\"08:55\"}],\"type\":\"course\"},"
    "{\"name\":\"大学英语\",\"ranges\":[{\"days\":[3],\"end\":\"10:45\",\"start\":\"10:00\"},"
    "{\"days\":[3],\"end\":\"11:40\",\"start\":\"10:55\"}],\"type\":\"course\"},"
    "{\"name\":\"程序设计\",\"ranges\":[{\"days\":[5],\"end\":\"14:55\",\"start\":\"14:10\"},"
    "{\"days\":[5],\"end\":\"15:50\",\"start\":\"15:05\"}],\"type\":\"course\"},"
    "{\"name\":\"体育\",\"ranges\":[{\"days\":[4],\"end\":\"16:50\",\"start\":\"16:05\"},"
    "{\"days\":[4],\"end\":\"17:45\",\"start\":\"17:00\"}],\"type\":\"course\"},"
    "{\"name\":\"早操\",\"ranges\":[{\"days\":[1,2,3,4,5],\"end\":\"07:00\",\"start\":\"06:40\"}],\"type\":"
    "\"other\"},"
    "{\"name\":\"晨读\",\"ranges\":[{\"days\":[1,2,3,4,5],\"end\":\"07:50\",\"start\":\"07:10\"}],\"type\":"
    "\"other\"},"
    "{\"name\":\"午休\",\"ranges\":[{\"days\":[1,2,3,4,5],\"end\":\"14:00\",\"start\":\"12:00\"}],\"type\":"
    "\"other\"},"
    "{\"name\":\"课外活动\",\"ranges\":[{\"days\":[1,2,3,4,5],\"end\":\"18:30\",\"start\":\"17:50\"}],"
    "\"type\":"
    "\"other\"},"
    "{\"name\":\"晚自习\",\"ranges\":[{\"days\":[1,2,3,4,5],\"end\":\"20:30\",\"start\":\"19:00\"}],\"type\":"
    "\"other\"}]";

// Returns 1 so that a caller can report and leave main in one statement; wrong usage returns 2
// instead.
int fail(const char* file, const QString& why) {
    std::fprintf(stderr, "%s: the course template does not check out: %s\n", file, why.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return fail(argv[1], file.errorString());
    const brimbell::WorkbookReadResult r = brimbell::readWorkbookPreview(file.readAll());
    // The preview is dereferenced from here on, so this test has to come first.
    if (!r.ok())
        return fail(argv[1], r.error);
    // One header row plus thirteen periods make 14 rows; label, time and five weekdays make 7
    // columns.
    if (r.preview->rows.size() != 14 || r.preview->cols.size() != 7)
        return fail(argv[1], QStringLiteral("%1 rows and %2 columns, not 14 and 7")
                                 .arg(r.preview->rows.size())
                                 .arg(r.preview->cols.size()));
    // Both checks hand back a value only when they find an error, so an empty result means the
    // rows passed.
    if (const auto e = brimbell::checkHeaderRow(r.preview->rows))
        return fail(argv[1], brimbell::sectionErrorText(*e));
    if (const auto e = brimbell::checkSectionRows(r.preview->rows))
        return fail(argv[1], brimbell::sectionErrorText(*e));
    const QByteArray sections = brimbell::sectionsToJsonText(brimbell::buildSections(r.preview->rows));
    // The message carries the whole generated text, so after an intended change to the template it
    // can be compared with the expected one.
    if (sections != QByteArray(expected))
        return fail(argv[1], QStringLiteral("its sections are ") + QString::fromUtf8(sections));
    return 0;
}
