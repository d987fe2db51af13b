// SPDX-License-Identifier: MIT
#include "service/alarm_api.h"

#include "service/account_address.h"
#include "service/credentials.h"
#include "service/holiday_file.h"
#include "service/json_body.h"
#include "service/mailer.h"
#include "service/refusals.h"
#include "service/request_limits.h"
#include "service/service_config.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace brimbell {

namespace {

// Turns one request to the alarm service into one reply. handle() picks the route, answers the
// public GETs, then limits and parses the body, and asks for a session before the endpoints that
// work on an account's records. Those endpoints read members through Fields, which keeps the first
// problem, hand checked values to the storage and map its status to a refusal or a success. The
// code of a refusal travels in retcode; the HTTP status is separate and set through withStatus()
// in a few cases only. Query rows are written as text, so their shape must match recordJson().
constexpr int badRequestStatus = 400;
constexpr int unauthorizedStatus = 401;
constexpr int notFoundStatus = 404;
constexpr int tooLargeStatus = 413;
constexpr int tooManyStatus = 429;
constexpr int fullStatus = 409;
constexpr int serverErrorStatus = 500;

ApiReply refuse(int retcode, const QString& msg, const QJsonValue& data = QJsonValue::Null) {
    ApiReply r;
    r.retcode = retcode;
    r.msg = msg;
    r.data = data;
    return r;
}

ApiReply success(const QJsonValue& data, const QString& msg = QStringLiteral("success")) {
    ApiReply r;
    r.msg = msg;
    r.data = data;
    return r;
}

ApiReply notFound() {
    return refuse(notFoundStatus, Refusal::noSuchRecord);
}

// Text the database stores as it came: valid Unicode (no lone UTF-16
// surrogate, which SQLite would merge with its neighbour) and no NUL, which
// PostgreSQL text cannot hold.
bool isStorableText(const QString& text) {
    return text.isValidUtf16() && !text.contains(QChar(u'\0'));
}

// Control characters other than tab, CR and LF: no alarm needs them, and
// each would grow sixfold in a JSON answer.
bool hasForbiddenControl(const QString& text) {
    for (const QChar c : text) {
        // Other_Control also covers 0x7F to 0x9F, so this check refuses more than
        // appendJsonString() would have to escape.
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\r' && c != u'\n')
            return true;
    }
    return false;
}

// A refusal and what it is about. The msg is a fixed catalogue key; the
// field or item it concerns travels in `data`.
struct Problem {
    int retcode = 0;
    QString msg;
    QJsonObject data;
    // An empty msg is what marks "no problem": the check functions return {} for success, so a
    // Problem meant as a refusal must carry a msg.
    bool isNull() const { return msg.isEmpty(); }
    ApiReply reply() const { return refuse(retcode, msg, data.isEmpty() ? QJsonValue() : QJsonValue(data)); }
};

Problem problem(int retcode, const QString& msg, QLatin1String field) {
    return Problem{retcode, msg, QJsonObject{{QStringLiteral("field"), QString(field)}}};
}

// A field reader that remembers the first problem, so every endpoint
// answers one clear refusal about what is wrong.
class Fields {
public:
    // Only a reference is kept, so the object has to outlive the reader. Callers therefore hold it
    // in a local variable instead of passing body.toObject() directly.
    explicit Fields(const QJsonObject& o) : o_(o) {}

    bool has(QLatin1String key) const { return o_.contains(key); }
    const Problem& problem() const { return problem_; }
    bool ok() const { return problem_.isNull(); }

    QString text(QLatin1String key, bool required) {
        // The result is empty both for a missing member and for a refused one, so callers consult
        // ok() before using it. A present but empty text is no problem here; checks such as
        // checkCategory() decide that. JSON null is a wrong type, since only an undefined value
        // counts as missing.
        const QJsonValue v = o_.value(key);
        if (v.isUndefined()) {
            if (required)
                fail(badRequestStatus, Refusal::malformed, key);
            return {};
        }
        if (!v.isString()) {
            fail(badRequestStatus, Refusal::malformed, key);
            return {};
        }
        QString t = v.toString();
        if (!isStorableText(t)) {
            fail(badRequestStatus, Refusal::badCharacters, key);
            return {};
        }
        return t;
    }

