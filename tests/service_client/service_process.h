// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

// The real brimbell-service on a free loopback port, with SQLite and its
// mail in an outbox folder, both in a temporary folder. start() returns once
// the service answers /healthz.
class ServiceProcess {
public:
    // Asks the service to end and gives it ten seconds before killing it. The process has to be
    // gone before dir_ is destroyed, because its database and outbox lie in that folder.
    ~ServiceProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QString error() const { return error_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
    QString outbox() const { return dir_.filePath(QStringLiteral("outbox")); }
    QByteArray log() const { return log_; }

    bool start() {
        // BRIMBELL_BINARY_DIR has to name the build folder. Unset, it leaves the path
        // /bin/brimbell-service, and start() normally ends at the check below with that path in
        // error().
        const QString binary =
            qEnvironmentVariable("BRIMBELL_BINARY_DIR") + QStringLiteral("/bin/brimbell-service");
        if (!QFileInfo::exists(binary)) {
            error_ = QStringLiteral("no service program at ") + binary;
            return false;
        }
        process_.setProgram(binary);
        // Port 0: the service takes a free one and names it in its log.
        process_.setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                               QStringLiteral("--data-dir"), dir_.filePath(QStringLiteral("data")),
                               QStringLiteral("--mail"), QStringLiteral("outbox:") + outbox()});
        // With both streams in one log, the listening line is found whichever of them the service
        // writes it to.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Connected before the start so that early output is kept. It runs only while events are
        // processed, which the waits below do.
        QObject::connect(&process_, &QProcess::readyRead, &process_, [this] { log_ += process_.readAll(); });
        QDir().mkpath(dir_.filePath(QStringLiteral("data")));
        process_.start();
        if (!process_.waitForStarted(10000)) {
            error_ = process_.errorString();
            return false;
        }
        static const QRegularExpression listening(
            QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        const bool named = QTest::qWaitFor(
            [this] {
                const auto m = listening.match(QString::fromUtf8(log_));
                if (m.hasMatch())
                    port_ = m.captured(1).toUShort();
                return port_ != 0 || process_.state() == QProcess::NotRunning;
            },
            20000);
        if (!named || port_ == 0) {
            error_ = QStringLiteral("the service did not start: ") + QString::fromUtf8(log_);
            return false;
        }
        // Ready when /healthz answers 200.
        QNetworkAccessManager nam;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            QNetworkReply* reply =
                nam.get(QNetworkRequest(QUrl(url().toString() + QStringLiteral("/healthz"))));
            // A loop for this round only. As the timer's context it takes the timer with it, so a
            // late abort cannot touch a reply that is already finished with.
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // A service that takes the connection but never answers is not ready either.
            QTimer::singleShot(2000, &loop, [reply] { reply->abort(); });
            loop.exec();
            // A refused or aborted request has no status, which reads as 0 and leads to another
            // try until the 20 seconds are over.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->deleteLater();
            if (status == 200)
                return true;
        }
        error_ = QStringLiteral("/healthz never answered");
        return false;
    }

    // The newest code mailed to account, read from the outbox's .eml files.
    QString codeFor(const QString& account) const {
        QDir box(outbox());
        // QDir::Time puts the newest file first, so the first mail that matches is the latest one.
        const QStringList mails = box.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Time);
        for (const QString& name : mails) {
            QFile f(box.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray eml = f.readAll();
            if (!eml.contains(QByteArray("To: " + account.toUtf8())))
                continue;
            const qsizetype start = eml.indexOf("\r\n\r\n");
            // The body after the blank line is taken as base64, with its line breaks removed
            // before decoding: "MTIzNDU2" becomes "123456". The first six digits in a row are the
            // code.
            const QString text =
                QString::fromUtf8(QByteArray::fromBase64(eml.mid(start + 4).replace("\r\n", "")));
            static const QRegularExpression code(QStringLiteral("(\\d{6})"));
            const auto m = code.match(text);
            if (m.hasMatch())
                return m.captured(1);
        }
        // An empty string means that no mail to this account with a code was found.
        return {};
    }
    // Counts the mails to all accounts together, and gives 0 while the outbox folder does not
    // exist.
    int mailCount() const {
        return int(QDir(outbox()).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray log_;
    // 0 until the log names the port, so url() is of use only after start() has returned true.
    quint16 port_ = 0;
    QString error_;
};
