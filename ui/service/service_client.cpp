// SPDX-License-Identifier: MIT
#include "ui/service/service_client.h"

#include "ui/core/clock.h"
#include "ui/core/event_bus.h"
#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/service/endpoints.h"
#include "ui/service/notifier.h"
#include "ui/service/token_store.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <cmath>

#ifndef BRIMBELL_DEFAULT_SERVICE_URL
// Sends requests to the service and brings each to one outcome: a success, a refusal by the
// service or a transport failure. A request is registered and given a timeout, waits if the token
// store is not loaded yet, and is then sent; its reply is checked in stages before the body is
// handed over. Timeout, reply and destructor all work on the same shared call record, whose done
// flag keeps a second outcome from being reported. Callbacks run after the record is closed.
#define BRIMBELL_DEFAULT_SERVICE_URL "http://127.0.0.1:8787"
#endif

namespace brimbell {

namespace {
const QString networkError = QStringLiteral("网络异常，请重新请求网络!");
const QByteArray tokenHeader = QByteArrayLiteral("x-user-token");
// An answer of the service is a small JSON object; anything far larger is
// not one, and reading it would only cost memory.
constexpr qint64 maxAnswerBytes = 8 * 1024 * 1024;
// The text of a refusal is a short message; a longer one is cut for the toast.
constexpr int maxMessageChars = 200;

// Writes out only on success. The range is checked before the cast because converting a double
// outside int is undefined; 401 passes, 401.5 and "401" do not.
bool integralRetcode(const QJsonValue& v, int* out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < -2147483648.0 || d > 2147483647.0)
        return false;
    *out = int(d);
    return true;
}
} // namespace

// The state of one request, shared by the call table, the waiting list and the closures of its
// timer and reply, so it lives until the last of them lets go.
struct ServiceClient::Call {
    int id = 0;
    QString path;
    QJsonValue body;
    bool isGet = false;
    OnSuccess onSuccess;
    OnFailure onFailure;
    // 0 means that no timeout is pending.
    int timerId = 0;
    // Turns null by itself once the reply is deleted.
    QPointer<QNetworkReply> reply;
    bool done = false;
};

ServiceClient::ServiceClient(const QUrl& baseUrl, TokenStore& tokens, EventBus& bus,
                             const MessageCatalogue& catalogue, Clock& clock, Notifier& notifier,
                             QObject* parent)
    : QObject(parent), baseUrl_(baseUrl), tokens_(tokens), bus_(bus), catalogue_(catalogue), clock_(clock),
      notifier_(notifier), network_(new QNetworkAccessManager(this)) {
    connect(&tokens_, &TokenStore::loaded, this, &ServiceClient::flushWaiting);
}

ServiceClient::ServiceClient(const QUrl& baseUrl, UiLayer& layer, TokenStore& tokens, Notifier& notifier,
                             QObject* parent)
    : ServiceClient(baseUrl, tokens, layer.bus(), layer.catalogue(), layer.clock(), notifier, parent) {}

ServiceClient::~ServiceClient() {
    // Answers that arrive after the client is gone have nobody to tell.
    const auto calls = calls_;
    for (const auto& call : calls) {
        call->done = true;
        if (call->timerId)
            clock_.cancel(call->timerId);
        if (call->reply) {
            // Disconnected first because abort() emits finished, which would otherwise call back
            // into this object during its destruction.
            call->reply->disconnect(this);
            call->reply->abort();
        }
    }
}

// Paths are appended to the base as text, so a query or fragment in it would swallow them.
bool ServiceClient::isUsableBaseUrl(const QUrl& url) {
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
}

// Candidates are tried in order: the flags as given, then the environment variable. An unusable
// one is logged and skipped, so a bad flag falls through to the environment and at last to the
// built-in address.
QUrl ServiceClient::resolveBaseUrl(const QStringList& arguments, const QProcessEnvironment& env) {
    QStringList candidates;
    const QString flag = QStringLiteral("--service-url");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == flag) {
            if (i + 1 < arguments.size())
                candidates << arguments.at(i + 1);
            else
                qWarning().noquote() << "[request] --service-url without an address";
        } else if (arg.startsWith(flag + QLatin1Char('='))) {
            candidates << arg.mid(flag.size() + 1);
        }
    }
    if (env.contains(QStringLiteral("BRIMBELL_SERVICE_URL")))
        candidates << env.value(QStringLiteral("BRIMBELL_SERVICE_URL"));
    const auto normalized = [](QUrl url) {
        url = url.adjusted(QUrl::StripTrailingSlash);
        // A path of just "/" is emptied, so that the address with and without the final slash
        // gives the same base.
        if (url.path() == QLatin1String("/"))
            url.setPath(QString());
        return url;
    };
    for (const QString& text : std::as_const(candidates)) {
        const QUrl url(text.trimmed(), QUrl::StrictMode);
        if (isUsableBaseUrl(url))
            return normalized(url);
        qWarning().noquote() << "[request] ignoring service address that is not an http(s) address:" << text;
    }
    return normalized(QUrl(QStringLiteral(BRIMBELL_DEFAULT_SERVICE_URL)));
}

