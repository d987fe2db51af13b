// SPDX-License-Identifier: MIT
#pragma once

#include "ui/service/requester.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace brimbell {

class Clock;
class EventBus;
class MessageCatalogue;
class Notifier;
class TokenStore;
class UiLayer;

// The request function of one UI layer towards the Alarm service. Success is
// HTTP 200 with a numeric retcode 0; every refusal and transport failure is
// shown to the user here (3 s error toasts; retcode 401 also asks for the
// login panel 500 ms later), so callers only act on success.
//
// Requests made before the token store has loaded wait for it, so the first
// queries of a start carry the stored token.
class ServiceClient : public QObject, public Requester {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 30000;
    static constexpr int toastMs = 3000;
    static constexpr int loginPanelDelayMs = 500;

    ServiceClient(const QUrl& baseUrl, TokenStore& tokens, EventBus& bus, const MessageCatalogue& catalogue,
                  Clock& clock, Notifier& notifier, QObject* parent = nullptr);
    ServiceClient(const QUrl& baseUrl, UiLayer& layer, TokenStore& tokens, Notifier& notifier,
                  QObject* parent = nullptr);
    ~ServiceClient() override;

    // The base address: "--service-url URL" (or "--service-url=URL") among
    // the program's arguments, else BRIMBELL_SERVICE_URL, else the build
    // setting. Values that are not an http(s) address with a host are
    // skipped with a warning.
    static QUrl resolveBaseUrl(const QStringList& arguments,
                               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    static bool isUsableBaseUrl(const QUrl& url);

    // The body as it is sent: top-level members whose value is exactly ""
    // dropped from an object; arrays go unchanged; no body is an empty object.
    static QJsonValue prepareBody(const QJsonValue& body);

    void request(const QString& path, const QJsonValue& body, const QString& method, OnSuccess onSuccess,
                 OnFailure onFailure = {}) override;
    using Requester::post;
    void get(const QString& path, OnSuccess onSuccess, OnFailure onFailure = {}) {
        request(path, QJsonValue(), QStringLiteral("GET"), std::move(onSuccess), std::move(onFailure));
    }

    QUrl baseUrl() const { return baseUrl_; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    int timeoutMs() const { return timeoutMs_; }
    int inFlight() const { return int(calls_.size()); }

private:
    struct Call;
    void send(const std::shared_ptr<Call>& call);
    void handleReply(const std::shared_ptr<Call>& call, QNetworkReply* reply);
    void failTransport(const std::shared_ptr<Call>& call, const QString& error);
    void finish(const std::shared_ptr<Call>& call);
    void flushWaiting();

    QUrl baseUrl_;
    TokenStore& tokens_;
    EventBus& bus_;
    const MessageCatalogue& catalogue_;
    Clock& clock_;
    Notifier& notifier_;
    QNetworkAccessManager* network_;
    int timeoutMs_ = defaultTimeoutMs;
    int nextId_ = 1;
    QHash<int, std::shared_ptr<Call>> calls_;
    QList<std::shared_ptr<Call>> waiting_;
};

} // namespace brimbell
