// SPDX-License-Identifier: MIT
#include "cli/template_command.h"

#include "ui/course/timetable_parser.h"
#include "ui/course/workbook_package.h"
#include "ui/course/workbook_reader.h"

#include <QFile>
#include <QFileInfo>

namespace brimbell {

namespace {

// Runs the template command, which turns an action word and a file path into printed text and an
// exit code. The path passes the cheap checks first; then the whole file is read and parsed by
// readWorkbookPreview, and the action decides what is printed from the resulting rows. Wrong
// arguments end with 2 and the usage text, a file that cannot be found, read or parsed with 1 and
// a message on err.
const QString usageText = QStringLiteral("usage: brimbell-cli template check|sections|preview FILE\n");

} // namespace

CliCommandTable::Command TemplateCommand::command() {
    return CliCommandTable::Command{
        QStringLiteral("template"), QStringLiteral("check|sections|preview FILE"),
        QStringLiteral("check a timetable workbook, print its sections or its sheet "
                       "preview (JSON)"),
        &TemplateCommand::run};
}

int TemplateCommand::run(const QStringList& args, QTextStream& out, QTextStream& err) {
    static const QStringList actions{QStringLiteral("check"), QStringLiteral("sections"),
                                     QStringLiteral("preview")};
    if (args.size() != 2 || !actions.contains(args.at(0))) {
        err << usageText;
        return CliCommandTable::exitUsage;
    }
    const QString& action = args.at(0);
    const QString& path = args.at(1);
    const QFileInfo info(path);
    // A directory fails this test too, and gets the same message as a missing path.
    if (!info.isFile()) {
        err << "brimbell-cli template: no such file: " << path << '\n';
        return CliCommandTable::exitFailed;
    }
    // Larger files are refused by the reader anyway; do not read them in.
    if (info.size() > WorkbookPackage::maxPackageBytes) {
        err << "brimbell-cli template: " << path << ": workbook refused: the file is larger than 256 MiB\n";
        return CliCommandTable::exitFailed;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "brimbell-cli template: cannot read " << path << ": " << file.errorString() << '\n';
        return CliCommandTable::exitFailed;
    }
    const WorkbookReadResult read = readWorkbookPreview(file.readAll());
    if (!read.ok()) {
        err << "brimbell-cli template: " << path << ": " << read.error << '\n';
        return CliCommandTable::exitFailed;
    }
    // This refers into read.preview, so read has to outlive it; the preview is only dereferenced
    // once ok() has passed.
    const QList<PreviewRow>& rows = read.preview->rows;
    if (action == u"preview") {
        out << QString::fromUtf8(sheetPreviewToJson(*read.preview)) << '\n';
        return CliCommandTable::exitOk;
    }
    if (action == u"sections") {
        // Sections are built without running the checks below, so this action prints a list and
        // exits 0 without judging the rows.
        out << QString::fromUtf8(sectionsToJsonText(buildSections(rows))) << '\n';
        return CliCommandTable::exitOk;
    }
    // The section rows are only checked when the header row passed, so one message at most is
    // printed. It goes to out, because here the verdict is the answer that was asked for.
    auto error = checkHeaderRow(rows);
    if (!error)
        error = checkSectionRows(rows);
    if (error) {
        out << sectionErrorText(*error) << '\n';
        return CliCommandTable::exitFailed;
    }
    out << "ok " << buildSections(rows).size() << '\n';
    return CliCommandTable::exitOk;
}

} // namespace brimbell
