// SPDX-License-Identifier: MIT
#include "host/shell/save_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace brimbell {

// Returns a callable that opens a non-blocking save dialog and reports back through the done
// callback: the chosen path on accept, nullopt on cancel. The parent window is looked up at each
// call, not when the provider is made. The dialog is heap-made and deletes itself on close, so
// nothing here keeps it.
SaveDialogProvider SaveDialog::provider(std::function<QWidget*()> parent) {
    return [parent](const QString& suggestedName, std::function<void(std::optional<QString>)> done) {
        auto* dialog = new QFileDialog(parent ? parent() : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(QStringLiteral("Excel (*.xlsx)"));
        dialog->selectFile(suggestedName);
        // Exactly one answer, whichever way the dialog ends.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, answered](int result) {
            if (*answered)
                return;
            *answered = true;
            const QStringList files = dialog->selectedFiles();
            // The result code decides first, since a cancelled dialog may still list the proposed
            // name.
            if (result != QDialog::Accepted || files.isEmpty()) {
                done(std::nullopt);
                return;
            }
            done(files.first());
        });
        dialog->open();
    };
}

} // namespace brimbell