    // An integer as JSON number; texts of digits are a wrong type.
    std::optional<qint64> integer(QLatin1String key, bool required, qint64 minimum, qint64 maximum) {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined()) {
            if (required)
                fail(badRequestStatus, Refusal::malformed, key);
            return std::nullopt;
        }
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || d < double(minimum) || d > double(maximum)) {
            fail(badRequestStatus, Refusal::malformed, key);
            return std::nullopt;
        }
        return qint64(d);
    }

    // 0 or 1, as a number; the text "0" or "1" is taken too, as every
    // reader of records accepts the text "1" as on.
    std::optional<int> onState(QLatin1String key) {
        // nullopt stands for an absent member as well as for a refused one; only ok() tells them
        // apart. The comparison is exact, so true, null and "01" are refused.
        const QJsonValue v = o_.value(key);
        if (v.isUndefined())
            return std::nullopt;
        if (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1))
            return int(v.toDouble());
        if (v.isString() && (v.toString() == u"0" || v.toString() == u"1"))
            return v.toString().toInt();
        fail(badRequestStatus, Refusal::malformed, key);
        return std::nullopt;
    }

    void fail(int retcode, const QString& msg, QLatin1String field) {
        if (problem_.isNull())
            problem_ = brimbell::problem(retcode, msg, field);
    }
    // Handing in a null Problem changes nothing, so the result of a check function can be passed
    // on without testing it first.
    void fail(const Problem& p) {
        if (problem_.isNull())
            problem_ = p;
    }

private:
    const QJsonObject& o_;
    Problem problem_;
};

Problem checkCategory(const QString& category, QLatin1String field) {
    // The length counts code points, not UTF-16 units: an emoji held as a surrogate pair counts as
    // one character.
    if (category.isEmpty() || category.toUcs4().size() > AlarmApi::maxCategoryChars)
        return problem(badRequestStatus, Refusal::malformed, field);
    if (hasForbiddenControl(category))
        return problem(badRequestStatus, Refusal::badCharacters, field);
    return {};
}

Problem checkContent(const QString& content) {
    // The limit is in UTF-8 bytes, so a Chinese character of three bytes uses three of them. The
    // limit is sent along as maxBytes, letting the client name it.
    if (content.toUtf8().size() > AlarmApi::maxRecordContentBytes) {
        Problem p = problem(tooLargeStatus, Refusal::contentTooLarge, QLatin1String("content"));
        p.data.insert(QStringLiteral("maxBytes"), double(AlarmApi::maxRecordContentBytes));
        return p;
    }
    if (hasForbiddenControl(content))
        return problem(badRequestStatus, Refusal::badCharacters, QLatin1String("content"));
    return {};
}

// Ids are opaque texts to the client; here they are decimal row numbers.
std::optional<qint64> parseId(const QString& text) {
    // At most 18 digits means the largest value is 999999999999999999, which fits qint64, so
    // toLongLong() below cannot overflow. Signs and spaces are refused by the digit loop, "0" by
    // the last test, while "007" is read as 7.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const qint64 id = text.toLongLong();
    if (id <= 0)
        return std::nullopt;
    return id;
}

// The id goes out as text, matching what parseId() takes back; the order and the time go out as
// JSON numbers. appendRecordJson() writes the same members for query rows, so a change here
// belongs there too.
QJsonObject recordJson(const StoredRecord& r) {
    return QJsonObject{
        {QStringLiteral("id"), QString::number(r.id)},
        {QStringLiteral("category"), r.category},
        {QStringLiteral("on_state"), r.onState},
        {QStringLiteral("content"), r.content},
        {QStringLiteral("display_order"), double(r.displayOrder)},
        {QStringLiteral("created_time"), double(r.createdTime)},
    };
}

// A cheap test of length and alphabet, which spares a hash and a storage lookup for a token that
// cannot match. Passing it proves nothing about the session.
bool plausibleToken(const QByteArray& token) {
    if (token.size() != 43)
        return false;
    for (const char c : token) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    }
    return true;
}

} // namespace

namespace {

// Writes `utf8` as a JSON string straight into `out`: the answer is grown
// once per text and filled through a pointer.
void appendJsonString(QByteArray& out, QByteArrayView utf8) {
    static const char hex[] = "0123456789abcdef";
    // The view must not point into out, because the resize may move the buffer. For the two bytes
    // of "a" and a newline, 14 bytes are added, 5 are written (quote, a, backslash, n, quote) and
    // the final resize drops the other 9.
    const qsizetype start = out.size();
    // The worst case: every byte a control character written as \u00XX.
    out.resize(start + 2 + 6 * utf8.size());
    char* d = out.data() + start;
    *d++ = '"';
    for (const char c : utf8) {
        // char may be signed, and then the bytes of a multi-byte UTF-8 character would be negative
        // and fail the comparison with 0x20. As unsigned they pass through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '"' && c != '\\') {
            *d++ = c;
            continue;
        }
        *d++ = '\\';
        switch (c) {
        case '"':
        case '\\':
            *d++ = c;
            break;
        case '\n':
            *d++ = 'n';
            break;
        case '\r':
            *d++ = 'r';
            break;
        case '\t':
            *d++ = 't';
            break;
        default:
            *d++ = 'u';
            *d++ = '0';
            *d++ = '0';
            *d++ = hex[u >> 4];
            *d++ = hex[u & 15];
            break;
        }
    }
    *d++ = '"';
    out.resize(d - out.constData());
}

