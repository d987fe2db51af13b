// SPDX-License-Identifier: MIT
#include "ui/shell/update_prompt.h"

#include "ui/core/host_client.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/utilities.h"
#include "ui/kit/dialog.h"
#include "ui/kit/retranslate.h"
#include "ui/service/endpoints.h"
#include "ui/service/requester.h"

#include <QDebug>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#ifndef BRIMBELL_VERSION
// Used only when the build defines no version. It must stay a string literal, because
// programVersion() wraps it in QStringLiteral.
#define BRIMBELL_VERSION "2.2.0"
#endif

namespace brimbell {

// The three services are held by reference and must outlive this object, while the host is tracked
// by a QPointer and may be destroyed earlier.
UpdatePrompt::UpdatePrompt(QWidget* host, Requester& requester, HostClient& hostClient,
                           MessageCatalogue& catalogue, QObject* parent)
    : QObject(parent), host_(host), requester_(requester), hostClient_(hostClient), catalogue_(catalogue) {}

QString UpdatePrompt::programVersion() {
    return QStringLiteral(BRIMBELL_VERSION);
}

// The match is case-sensitive: "Win32" gives "win32", but a lower-case "windows" would fall
// through to "linux".
QString UpdatePrompt::platformName(const QString& text) {
    if (text.contains(QLatin1String("Win")))
        return QStringLiteral("win32");
    if (text.contains(QLatin1String("Mac")))
        return QStringLiteral("darwin");
    return QStringLiteral("linux");
}

QString UpdatePrompt::platformText() {
    const QString product = QSysInfo::productType();
    if (product == QLatin1String("windows"))
        return QStringLiteral("Win32");
    // Qt 5 reports "osx" where Qt 6 reports "macos", so both are accepted.
    if (product == QLatin1String("macos") || product == QLatin1String("osx"))
        return QStringLiteral("MacIntel");
    // On an x86_64 Ubuntu this gives "Linux x86_64", which platformName() maps through its
    // default.
    return QStringLiteral("Linux ") + QSysInfo::currentCpuArchitecture();
}

// On Windows with version 2.2.0 the query is platform=win32&version=2.2.0.
QString UpdatePrompt::checkPath() {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), platformName(platformText()));
    query.addQueryItem(QStringLiteral("version"), programVersion());
    return Endpoints::versionCheck + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

// A missing or non-string "url" becomes an empty, invalid QUrl, so incomplete information never
// prompts.
bool UpdatePrompt::shouldPrompt(const QString& version, const QJsonObject& info) {
    const QUrl url(info.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    // The button hands the address to the system's opener: web pages only.
    const bool webPage = url.isValid() && !url.host().isEmpty() &&
                         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    const QString lastest = info.value(QLatin1String("lastest")).toString();
    return webPage && Utilities::compareVersion(version, lastest) < 0;
}

// A missing or non-boolean "force", such as 1 or "true", counts as not forced.
bool UpdatePrompt::isForced() const {
    return info_.value(QLatin1String("force")).toBool(false);
}

// The answer may arrive after this object is gone, so both callbacks go through a QPointer.
void UpdatePrompt::check() {
    QPointer<UpdatePrompt> self(this);
    requester_.request(
        checkPath(), QJsonValue(), QStringLiteral("GET"),
        [self](const QJsonObject& body) {
            if (!self)
                return;
            // Stored before show(), which reads info_. Anything but an object becomes an empty
            // one, which shouldPrompt() rejects, so the check still ends with checked(false).
            const QJsonValue data = body.value(QLatin1String("data"));
            self->info_ = data.isObject() ? data.toObject() : QJsonObject();
            const bool prompt = shouldPrompt(programVersion(), self->info_);
            if (prompt)
                self->show();
            Q_EMIT self->checked(prompt);
        },
        [self](const QString& error) {
            // A failed request is logged and reported as no prompt; info_ keeps its previous
            // value.
            qWarning().noquote() << "update error:" << error;
            if (self)
                Q_EMIT self->checked(false);
        });
}

// Does nothing once the host window is destroyed or while a prompt still exists.
void UpdatePrompt::show() {
    if (!host_ || dialog_)
        return;
    const bool forced = isForced();
    const QString url = info_.value(QLatin1String("url")).toString();
    const QString lastest = info_.value(QLatin1String("lastest")).toString();

    auto* dialog = new Dialog(host_, catalogue_);
    dialog->setObjectName(QStringLiteral("updatePrompt"));
    dialog->setTitleKey(QStringLiteral("升级"));
    retranslateWith(catalogue_, dialog, [this, dialog, lastest] {
        dialog->setText(catalogue_.t(QStringLiteral("【Brimbell】有新的版本")) + lastest);
    });
    // The returned index lets the click handler recognise this button. The handler holds its own
    // copy of url, so later changes to info_ do not affect an open prompt.
    const int button = dialog->addButton(QStringLiteral("立即升级"), Dialog::ButtonRole::Primary, !forced);
    dialog->setClosable(!forced);
    dialog->setDeleteOnClose(true);
    connect(dialog, &Dialog::buttonClicked, this, [this, button, url](int index) {
        if (index == button)
            hostClient_.invoke(QStringLiteral("open_external_url"),
                               QJsonObject{{QStringLiteral("url"), url}});
    });
    // Set before opening, so a nested show() would return early. The QPointer clears itself when
    // the dialog is deleted on close.
    dialog_ = dialog;
    dialog->openDialog();
}

} // namespace brimbell
