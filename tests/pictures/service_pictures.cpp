// SPDX-License-Identifier: MIT
#include "tests/pictures/pictures.h"
#include "tests/service_client/login_panel_fixture.h"
#include "tests/service_client/update_prompt_fixture.h"

#include <QCoreApplication>

namespace brimbell::pictures {
namespace {

// The login panel (filled in, at the default and the maximised size) and a
// forced update prompt.
class ServicePictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The code is typed and its button clicked before the first picture, and the same filled panel
    // is then resized for login-680x420 and login-1920x1080.
    void loginPanel() {
        test::PanelFixture f(QStringLiteral("ann.lee@mail.example"));
        f.open();
        f.typeCode(QStringLiteral("4829"));
        f.clickCode();
        // Lets queued events, such as layout requests, run before the window is grabbed; the same
        // is done after each resize below.
        QCoreApplication::processEvents();
        save(&f.window, QStringLiteral("login_panel"));
        for (const QSize size : {QSize(680, 420), QSize(1920, 1080)}) {
            f.window.resize(size);
            QCoreApplication::processEvents();
            save(&f.window, QStringLiteral("login-%1x%2").arg(size.width()).arg(size.height()));
        }
    }
    void updatePrompt() {
        test::PromptFixture f;
        QVERIFY(f.answer(test::info(QStringLiteral("2.3.0"), true)));
        // The dialog is there only once the answer has been taken, hence the check above; then it
        // is polled until its opening is over.
        QTRY_VERIFY(f.prompt.dialog()->isSettled());
        save(&f.window, QStringLiteral("update_prompt"));
    }
};

} // namespace

QObject* servicePictures() {
    return new ServicePictures;
}

} // namespace brimbell::pictures

#include "service_pictures.moc"