void appendJsonString(QByteArray& out, const QString& text) {
    appendJsonString(out, QByteArrayView(text.toUtf8()));
}

void appendNumber(QByteArray& out, qint64 n) {
    // The longest qint64, the minimum value, takes 20 characters with its sign, so to_chars()
    // cannot run out of room. It writes no terminator, hence the append by length.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end - digits);
}

// Query answers are the bulk of the traffic; writing them directly skips
// building a QJsonObject per row.
void appendRecordJson(QByteArray& out, const RecordRow& r) {
    // Members are in alphabetical order, as QJsonObject would write them, and the id is put in
    // quotes by hand because it is a text to the client. Category and content must already be
    // UTF-8.
    out.append("{\"category\":");
    appendJsonString(out, QByteArrayView(r.category));
    out.append(",\"content\":");
    appendJsonString(out, QByteArrayView(r.content));
    out.append(",\"created_time\":");
    appendNumber(out, r.createdTime);
    out.append(",\"display_order\":");
    appendNumber(out, r.displayOrder);
    out.append(",\"id\":\"");
    appendNumber(out, r.id);
    out.append("\",\"on_state\":");
    appendNumber(out, r.onState);
    out.append('}');
}

} // namespace

QByteArray ApiReply::bodyBefore() const {
    // bodyBefore(), the raw data and bodyAfter() join into one object. The order data, msg,
    // retcode is the sorted one QJsonDocument uses, so both branches of body() give the same
    // layout.
    return "{\"data\":";
}

QByteArray ApiReply::bodyAfter() const {
    QByteArray out = ",\"msg\":";
    appendJsonString(out, msg);
    out += ",\"retcode\":" + QByteArray::number(retcode) + '}';
    return out;
}

