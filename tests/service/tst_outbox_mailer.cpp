// SPDX-License-Identifier: MIT
// The outbox mailer: several service processes may write into one outbox
// folder, so no mail may take another's name, and a reader never sees half
// a mail.
#include "service/mailer.h"
#include "service/outbox_mailer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace brimbell {

namespace {

// Two mailers built from this are in the same state: the same clock, the
// same process id, the same random draws and their counters at zero.
OutboxMailer::Naming sameState() {
    return OutboxMailer::Naming{[] { return qint64(1767000000000); }, 4242, QRandomGenerator(7)};
}

MailMessage mailTo(const QString& to) {
    return MailMessage{QStringLiteral("Brimbell <noreply@brimbell.example>"), to,
                       QStringLiteral("登录验证码"), QStringLiteral("验证码 123456"),
                       QStringLiteral("123456")};
}

QStringList mails(const QDir& dir) {
    return dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
}

// Every file in the folder, hidden ones too: a temporary left behind shows.
QStringList allFiles(const QDir& dir) {
    return dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray read(const QDir& dir, const QString& name) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstOutboxMailer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameStateKeepsBothMails();
    void namesTellTimeCounterAndProcess();
    void noFreeNameIsAnError();
    void missingFolderIsAnError();
};

void TstOutboxMailer::sameStateKeepsBothMails() {
    // Two workers sharing one outbox drew the same name for their mails; the
    // second used to replace the first, and one login code was lost.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir dir(tmp.path());
    OutboxMailer first(dir.path(), sameState());
    OutboxMailer second(dir.path(), sameState());
    QCOMPARE(first.deliver(mailTo(QStringLiteral("a@example.com"))), QString());
    QCOMPARE(second.deliver(mailTo(QStringLiteral("b@example.com"))), QString());

    const QStringList names = mails(dir);
    QCOMPARE(names.size(), 2);
    QCOMPARE(allFiles(dir), names); // no temporary file left behind
    QStringList recipients;
    for (const QString& name : names) {
        const QByteArray eml = read(dir, name);
        QVERIFY(eml.endsWith("\r\n"));
        QVERIFY(eml.contains("\r\n\r\n")); // head and body: the mail is whole
        recipients << QString::fromUtf8(eml.mid(eml.indexOf("\r\nTo: ") + 6).split('\r').first());
    }
    recipients.sort();
    QCOMPARE(recipients, (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com")}));
}

void TstOutboxMailer::namesTellTimeCounterAndProcess() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir dir(tmp.path());
    OutboxMailer mailer(dir.path(), sameState());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(mailer.deliver(mailTo(QStringLiteral("a@example.com"))), QString());
    const QRegularExpression shape(QStringLiteral("^1767000000000-([0-9]+)-4242-[0-9a-f]{8}\\.eml$"));
    QStringList counters;
    for (const QString& name : mails(dir)) {
        const QRegularExpressionMatch m = shape.match(name);
        QVERIFY2(m.hasMatch(), qPrintable(name));
        counters << m.captured(1);
    }
    counters.sort();
    QCOMPARE(counters, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));

    // The real mailer names its mails after this process.
    OutboxMailer real(dir.path());
    QCOMPARE(real.deliver(mailTo(QStringLiteral("c@example.com"))), QString());
    QCOMPARE(mails(dir).size(), 4);
    QCOMPARE(mails(dir).filter(QStringLiteral("-%1-").arg(QCoreApplication::applicationPid())).size(), 1);
}

void TstOutboxMailer::noFreeNameIsAnError() {
    // Every name the second mailer can draw is taken by the first one's mails:
    // it says so, and none of those mails is touched.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir dir(tmp.path());
    OutboxMailer first(dir.path(), sameState());
    for (int i = 0; i < OutboxMailer::nameAttempts; ++i)
        QCOMPARE(first.deliver(mailTo(QStringLiteral("a%1@example.com").arg(i))), QString());
    const QStringList before = mails(dir);
    QCOMPARE(before.size(), OutboxMailer::nameAttempts);
    QList<QByteArray> contents;
    for (const QString& name : before)
        contents << read(dir, name);

    OutboxMailer second(dir.path(), sameState());
    const QString error = second.deliver(mailTo(QStringLiteral("b@example.com")));
    QVERIFY2(error.contains(QStringLiteral("no free mail name")), qPrintable(error));
    QCOMPARE(allFiles(dir), before);
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(read(dir, before.at(i)), contents.at(i));
}

void TstOutboxMailer::missingFolderIsAnError() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    OutboxMailer mailer(tmp.filePath(QStringLiteral("gone")), sameState());
    const QString error = mailer.deliver(mailTo(QStringLiteral("a@example.com")));
    QVERIFY2(error.startsWith(QStringLiteral("cannot write")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("gone"))));
}

} // namespace brimbell

QTEST_GUILESS_MAIN(brimbell::TstOutboxMailer)
#include "tst_outbox_mailer.moc"