// Drops empty texts at the top level only: {"a":"","b":{"c":""}} becomes {"b":{"c":""}}. Arrays
// pass untouched, and anything that is neither array nor object becomes an empty object.
QJsonValue ServiceClient::prepareBody(const QJsonValue& body) {
    if (body.isArray())
        return body;
    if (!body.isObject())
        return QJsonObject();
    QJsonObject out = body.toObject();
    for (auto it = out.begin(); it != out.end();) {
        if (it.value().isString() && it.value().toString().isEmpty())
            it = out.erase(it);
        else
            ++it;
    }
    return out;
}

void ServiceClient::request(const QString& path, const QJsonValue& body, const QString& method,
                            OnSuccess onSuccess, OnFailure onFailure) {
    auto call = std::make_shared<Call>();
    call->id = nextId_++;
    call->path = path;
    call->onSuccess = std::move(onSuccess);
    call->onFailure = std::move(onFailure);
    const QString verb = method.isEmpty() ? QStringLiteral("POST") : method.toUpper();
    call->isGet = verb == QLatin1String("GET");
    call->body = call->isGet ? QJsonValue() : prepareBody(body);
    // Registered before any check, so that the destructor can find the call from here on, whether
    // refused, waiting or sent.
    calls_.insert(call->id, call);

    // In the joined address a '#' would start a fragment and ".." could climb out of the prefix. A
    // '?' stays allowed, since GET paths carry their query.
    const bool pathOk = path.startsWith(Endpoints::prefix) && !path.contains(QLatin1Char('#')) &&
                        !path.contains(QLatin1String(".."));
    if (!pathOk || (!call->isGet && verb != QLatin1String("POST"))) {
        // A caller's mistake; it still gets its failure in a later turn, like any answer.
        qWarning().noquote() << "[request] refused request" << verb << path;
        // Queued so that the callback does not run inside request(), before the caller has
        // finished its own step.
        QMetaObject::invokeMethod(
            this,
            [this, call] {
                if (!call->done)
                    failTransport(call, QStringLiteral("invalid request"));
            },
            Qt::QueuedConnection);
        return;
    }

    // Started before the token check, so time spent waiting for the token store counts towards the
    // timeout too.
    call->timerId = clock_.schedule(
        timeoutMs_,
        [this, call] {
            // The timer has fired, so finish() must not cancel its id.
            call->timerId = 0;
            if (call->done)
                return;
            if (QNetworkReply* reply = call->reply) {
                // Without the disconnect, abort() would emit finished and handleReply() would
                // report the failure a first time. As that handler no longer runs, the reply is
                // deleted here.
                reply->disconnect(this);
                reply->abort();
                reply->deleteLater();
            }
            waiting_.removeAll(call);
            failTransport(call, QStringLiteral("timed out after %1 ms").arg(timeoutMs_));
        },
        this);

    if (!tokens_.isLoaded()) {
        // Queued before load(), so a loaded signal emitted during that call already finds it.
        waiting_.append(call);
        tokens_.load();
        return;
    }
    send(call);
}

void ServiceClient::flushWaiting() {
    // The list is copied and cleared before sending, so it is not changed while being walked and
    // no call is sent twice.
    const auto waiting = waiting_;
    waiting_.clear();
    for (const auto& call : waiting) {
        if (!call->done)
            send(call);
    }
}