QByteArray ApiReply::body() const {
    // When rawData is set it wins over data and is inserted unchecked, so it has to be one
    // complete JSON value.
    if (!rawData.isNull())
        return bodyBefore() + rawData + bodyAfter();
    QJsonObject o{
        {QStringLiteral("retcode"), retcode}, {QStringLiteral("msg"), msg}, {QStringLiteral("data"), data}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

AlarmApi::AlarmApi(const ServiceConfig& config, Storage& storage, Mailer& mailer, Background background)
    : config_(config), storage_(storage), mailer_(mailer), background_(std::move(background)) {
    sendLimits_.perMinute = config.sendsPerMinute;
    sendLimits_.perHour = config.sendsPerHour;
    sendLimits_.perClientHour = config.sendsPerClientHour;
    // Unlike the sending limits, the number of failed codes per day is a constant of the class and
    // not taken from the configuration.
    sendLimits_.failuresPerDay = maxDailyCodeFailures;
    accountLimits_.maxRecords = config.maxRecords;
}

namespace {

enum class Route { SendCode, Login, Query, Add, Update, Delete, UpdateBatch, AdQuery, Holidays, Health };

std::optional<Route> routeOf(const QString& path) {
    // The lookup is exact and case-sensitive, so a trailing slash makes a path unknown. The table
    // is built once, on first use.
    static const QHash<QString, Route> routes{
        {QStringLiteral("/api/alarm/auth/sendCode"), Route::SendCode},
        {QStringLiteral("/api/alarm/user/loginWithCode"), Route::Login},
        {QStringLiteral("/api/alarm/query"), Route::Query},
        {QStringLiteral("/api/alarm/add"), Route::Add},
        {QStringLiteral("/api/alarm/update"), Route::Update},
        {QStringLiteral("/api/alarm/delete"), Route::Delete},
        {QStringLiteral("/api/alarm/updateBatch"), Route::UpdateBatch},
        {QStringLiteral("/api/alarm/ad/query"), Route::AdQuery},
        {QStringLiteral("/api/alarm/holidays"), Route::Holidays},
        {QStringLiteral("/healthz"), Route::Health},
    };
    const auto it = routes.constFind(path);
    if (it == routes.constEnd())
        return std::nullopt;
    return it.value();
}

ApiReply withStatus(ApiReply reply, int httpStatus) {
    reply.httpStatus = httpStatus;
    return reply;
}

ApiReply wrongMethod(const char* allow) {
    ApiReply r = withStatus(refuse(405, Refusal::wrongMethod), 405);
    r.allow = allow;
    return r;
}

// The body as JSON of the shape the endpoint takes (an array for the batch
// reorder, an object for everything else); an empty body is an empty object.
std::optional<QJsonValue> parseBody(const QByteArray& bytes, bool wantsArray) {
    // A blank body keeps this empty object, which suits the endpoints without required members.
    // For the batch reorder it is refused below, as an object is not an array.
    QJsonValue body = QJsonObject{};
    if (!bytes.trimmed().isEmpty()) {
        if (QString e = JsonBody::parse(bytes, &body); !e.isEmpty()) {
            qInfo().noquote() << QStringLiteral("[request] body refused: %1").arg(e);
            return std::nullopt;
        }
    }
    if (wantsArray ? !body.isArray() : !body.isObject())
        return std::nullopt;
    return body;
}

} // namespace

ApiReply AlarmApi::handle(const ApiRequest& request) {
    const std::optional<Route> found = routeOf(request.path);
    if (!found)
        return withStatus(refuse(notFoundStatus, Refusal::noSuchEndpoint), 404);
    const Route route = *found;
    const bool get = request.method == "GET";
    // The branches up to the POST test need neither body nor token and so come first. Update is
    // the one path with two meanings: GET is the version check, POST changes a record.
    if (route == Route::Health)
        return get ? success(QJsonObject{}, QStringLiteral("ok")) : wrongMethod("GET");
    if (route == Route::Update && get)
        return versionCheck(request);
    // Public data, like the ads and the version check: no token.
    if (route == Route::Holidays)
        return get ? holidays(request) : wrongMethod("GET");
    if (request.method != "POST")
        return wrongMethod(route == Route::Update ? "GET, POST" : "POST");
    // Size is tested before parsing, so an oversized body costs no parser time.
    if (request.body.size() > maxRequestBodyBytes)
        return withStatus(refuse(tooLargeStatus, Refusal::bodyTooLarge), 413);
    const std::optional<QJsonValue> body = parseBody(request.body, route == Route::UpdateBatch);
    if (!body)
        return refuse(badRequestStatus, Refusal::malformed);

    // These endpoints work without a session: two of them lead to one and the ads are public. The
    // other routes fall out of this switch into the token check, so a new route needs a token
    // unless it is listed here.
    switch (route) {
    case Route::SendCode:
        return sendCode(request, *body);
    case Route::Login:
        return loginWithCode(request, *body);
    case Route::AdQuery:
        return adQuery();
    default:
        break;
    }

    qint64 account = 0;
    // The record endpoints get their account from the session only, not from the body, which keeps
    // a client within its own records.
    if (std::optional<ApiReply> refused = authenticate(request, &account))
        return *refused;
    switch (route) {
    case Route::Query:
        return query(account, *body);
    case Route::Add:
        return add(request, account, *body);
    case Route::Update:
        return update(account, *body);
    case Route::Delete:
        return remove(account, *body);
    case Route::UpdateBatch:
        return updateBatch(account, *body);
    default:
        // No present route gets here, as the others have returned above. It catches a Route value
        // added without a case.
        return withStatus(refuse(notFoundStatus, Refusal::noSuchEndpoint), 404);
    }
}

// nullopt means the caller may go on with the account number the storage filled in; a reply is to
// be returned as it is.
std::optional<ApiReply> AlarmApi::authenticate(const ApiRequest& request, qint64* account) {
    // Nothing to have lapsed: tell a newcomer to sign in, not that a
    // sign-in ran out. Both are 401, so the program opens its login panel.
    if (request.token.isEmpty())
        return refuse(unauthorizedStatus, Refusal::signInFirst);
    if (!plausibleToken(request.token))
        return refuse(unauthorizedStatus, Refusal::notSignedIn);
    // The value passed as touch scales with the lifetime: 30 days, 2592000000 ms, give 3600000 ms,
    // one hour. The floor of 1 keeps a lifetime under 720 ms from giving 0.
    const qint64 touch = qMax<qint64>(1, config_.tokenLifetimeMs / 720);
    // The storage is asked by the token's hash, and login() hands it a hash too, so the token
    // itself does not reach it.
    switch (storage_.session(Credentials::tokenHash(request.token), request.now, config_.tokenLifetimeMs,
                             touch, account)) {
    case StorageStatus::Ok:
        return std::nullopt;
    case StorageStatus::NotFound:
        return refuse(unauthorizedStatus, Refusal::notSignedIn);
    default:
        return storageFailure("session");
    }
}

// The detail goes to the log alone; the client gets the same general refusal whatever failed. The
// argument only names the operation in the log line.
ApiReply AlarmApi::storageFailure(const char* what) {
    qWarning().noquote()
        << QStringLiteral("[storage] %1 failed: %2").arg(QLatin1String(what), storage_.lastError());
    return refuse(serverErrorStatus, Refusal::unavailable);
}

ApiReply AlarmApi::sendCode(const ApiRequest& request, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString raw = f.text(QLatin1String("account"), true);
    if (!f.ok())
        return f.problem().reply();
    const QString account = AccountAddress::normalized(raw);
    if (account.isEmpty())
        return refuse(badRequestStatus, Refusal::badAddress);

    // The storage receives the salt and a hash over salt, account and code; the readable code
    // leaves only in the mail. It is stored before mailing, so a request over the limits sends
    // nothing.
    const QString code = Credentials::newCode();
    const QByteArray salt = Credentials::newSalt();
    qint64 retryAfter = 0;
    const StorageStatus status = storage_.storeCode(account, request.client, request.now, sendLimits_, salt,
                                                    Credentials::codeHash(salt, account, code),
                                                    request.now + config_.codeLifetimeMs, &retryAfter);
    switch (status) {
    case StorageStatus::Ok:
        break;
    case StorageStatus::RateLimited:
    case StorageStatus::FailureLimit: {
        // When to try again goes in data; the msg stays a catalogue key.
        const qint64 seconds = (retryAfter + 999) / 1000;
        return refuse(tooManyStatus,
                      status == StorageStatus::RateLimited ? Refusal::sendTooOften
                                                           : Refusal::tooManyFailuresToday,
                      QJsonObject{{QStringLiteral("retryAfter"), double(seconds)}});
    }
    default:
        return storageFailure("sendCode");
    }

    MailMessage mail;
    mail.from = config_.mailFrom.isEmpty() ? QStringLiteral("Brimbell <no-reply@brimbell.invalid>")
                                           : config_.mailFrom;
    mail.to = account;
    mail.code = code;
    mail.subject = QStringLiteral("Brimbell 登录验证码");
    mail.text =
        QStringLiteral(
            "您的 Brimbell 登录验证码是：%1\n\n%2 分钟内有效。如果不是您本人在登录，请忽略这封邮件。\n")
            .arg(code)
            .arg(config_.codeLifetimeMs / 60000);
    // In the background the reply reports success before delivery has been tried, and a failure
    // shows up in the log only. The job copies the message but points to the mailer, which must
    // outlive queued jobs. Without a background runner a blocking mailer delivers inline and the
    // request waits.
    if (mailer_.blocking() && background_) {
        // SMTP can take seconds; the answer does not wait for it.
        Mailer* mailer = &mailer_;
        background_([mailer, mail]() {
            if (QString e = mailer->deliver(mail); !e.isEmpty())
                qWarning().noquote() << QStringLiteral("[mail] %1").arg(e);
        });
    } else if (QString e = mailer_.deliver(mail); !e.isEmpty()) {
        qWarning().noquote() << QStringLiteral("[mail] %1").arg(e);
        // Here the failure is known before the answer, so the stored code is dropped: its owner
        // never received it.
        storage_.dropCode(account);
        return refuse(serverErrorStatus, Refusal::sendFailed);
    }
    return success(QJsonValue::Null, QStringLiteral("发送成功"));
}

ApiReply AlarmApi::loginWithCode(const ApiRequest& request, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString raw = f.text(QLatin1String("account"), true);
    const QString code = f.text(QLatin1String("code"), true);
    if (!f.ok())
        return f.problem().reply();
    const QString account = AccountAddress::normalized(raw);
    if (account.isEmpty())
        return refuse(badRequestStatus, Refusal::badAddress);
    // Refused before the storage is asked, so an empty or overlong code does not reach login() and
    // the answer has no triesLeft.
    if (code.isEmpty() || code.size() > 32)
        return refuse(badRequestStatus, Refusal::wrongCode);

    // The token is made before the outcome is known because login() takes its hash in the same
    // call that checks the code. On any status but Ok it is simply discarded.
    const QByteArray token = Credentials::newToken();
    int triesLeft = 0;
    switch (storage_.login(account, code, request.now, maxCodeTries, sendLimits_.failuresPerDay,
                           Credentials::tokenHash(token), config_.tokenLifetimeMs, &triesLeft)) {
    case StorageStatus::Ok: {
        qInfo().noquote() << QStringLiteral("[auth] signed in");
        ApiReply r = success(QJsonObject{{QStringLiteral("account"), account}}, QStringLiteral("登录成功"));
        // The token travels in its own reply field and not in the JSON data.
        r.token = token;
        return r;
    }
    case StorageStatus::WrongCode:
        return refuse(badRequestStatus, Refusal::wrongCode,
                      QJsonObject{{QStringLiteral("triesLeft"), triesLeft}});
    case StorageStatus::FailureLimit:
        qWarning().noquote() << QStringLiteral("[auth] an address reached its failed code tries for today");
        return refuse(tooManyStatus, Refusal::tooManyFailuresToday);
    case StorageStatus::NotFound:
        return refuse(badRequestStatus, Refusal::codeExpired);
    default:
        return storageFailure("login");
    }
}

ApiReply AlarmApi::query(qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    RecordQuery q;
    // An unknown member is refused rather than ignored: a filter the service
    // does not apply would silently return too much.
    auto unsupported = [](const QString& key) {
        // The key comes from the client and may be long, so the log line and the answer take at
        // most its first 64 UTF-16 units.
        qInfo().noquote() << QStringLiteral("[request] unsupported query member \"%1\"").arg(key.left(64));
        return refuse(badRequestStatus, Refusal::malformed,
                      QJsonObject{{QStringLiteral("field"), key.left(64)}});
    };
    // This pass finds unknown members and reads the filters; size, page and order are only let
    // through and read further down. An unknown member returns at once, ahead of a problem already
    // noted in f.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        if (key == u"size" || key == u"page" || key == u"order")
            continue;
        if (key == u"__EQS_category") {
            const QString category = f.text(QLatin1String("__EQS_category"), true);
            if (f.ok()) {
                // The category is set even if the check fails, which does no harm because ok() is
                // tested before the query runs.
                f.fail(checkCategory(category, QLatin1String("__EQS_category")));
                q.category = category;
            }
        } else if (key == u"__EQS_on_state") {
            q.onState = f.onState(QLatin1String("__EQS_on_state"));
        } else {
            return unsupported(key);
        }
    }
    const std::optional<qint64> size = f.integer(QLatin1String("size"), true, 1, 9999);
    const std::optional<qint64> page = f.integer(QLatin1String("page"), true, 1, 100000000);
    if (!f.ok())
        return f.problem().reply();

    const QJsonValue order = o.value(QStringLiteral("order"));
    if (order.isUndefined() || (order.isObject() && order.toObject().isEmpty())) {
        // The second value of each pair means descending, so by default the highest display order
        // comes first and, among equals, the latest created.
        q.order = {{RecordField::DisplayOrder, true}, {RecordField::CreatedTime, true}};
    } else {
        if (!order.isObject())
            return refuse(badRequestStatus, Refusal::malformed,
                          QJsonObject{{QStringLiteral("field"), QStringLiteral("order")}});
        // JSON objects carry no member order, so the keys rank in one fixed
        // precedence: display_order, then created_time, then id.
        static const QList<std::pair<QString, RecordField>> fields{
            {QStringLiteral("display_order"), RecordField::DisplayOrder},
            {QStringLiteral("created_time"), RecordField::CreatedTime},
            {QStringLiteral("id"), RecordField::Id}};
        const QJsonObject orderObject = order.toObject();
        for (auto it = orderObject.begin(); it != orderObject.end(); ++it) {
            const bool known =
                std::any_of(fields.begin(), fields.end(), [&](const auto& p) { return p.first == it.key(); });
            const QString dir = it.value().toString();
            // One bad key or direction refuses the whole order; "DESC" in capitals is bad too. A
            // JSON null for order was already refused above, as it is neither undefined nor an
            // object.
            if (!known || !it.value().isString() || (dir != u"asc" && dir != u"desc"))
                return refuse(badRequestStatus, Refusal::malformed,
                              QJsonObject{{QStringLiteral("field"), QStringLiteral("order")}});
        }
        // Walking the fixed list instead of the client's object gives the precedence:
        // {"created_time":"asc","display_order":"desc"} sorts by display_order descending, then
        // created_time ascending. Keys left out are not added.
        for (const auto& [name, field] : fields) {
            if (orderObject.contains(name))
                q.order.append({field, orderObject.value(name).toString() == u"desc"});
        }
    }
    q.limit = int(*size);
    // Pages count from 1, so page 3 of size 20 skips 40 rows. At the largest page and size the
    // product is just under 10^12, which needs the 64-bit type.
    q.offset = (*page - 1) * *size;

    // The rows are written into the answer as the database hands them over.
    QByteArray data = "{\"page\":" + QByteArray::number(*page) + ",\"rows\":[";
    // The comma goes before each row except the first, so no rows leave a valid empty array.
    bool first = true;
    qint64 total = 0;
    data.reserve(4096);
    const StorageStatus status = storage_.query(account, q, &total, [&](const RecordRow& r) {
        if (!first)
            data.append(',');
        first = false;
        appendRecordJson(data, r);
    });
    // Rows may already be in data when the query fails; the buffer is dropped with this return and
    // no partial list goes out.
    if (status != StorageStatus::Ok)
        return storageFailure("query");
    // total is written last because the query call fills it in.
    data += "],\"size\":" + QByteArray::number(*size) + ",\"total\":" + QByteArray::number(total) + '}';
    ApiReply reply = success(QJsonValue::Null);
    reply.rawData = std::move(data);
    return reply;
}

ApiReply AlarmApi::add(const ApiRequest& request, qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString category = f.text(QLatin1String("category"), true);
    const QString content = f.text(QLatin1String("content"), true);
    // A record added without on_state starts switched off.
    const int onState = f.onState(QLatin1String("on_state")).value_or(0);
    // A refused on_state also became 0 above, but its problem is kept in f and stops the request
    // before anything is stored. Testing ok() first only saves checking values that are already
    // refused.
    if (f.ok())
        f.fail(checkCategory(category, QLatin1String("category")));
    if (f.ok())
        f.fail(checkContent(content));
    if (!f.ok())
        return f.problem().reply();

    StoredRecord added;
    switch (storage_.add(account, category, content, onState, request.now, accountLimits_, &added)) {
    case StorageStatus::Ok:
        // The answer shows the record as the storage filled it in, including the id the client
        // needs for later calls.
        return success(recordJson(added));
    case StorageStatus::RecordLimit:
        return refuse(fullStatus, Refusal::recordLimit,
                      QJsonObject{{QStringLiteral("maxRecords"), double(accountLimits_.maxRecords)}});
    case StorageStatus::ContentLimit:
        return refuse(
            fullStatus, Refusal::contentLimit,
            QJsonObject{{QStringLiteral("maxBytes"), double(accountLimits_.maxAccountContentBytes)}});
    default:
        return storageFailure("add");
    }
}

ApiReply AlarmApi::update(qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString idText = f.text(QLatin1String("id"), true);
    RecordChange change;
    // A member that is absent stays unset in the change, which differs from an empty text: empty
    // content is passed on as the new content, while an empty category is refused by
    // checkCategory().
    if (f.has(QLatin1String("category")))
        change.category = f.text(QLatin1String("category"), true);
    if (f.has(QLatin1String("content")))
        change.content = f.text(QLatin1String("content"), true);
    change.onState = f.onState(QLatin1String("on_state"));
    if (f.ok() && change.category)
        f.fail(checkCategory(*change.category, QLatin1String("category")));
    if (f.ok() && change.content)
        f.fail(checkContent(*change.content));
    if (!f.ok())
        return f.problem().reply();
    // Wrongly typed members are reported first. A text that cannot be an id gets the same answer
    // as an id the storage does not find.
    const std::optional<qint64> id = parseId(idText);
    if (!id)
        return notFound();
    change.id = *id;
    StoredRecord updated;
    switch (storage_.update(account, change, accountLimits_, &updated)) {
    case StorageStatus::Ok:
        return success(recordJson(updated));
    case StorageStatus::NotFound:
        return notFound();
    case StorageStatus::ContentLimit:
        return refuse(
            fullStatus, Refusal::contentLimit,
            QJsonObject{{QStringLiteral("maxBytes"), double(accountLimits_.maxAccountContentBytes)}});
    default:
        return storageFailure("update");
    }
}

ApiReply AlarmApi::remove(qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString idText = f.text(QLatin1String("id"), true);
    if (!f.ok())
        return f.problem().reply();
    const std::optional<qint64> id = parseId(idText);
    if (!id)
        return notFound();
    switch (storage_.remove(account, *id)) {
    case StorageStatus::Ok:
        // The id is returned exactly as the client wrote it, so "007" comes back as "007".
        return success(QJsonObject{{QStringLiteral("id"), idText}});
    case StorageStatus::NotFound:
        return notFound();
    default:
        return storageFailure("delete");
    }
}

ApiReply AlarmApi::updateBatch(qint64 account, const QJsonValue& body) {
    const QJsonArray items = body.toArray();
    // The record limit of an account also bounds the batch, and the test comes before any item is
    // read.
    if (items.size() > accountLimits_.maxRecords)
        return refuse(tooLargeStatus, Refusal::bodyTooLarge,
                      QJsonObject{{QStringLiteral("maxItems"), double(accountLimits_.maxRecords)}});
    QList<std::pair<qint64, qint64>> orders;
    orders.reserve(items.size());
    // A text that is no id only sets this flag and the loop goes on, so a malformed later item is
    // still reported in preference to "not found". Nothing is written until the whole list has
    // passed.
    bool missing = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            return refuse(badRequestStatus, Refusal::malformed,
                          QJsonObject{{QStringLiteral("item"), double(i + 1)}});
        const QJsonObject o = items.at(i).toObject();
        Fields f(o);
        const QString idText = f.text(QLatin1String("id"), true);
        // Orders stay within what a JSON number holds exactly.
        const std::optional<qint64> order =
            f.integer(QLatin1String("display_order"), true, -(1LL << 53), 1LL << 53);
        if (!f.ok()) {
            Problem p = f.problem();
            // Items are numbered from 1 in the answer, so a fault in the first array element says
            // item 1 beside the field name.
            p.data.insert(QStringLiteral("item"), double(i + 1));
            return p.reply();
        }
        const std::optional<qint64> id = parseId(idText);
        if (!id)
            missing = true;
        else
            orders.append({*id, *order});
    }
    if (missing)
        return notFound();
    // The whole list goes over in one call; repeated ids are passed on as they came, and an empty
    // array gives an empty list.
    switch (storage_.reorder(account, orders)) {
    case StorageStatus::Ok:
        return success(QJsonValue::Null);
    case StorageStatus::NotFound:
        return notFound();
    default:
        return storageFailure("updateBatch");
    }
}

