// SPDX-License-Identifier: MIT
#include "service/smtp_mailer.h"

#include <cstring>
#include <curl/curl.h>

namespace brimbell {

namespace {

// Sends one mail per call through libcurl. deliver() turns the message into bytes held in an
// Upload, sets up a fresh handle and blocks until the transfer ends, while libcurl pulls the bytes
// through readUpload(), which moves the sent mark forward. No handle outlives the call, and an
// empty text means success.
struct Upload {
    QByteArray data;
    qsizetype sent = 0;
};

// Copies the smaller of libcurl's room and what is left. With 100 bytes left and room for 64 it
// gives 64, then 36, then 0, which libcurl takes as the end of the mail.
size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->data.size() - upload->sent);
    const size_t n = qMin(room, left);
    std::memcpy(buffer, upload->data.constData() + upload->sent, n);
    upload->sent += qsizetype(n);
    return n;
}

// The envelope takes the address alone, so a display name around angle brackets is cut off.
// Without a bracket pair in the right order the whole text is used.
QByteArray bareAddress(const QString& address) {
    const qsizetype open = address.indexOf(u'<');
    const qsizetype close = address.indexOf(u'>');
    if (open >= 0 && close > open)
        return address.mid(open + 1, close - open - 1).toUtf8();
    return address.toUtf8();
}

} // namespace

SmtpMailer::SmtpMailer(QString url, QString user, QString password, bool requireTls)
    : url_(std::move(url)), user_(std::move(user)), password_(std::move(password)), requireTls_(requireTls) {}

QString SmtpMailer::deliver(const MailMessage& message) {
    CURL* curl = curl_easy_init();
    if (!curl)
        return QStringLiteral("libcurl could not start");
    Upload upload{message.toEml(), 0};
    const QByteArray url = url_.toUtf8();
    const QByteArray user = user_.toUtf8();
    const QByteArray password = password_.toUtf8();
    const QByteArray from = '<' + bareAddress(message.from) + '>';
    const QByteArray to = '<' + bareAddress(message.to) + '>';
    // libcurl keeps only a pointer to this list, so it is freed after the transfer and not before.
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // smtp:// upgrades with STARTTLS; smtps:// is TLS from the first byte.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(requireTls_ ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        return QStringLiteral("SMTP delivery failed: %1").arg(QString::fromUtf8(curl_easy_strerror(result)));
    return {};
}

QString SmtpMailer::describe() const {
    return QStringLiteral("SMTP %1%2").arg(url_, requireTls_ ? QString() : QStringLiteral(" (TLS optional)"));
}

} // namespace brimbell
