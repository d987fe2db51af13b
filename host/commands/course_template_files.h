// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace brimbell {

// Asks the user where to save a file. Answers the chosen local path, or
// nullopt when the user cancelled. Must not block: the answer may come in a
// later event-loop turn while other commands are served.
using SaveDialogProvider =
    std::function<void(const QString& suggestedName, std::function<void(std::optional<QString> path)> done)>;

// The user's course template workbook in the app data directory, and the
// copies exported to a place the user picks. Only the first bytes are looked
// at; every write goes through a temporary file and a rename, so a failed
// write never leaves half a workbook where the good one was.
class CourseTemplateFiles {
public:
    explicit CourseTemplateFiles(std::function<QString()> appDir);

    QString userTemplatePath() const;

    // false with the error text ("no-user-template", "empty-user-template" or
    // the system's) when there is nothing to answer.
    bool read(QByteArray* bytes, QString* error) const;
    // body: nullptr when the call did not carry a raw byte body.
    bool save(const QByteArray* body, QString* error) const;
    // true when a template was removed, false when there was none.
    std::optional<bool> reset(QString* error) const;

    // done(saved, error): saved is true when written, false when the user
    // cancelled, nullopt with error on failure.
    using ExportDone = std::function<void(std::optional<bool> saved, const QString& error)>;
    void exportTemplate(const QByteArray& data, const QString& fileName, const SaveDialogProvider& dialog,
                        ExportDone done) const;

    static bool looksLikeWorkbook(const QByteArray& bytes);
    // The chosen path with ".xlsx" added when its file name has no extension.
    static QString withWorkbookExtension(const QString& path);

private:
    std::function<QString()> appDir_;
};

} // namespace brimbell