ApiReply AlarmApi::adQuery() const {
    // These two members are defaults that guarantee the client a height and a list. A configured
    // member of the same name replaces its default, and others are added.
    QJsonObject data{{QStringLiteral("height"), 0}, {QStringLiteral("urls"), QJsonArray{}}};
    for (auto it = config_.ads.begin(); it != config_.ads.end(); ++it)
        data.insert(it.key(), it.value());
    return success(data);
}

ApiReply AlarmApi::holidays(const ApiRequest& request) const {
    // Each member exactly once: a second value would be silently ignored.
    const auto one = [&request](const QString& key) -> std::optional<QString> {
        const QStringList values = request.query.allQueryItemValues(key, QUrl::FullyDecoded);
        // Absent and repeated members both end as nullopt, and so as a refusal naming the field.
        if (values.size() != 1)
            return std::nullopt;
        return values.constFirst();
    };
    const std::optional<QString> region = one(QStringLiteral("region"));
    if (!region || *region != HolidayTable::region)
        return refuse(badRequestStatus, Refusal::malformed,
                      QJsonObject{{QStringLiteral("field"), QStringLiteral("region")}});
    const std::optional<QString> yearText = one(QStringLiteral("year"));
    const bool fourDigits =
        yearText && yearText->size() == 4 &&
        std::all_of(yearText->begin(), yearText->end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Anything but four ASCII digits becomes 0 and is left to the range test below, which relies
    // on firstYear being above 0. So "+202" or a missing year gets the same refusal as a year
    // outside the table.
    const int year = fourDigits ? yearText->toInt() : 0;
    if (year < HolidayTable::firstYear || year > HolidayTable::lastYear)
        return refuse(badRequestStatus, Refusal::malformed,
                      QJsonObject{{QStringLiteral("field"), QStringLiteral("year")}});
    // Tested after the arguments, so a wrong request is named as such even when no holiday table
    // is loaded.
    if (!config_.holidays)
        return refuse(serverErrorStatus, Refusal::unavailable);
    return success(config_.holidays->year(year));
}

ApiReply AlarmApi::versionCheck(const ApiRequest& request) const {
    const QString platform = request.query.queryItemValue(QStringLiteral("platform"), QUrl::FullyDecoded);
    // A missing platform, an unknown one and an entry that is not an object all give success with
    // an empty object, not a refusal.
    const QJsonValue info = platform.isEmpty() ? QJsonValue() : config_.updates.value(platform);
    return success(info.isObject() ? info.toObject() : QJsonObject{});
}

} // namespace brimbell