// Needs a loaded token store. Without an acceptable token the request still goes out, just without
// the header.
void ServiceClient::send(const std::shared_ptr<Call>& call) {
    QString base = baseUrl_.toString(QUrl::StripTrailingSlash);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + call->path);
    QNetworkRequest req(url);
    req.setRawHeader(QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json"));
    const QString token = tokens_.token();
    if (TokenStore::isAcceptable(token))
        req.setRawHeader(tokenHeader, token.toLatin1());
    // A redirect would carry the token to wherever it points; the service
    // never redirects, so one is simply a failed answer.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = nullptr;
    if (call->isGet) {
        reply = network_->get(req);
    } else {
        const QJsonDocument doc =
            call->body.isArray() ? QJsonDocument(call->body.toArray()) : QJsonDocument(call->body.toObject());
        reply = network_->post(req, doc.toJson(QJsonDocument::Compact));
    }
    call->reply = reply;
    // Stops an oversized answer while it is still arriving. The announced total may be unknown, so
    // the received bytes are tested as well. The abort leads to finished, and handleReply() then
    // reports the failure.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > maxAnswerBytes || total > maxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, call, reply] { handleReply(call, reply); });
}

// Closes the call; it must run before any callback, so that a late timer or reply finds done set.
// The caller's own reference keeps the record alive after it leaves the table.
void ServiceClient::finish(const std::shared_ptr<Call>& call) {
    call->done = true;
    if (call->timerId) {
        clock_.cancel(call->timerId);
        call->timerId = 0;
    }
    calls_.remove(call->id);
}

// The user sees the general network message, while the precise error goes to the callback alone.
void ServiceClient::failTransport(const std::shared_ptr<Call>& call, const QString& error) {
    finish(call);
    notifier_.error(catalogue_.t(networkError), toastMs);
    if (call->onFailure)
        call->onFailure(error);
}

// The order of the checks decides the outcome: no HTTP status, a status outside 2xx, a broken
// transfer, size, readable JSON with a whole retcode, then the retcode itself, and last the exact
// status.
void ServiceClient::handleReply(const std::shared_ptr<Call>& call, QNetworkReply* reply) {
    reply->deleteLater();
    if (call->done)
        return;
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived at all, for instance on a refused connection.
    if (!statusAttr.isValid()) {
        failTransport(call, reply->errorString());
        return;
    }
    const int status = statusAttr.toInt();
    if (status < 200 || status > 299) {
        failTransport(call, QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Cut short after the status line (an oversized answer, a dropped link).
        failTransport(call, reply->errorString());
        return;
    }
    if (reply->bytesAvailable() > maxAnswerBytes) {
        failTransport(call, QStringLiteral("answer too large"));
        return;
    }
    const QByteArray raw = reply->readAll();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &parseError);
    int retcode = 0;
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() ||
        !integralRetcode(doc.object().value(QLatin1String("retcode")), &retcode)) {
        failTransport(call, QStringLiteral("unreadable answer from the service"));
        return;
    }
    const QJsonObject body = doc.object();

    // Comes before the test for 200, so a refusal sent with any 2xx status is shown to the user
    // with its own message.
    if (retcode != 0) {
        const QJsonValue msg = body.value(QLatin1String("msg"));
        QString text = msg.isString() ? msg.toString() : QString();
        // Translated first and cut afterwards, because msg serves as the catalogue key; a missing
        // or empty one falls back to the network message.
        text = text.isEmpty() ? catalogue_.t(networkError) : catalogue_.t(text).left(maxMessageChars);
        finish(call);
        notifier_.error(text, toastMs);
        if (retcode == 401) {
            clock_.schedule(
                loginPanelDelayMs, [this] { bus_.emit(Event_showLoginPanel); }, this);
        }
        // The whole body goes back as JSON text, which RecordsRefusal::fromFailure parses again
        // for retcode and msg.
        if (call->onFailure)
            call->onFailure(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        return;
    }

    finish(call);
    if (status != 200) {
        // Only 200 counts; the rest of the 2xx range is quietly a failure.
        if (call->onFailure)
            call->onFailure(QString::fromUtf8(raw));
        return;
    }
    // The token is stored before onSuccess, so the store has it before the callback can start
    // another request. An unusable one is logged and does not fail the call.
    if (reply->hasRawHeader(tokenHeader)) {
        const QString token = QString::fromLatin1(reply->rawHeader(tokenHeader));
        if (!tokens_.setToken(token))
            qWarning().noquote() << "[request] ignored an unusable token header of" << token.size()
                                 << "characters";
    }
    if (call->onSuccess)
        call->onSuccess(body);
}

} // namespace brimbell
