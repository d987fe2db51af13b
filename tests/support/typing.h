// SPDX-License-Identifier: MIT
#pragma once

// For views' tests only (it needs widgets).

#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QTest>
#include <QWidget>

namespace brimbell::test {

// Typing as a user does: keys for the ASCII part, and what an input method
// commits for the rest.
inline void typeInto(QWidget* widget, const QString& typed) {
    for (const QChar c : typed) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

} // namespace brimbell::test
