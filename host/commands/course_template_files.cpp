// SPDX-License-Identifier: MIT
#include "host/commands/course_template_files.h"

#include "host/commands/host_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace brimbell {

namespace {

// Keeps one workbook under a fixed name in the application's directory and writes copies to places
// picked in a save dialog. Reading, saving and resetting each ask userTemplatePath for the
// location anew, so a changed answer from appDir_ counts from the next call on. Saving and
// exporting share this helper, which replaces the target only at commit. Failures travel as text,
// either a fixed word for cases decided here or Qt's own error string.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // A short write counts as failure like an error does; cancelWriting drops the temporary file,
    // so the existing target stays as it was.
    if (file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

CourseTemplateFiles::CourseTemplateFiles(std::function<QString()> appDir) : appDir_(std::move(appDir)) {}

QString CourseTemplateFiles::userTemplatePath() const {
    // An empty function counts as no directory. The path is then the bare file name, which is
    // resolved against the current working directory.
    const QString dir = appDir_ ? appDir_() : QString();
    const QString name = QStringLiteral("course-template.xlsx");
    return dir.isEmpty() ? name : QDir::toNativeSeparators(QDir(dir).filePath(name));
}

bool CourseTemplateFiles::looksLikeWorkbook(const QByteArray& bytes) {
    // An xlsx file is a zip archive, and those begin with "PK". Passing this test does not mean
    // that the workbook can be read.
    return bytes.size() >= 4 && bytes.startsWith("PK");
}

QString CourseTemplateFiles::withWorkbookExtension(const QString& path) {
    // The extension is what follows the last dot of the file name, unless
    // that dot is the name's first character.
    const QString name = QFileInfo(path).fileName();
    // The result is -1 without a dot and 0 for a name like ".plan", and both get the suffix;
    // "plan.v2" has its dot at 4 and is left alone.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        return path;
    return path + u".xlsx";
}

bool CourseTemplateFiles::read(QByteArray* bytes, QString* error) const {
    const QString path = userTemplatePath();
    QFile file(path);
    if (!file.exists()) {
        *error = QStringLiteral("no-user-template");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    // readAll has no failure result of its own, so the error state is what tells a partly read
    // file from a whole one.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    if (data.isEmpty()) {
        *error = QStringLiteral("empty-user-template");
        return false;
    }
    *bytes = data;
    return true;
}

bool CourseTemplateFiles::save(const QByteArray* body, QString* error) const {
    if (!body) {
        *error = QStringLiteral("invalid-payload");
        return false;
    }
    if (!looksLikeWorkbook(*body)) {
        *error = QStringLiteral("invalid-excel");
        return false;
    }
    const QString path = userTemplatePath();
    if (!writeAtomically(path, *body, error))
        return false;
    hostInfo(u"[course] user template saved: " % pathNotation(path) % u" (" % QString::number(body->size()) %
             u" bytes)");
    return true;
}

std::optional<bool> CourseTemplateFiles::reset(QString* error) const {
    const QString path = userTemplatePath();
    QFile file(path);
    // Having nothing to remove is no failure: the answer is false and error is left untouched,
    // while nullopt below means that removing failed.
    if (!file.exists())
        return false;
    if (!file.remove()) {
        *error = file.errorString();
        return std::nullopt;
    }
    hostInfo(u"[course] user template removed: " % pathNotation(path));
    return true;
}

void CourseTemplateFiles::exportTemplate(const QByteArray& data, const QString& fileName,
                                         const SaveDialogProvider& dialog, ExportDone done) const {
    if (data.isEmpty()) {
        done(std::nullopt, QStringLiteral("empty-template"));
        return;
    }
    if (!dialog) {
        done(std::nullopt, QStringLiteral("no save dialog available"));
        return;
    }
    // The answer may come after this method has returned, so the lambda holds its own copies of
    // data and done. It does not capture this, so it does not depend on the object still being
    // there.
    dialog(fileName, [data, done](std::optional<QString> chosen) {
        if (!chosen) {
            done(false, QString());
            return;
        }
        // A relative path would depend on the working directory, so it is refused along with an
        // empty one.
        if (chosen->isEmpty() || QFileInfo(*chosen).isRelative()) {
            done(std::nullopt, QStringLiteral("the chosen location is not a local file path"));
            return;
        }
        const QString path = QDir::toNativeSeparators(withWorkbookExtension(*chosen));
        QString error;
        if (!writeAtomically(path, data, &error)) {
            done(std::nullopt, error);
            return;
        }
        hostInfo(u"[course] template exported: " % pathNotation(path));
        done(true, QString());
    });
}

} // namespace brimbell
