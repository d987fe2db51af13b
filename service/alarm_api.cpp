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

using namespace Qt::StringLiterals;

namespace brimbell {

namespace {

constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr int kNotFound = 404;
constexpr int kTooLarge = 413;
constexpr int kTooMany = 429;
constexpr int kFull = 409;
constexpr int kServerError = 500;

ApiReply refuse(int retcode, const QString& msg, const QJsonValue& data = QJsonValue::Null) {
    ApiReply r;
    r.retcode = retcode;
    r.msg = msg;
    r.data = data;
    return r;
}

ApiReply success(const QJsonValue& data, const QString& msg = u"success"_s) {
    ApiReply r;
    r.msg = msg;
    r.data = data;
    return r;
}

ApiReply notFound() {
    return refuse(kNotFound, Refusal::noSuchRecord);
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
    bool isNull() const { return msg.isEmpty(); }
    ApiReply reply() const { return refuse(retcode, msg, data.isEmpty() ? QJsonValue() : QJsonValue(data)); }
};

Problem problem(int retcode, const QString& msg, QLatin1String field) {
    return Problem{retcode, msg, QJsonObject{{u"field"_s, QString(field)}}};
}

// A field reader that remembers the first problem, so every endpoint
// answers one clear refusal about what is wrong.
class Fields {
public:
    explicit Fields(const QJsonObject& o) : o_(o) {}

    bool has(QLatin1String key) const { return o_.contains(key); }
    const Problem& problem() const { return problem_; }
    bool ok() const { return problem_.isNull(); }

    QString text(QLatin1String key, bool required) {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined()) {
            if (required)
                fail(kBadRequest, Refusal::malformed, key);
            return {};
        }
        if (!v.isString()) {
            fail(kBadRequest, Refusal::malformed, key);
            return {};
        }
        QString t = v.toString();
        if (!isStorableText(t)) {
            fail(kBadRequest, Refusal::badCharacters, key);
            return {};
        }
        return t;
    }

    // An integer as JSON number; texts of digits are a wrong type.
    std::optional<qint64> integer(QLatin1String key, bool required, qint64 minimum, qint64 maximum) {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined()) {
            if (required)
                fail(kBadRequest, Refusal::malformed, key);
            return std::nullopt;
        }
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || d < double(minimum) || d > double(maximum)) {
            fail(kBadRequest, Refusal::malformed, key);
            return std::nullopt;
        }
        return qint64(d);
    }

    // 0 or 1, as a number; the text "0" or "1" is taken too, as every
    // reader of records accepts the text "1" as on.
    std::optional<int> onState(QLatin1String key) {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined())
            return std::nullopt;
        if (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1))
            return int(v.toDouble());
        if (v.isString() && (v.toString() == u"0" || v.toString() == u"1"))
            return v.toString().toInt();
        fail(kBadRequest, Refusal::malformed, key);
        return std::nullopt;
    }

    void fail(int retcode, const QString& msg, QLatin1String field) {
        if (problem_.isNull())
            problem_ = brimbell::problem(retcode, msg, field);
    }
    void fail(const Problem& p) {
        if (problem_.isNull())
            problem_ = p;
    }

private:
    const QJsonObject& o_;
    Problem problem_;
};

Problem checkCategory(const QString& category, QLatin1String field) {
    if (category.isEmpty() || category.toUcs4().size() > AlarmApi::maxCategoryChars)
        return problem(kBadRequest, Refusal::malformed, field);
    if (hasForbiddenControl(category))
        return problem(kBadRequest, Refusal::badCharacters, field);
    return {};
}

Problem checkContent(const QString& content) {
    if (content.toUtf8().size() > AlarmApi::maxRecordContentBytes) {
        Problem p = problem(kTooLarge, Refusal::contentTooLarge, "content"_L1);
        p.data.insert(u"maxBytes"_s, double(AlarmApi::maxRecordContentBytes));
        return p;
    }
    if (hasForbiddenControl(content))
        return problem(kBadRequest, Refusal::badCharacters, "content"_L1);
    return {};
}

// Ids are opaque texts to the client; here they are decimal row numbers.
std::optional<qint64> parseId(const QString& text) {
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

QJsonObject recordJson(const StoredRecord& r) {
    return QJsonObject{
        {u"id"_s, QString::number(r.id)},
        {u"category"_s, r.category},
        {u"on_state"_s, r.onState},
        {u"content"_s, r.content},
        {u"display_order"_s, double(r.displayOrder)},
        {u"created_time"_s, double(r.createdTime)},
    };
}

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
    const qsizetype start = out.size();
    // The worst case: every byte a control character written as \u00XX.
    out.resize(start + 2 + 6 * utf8.size());
    char* d = out.data() + start;
    *d++ = '"';
    for (const char c : utf8) {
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
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end - digits);
}

// Query answers are the bulk of the traffic; writing them directly skips
// building a QJsonObject per row.
void appendRecordJson(QByteArray& out, const RecordRow& r) {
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
    return "{\"data\":";
}

QByteArray ApiReply::bodyAfter() const {
    QByteArray out = ",\"msg\":";
    appendJsonString(out, msg);
    out += ",\"retcode\":" + QByteArray::number(retcode) + '}';
    return out;
}

QByteArray ApiReply::body() const {
    if (!rawData.isNull())
        return bodyBefore() + rawData + bodyAfter();
    QJsonObject o{{u"retcode"_s, retcode}, {u"msg"_s, msg}, {u"data"_s, data}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

AlarmApi::AlarmApi(const ServiceConfig& config, Storage& storage, Mailer& mailer, Background background)
    : config_(config), storage_(storage), mailer_(mailer), background_(std::move(background)) {
    sendLimits_.perMinute = config.sendsPerMinute;
    sendLimits_.perHour = config.sendsPerHour;
    sendLimits_.perClientHour = config.sendsPerClientHour;
    sendLimits_.failuresPerDay = maxDailyCodeFailures;
    accountLimits_.maxRecords = config.maxRecords;
}

namespace {

enum class Route { SendCode, Login, Query, Add, Update, Delete, UpdateBatch, AdQuery, Holidays, Health };

std::optional<Route> routeOf(const QString& path) {
    static const QHash<QString, Route> routes{
        {u"/api/alarm/auth/sendCode"_s, Route::SendCode},
        {u"/api/alarm/user/loginWithCode"_s, Route::Login},
        {u"/api/alarm/query"_s, Route::Query},
        {u"/api/alarm/add"_s, Route::Add},
        {u"/api/alarm/update"_s, Route::Update},
        {u"/api/alarm/delete"_s, Route::Delete},
        {u"/api/alarm/updateBatch"_s, Route::UpdateBatch},
        {u"/api/alarm/ad/query"_s, Route::AdQuery},
        {u"/api/alarm/holidays"_s, Route::Holidays},
        {u"/healthz"_s, Route::Health},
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
    QJsonValue body = QJsonObject{};
    if (!bytes.trimmed().isEmpty()) {
        if (QString e = JsonBody::parse(bytes, &body); !e.isEmpty()) {
            qInfo().noquote() << u"[request] body refused: %1"_s.arg(e);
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
        return withStatus(refuse(kNotFound, Refusal::noSuchEndpoint), 404);
    const Route route = *found;
    const bool get = request.method == "GET";
    if (route == Route::Health)
        return get ? success(QJsonObject{}, u"ok"_s) : wrongMethod("GET");
    if (route == Route::Update && get)
        return versionCheck(request);
    // Public data, like the ads and the version check: no token.
    if (route == Route::Holidays)
        return get ? holidays(request) : wrongMethod("GET");
    if (request.method != "POST")
        return wrongMethod(route == Route::Update ? "GET, POST" : "POST");
    if (request.body.size() > kMaxRequestBodyBytes)
        return withStatus(refuse(kTooLarge, Refusal::bodyTooLarge), 413);
    const std::optional<QJsonValue> body = parseBody(request.body, route == Route::UpdateBatch);
    if (!body)
        return refuse(kBadRequest, Refusal::malformed);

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
        return withStatus(refuse(kNotFound, Refusal::noSuchEndpoint), 404);
    }
}

std::optional<ApiReply> AlarmApi::authenticate(const ApiRequest& request, qint64* account) {
    // Nothing to have lapsed: tell a newcomer to sign in, not that a
    // sign-in ran out. Both are 401, so the program opens its login panel.
    if (request.token.isEmpty())
        return refuse(kUnauthorized, Refusal::signInFirst);
    if (!plausibleToken(request.token))
        return refuse(kUnauthorized, Refusal::notSignedIn);
    const qint64 touch = qMax<qint64>(1, config_.tokenLifetimeMs / 720);
    switch (storage_.session(Credentials::tokenHash(request.token), request.now, config_.tokenLifetimeMs,
                             touch, account)) {
    case StorageStatus::Ok:
        return std::nullopt;
    case StorageStatus::NotFound:
        return refuse(kUnauthorized, Refusal::notSignedIn);
    default:
        return storageFailure("session");
    }
}

ApiReply AlarmApi::storageFailure(const char* what) {
    qWarning().noquote() << u"[storage] %1 failed: %2"_s.arg(QLatin1String(what), storage_.lastError());
    return refuse(kServerError, Refusal::unavailable);
}

ApiReply AlarmApi::sendCode(const ApiRequest& request, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString raw = f.text("account"_L1, true);
    if (!f.ok())
        return f.problem().reply();
    const QString account = AccountAddress::normalized(raw);
    if (account.isEmpty())
        return refuse(kBadRequest, Refusal::badAddress);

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
        return refuse(kTooMany,
                      status == StorageStatus::RateLimited ? Refusal::sendTooOften
                                                           : Refusal::tooManyFailuresToday,
                      QJsonObject{{u"retryAfter"_s, double(seconds)}});
    }
    default:
        return storageFailure("sendCode");
    }

    MailMessage mail;
    mail.from = config_.mailFrom.isEmpty() ? u"Brimbell <no-reply@brimbell.invalid>"_s : config_.mailFrom;
    mail.to = account;
    mail.code = code;
    mail.subject = u"Brimbell 登录验证码"_s;
    mail.text = u"您的 Brimbell 登录验证码是：%1\n\n%2 分钟内有效。如果不是您本人在登录，请忽略这封邮件。\n"_s
                    .arg(code)
                    .arg(config_.codeLifetimeMs / 60000);
    if (mailer_.blocking() && background_) {
        // SMTP can take seconds; the answer does not wait for it.
        Mailer* mailer = &mailer_;
        background_([mailer, mail]() {
            if (QString e = mailer->deliver(mail); !e.isEmpty())
                qWarning().noquote() << u"[mail] %1"_s.arg(e);
        });
    } else if (QString e = mailer_.deliver(mail); !e.isEmpty()) {
        qWarning().noquote() << u"[mail] %1"_s.arg(e);
        storage_.dropCode(account);
        return refuse(kServerError, Refusal::sendFailed);
    }
    return success(QJsonValue::Null, u"发送成功"_s);
}

ApiReply AlarmApi::loginWithCode(const ApiRequest& request, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString raw = f.text("account"_L1, true);
    const QString code = f.text("code"_L1, true);
    if (!f.ok())
        return f.problem().reply();
    const QString account = AccountAddress::normalized(raw);
    if (account.isEmpty())
        return refuse(kBadRequest, Refusal::badAddress);
    if (code.isEmpty() || code.size() > 32)
        return refuse(kBadRequest, Refusal::wrongCode);

    const QByteArray token = Credentials::newToken();
    int triesLeft = 0;
    switch (storage_.login(account, code, request.now, maxCodeTries, sendLimits_.failuresPerDay,
                           Credentials::tokenHash(token), config_.tokenLifetimeMs, &triesLeft)) {
    case StorageStatus::Ok: {
        qInfo().noquote() << u"[auth] signed in"_s;
        ApiReply r = success(QJsonObject{{u"account"_s, account}}, u"登录成功"_s);
        r.token = token;
        return r;
    }
    case StorageStatus::WrongCode:
        return refuse(kBadRequest, Refusal::wrongCode, QJsonObject{{u"triesLeft"_s, triesLeft}});
    case StorageStatus::FailureLimit:
        qWarning().noquote() << u"[auth] an address reached its failed code tries for today"_s;
        return refuse(kTooMany, Refusal::tooManyFailuresToday);
    case StorageStatus::NotFound:
        return refuse(kBadRequest, Refusal::codeExpired);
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
        qInfo().noquote() << u"[request] unsupported query member \"%1\""_s.arg(key.left(64));
        return refuse(kBadRequest, Refusal::malformed, QJsonObject{{u"field"_s, key.left(64)}});
    };
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        if (key == u"size" || key == u"page" || key == u"order")
            continue;
        if (key == u"__EQS_category") {
            const QString category = f.text("__EQS_category"_L1, true);
            if (f.ok()) {
                f.fail(checkCategory(category, "__EQS_category"_L1));
                q.category = category;
            }
        } else if (key == u"__EQS_on_state") {
            q.onState = f.onState("__EQS_on_state"_L1);
        } else {
            return unsupported(key);
        }
    }
    const std::optional<qint64> size = f.integer("size"_L1, true, 1, 9999);
    const std::optional<qint64> page = f.integer("page"_L1, true, 1, 100000000);
    if (!f.ok())
        return f.problem().reply();

    const QJsonValue order = o.value(u"order"_s);
    if (order.isUndefined() || (order.isObject() && order.toObject().isEmpty())) {
        q.order = {{RecordField::DisplayOrder, true}, {RecordField::CreatedTime, true}};
    } else {
        if (!order.isObject())
            return refuse(kBadRequest, Refusal::malformed, QJsonObject{{u"field"_s, u"order"_s}});
        // JSON objects carry no member order, so the keys rank in one fixed
        // precedence: display_order, then created_time, then id.
        static const QList<std::pair<QString, RecordField>> fields{
            {u"display_order"_s, RecordField::DisplayOrder},
            {u"created_time"_s, RecordField::CreatedTime},
            {u"id"_s, RecordField::Id}};
        const QJsonObject orderObject = order.toObject();
        for (auto it = orderObject.begin(); it != orderObject.end(); ++it) {
            const bool known =
                std::any_of(fields.begin(), fields.end(), [&](const auto& p) { return p.first == it.key(); });
            const QString dir = it.value().toString();
            if (!known || !it.value().isString() || (dir != u"asc" && dir != u"desc"))
                return refuse(kBadRequest, Refusal::malformed, QJsonObject{{u"field"_s, u"order"_s}});
        }
        for (const auto& [name, field] : fields) {
            if (orderObject.contains(name))
                q.order.append({field, orderObject.value(name).toString() == u"desc"});
        }
    }
    q.limit = int(*size);
    q.offset = (*page - 1) * *size;

    // The rows are written into the answer as the database hands them over.
    QByteArray data = "{\"page\":" + QByteArray::number(*page) + ",\"rows\":[";
    bool first = true;
    qint64 total = 0;
    data.reserve(4096);
    const StorageStatus status = storage_.query(account, q, &total, [&](const RecordRow& r) {
        if (!first)
            data.append(',');
        first = false;
        appendRecordJson(data, r);
    });
    if (status != StorageStatus::Ok)
        return storageFailure("query");
    data += "],\"size\":" + QByteArray::number(*size) + ",\"total\":" + QByteArray::number(total) + '}';
    ApiReply reply = success(QJsonValue::Null);
    reply.rawData = std::move(data);
    return reply;
}

ApiReply AlarmApi::add(const ApiRequest& request, qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString category = f.text("category"_L1, true);
    const QString content = f.text("content"_L1, true);
    // A record added without on_state starts switched off.
    const int onState = f.onState("on_state"_L1).value_or(0);
    if (f.ok())
        f.fail(checkCategory(category, "category"_L1));
    if (f.ok())
        f.fail(checkContent(content));
    if (!f.ok())
        return f.problem().reply();

    StoredRecord added;
    switch (storage_.add(account, category, content, onState, request.now, accountLimits_, &added)) {
    case StorageStatus::Ok:
        return success(recordJson(added));
    case StorageStatus::RecordLimit:
        return refuse(kFull, Refusal::recordLimit,
                      QJsonObject{{u"maxRecords"_s, double(accountLimits_.maxRecords)}});
    case StorageStatus::ContentLimit:
        return refuse(kFull, Refusal::contentLimit,
                      QJsonObject{{u"maxBytes"_s, double(accountLimits_.maxAccountContentBytes)}});
    default:
        return storageFailure("add");
    }
}

ApiReply AlarmApi::update(qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString idText = f.text("id"_L1, true);
    RecordChange change;
    if (f.has("category"_L1))
        change.category = f.text("category"_L1, true);
    if (f.has("content"_L1))
        change.content = f.text("content"_L1, true);
    change.onState = f.onState("on_state"_L1);
    if (f.ok() && change.category)
        f.fail(checkCategory(*change.category, "category"_L1));
    if (f.ok() && change.content)
        f.fail(checkContent(*change.content));
    if (!f.ok())
        return f.problem().reply();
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
        return refuse(kFull, Refusal::contentLimit,
                      QJsonObject{{u"maxBytes"_s, double(accountLimits_.maxAccountContentBytes)}});
    default:
        return storageFailure("update");
    }
}

ApiReply AlarmApi::remove(qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString idText = f.text("id"_L1, true);
    if (!f.ok())
        return f.problem().reply();
    const std::optional<qint64> id = parseId(idText);
    if (!id)
        return notFound();
    switch (storage_.remove(account, *id)) {
    case StorageStatus::Ok:
        return success(QJsonObject{{u"id"_s, idText}});
    case StorageStatus::NotFound:
        return notFound();
    default:
        return storageFailure("delete");
    }
}

ApiReply AlarmApi::updateBatch(qint64 account, const QJsonValue& body) {
    const QJsonArray items = body.toArray();
    if (items.size() > accountLimits_.maxRecords)
        return refuse(kTooLarge, Refusal::bodyTooLarge,
                      QJsonObject{{u"maxItems"_s, double(accountLimits_.maxRecords)}});
    QList<std::pair<qint64, qint64>> orders;
    orders.reserve(items.size());
    bool missing = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            return refuse(kBadRequest, Refusal::malformed, QJsonObject{{u"item"_s, double(i + 1)}});
        const QJsonObject o = items.at(i).toObject();
        Fields f(o);
        const QString idText = f.text("id"_L1, true);
        // Orders stay within what a JSON number holds exactly.
        const std::optional<qint64> order = f.integer("display_order"_L1, true, -(1LL << 53), 1LL << 53);
        if (!f.ok()) {
            Problem p = f.problem();
            p.data.insert(u"item"_s, double(i + 1));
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
    QJsonObject data{{u"height"_s, 0}, {u"urls"_s, QJsonArray{}}};
    for (auto it = config_.ads.begin(); it != config_.ads.end(); ++it)
        data.insert(it.key(), it.value());
    return success(data);
}

ApiReply AlarmApi::holidays(const ApiRequest& request) const {
    // Each member exactly once: a second value would be silently ignored.
    const auto one = [&request](const QString& key) -> std::optional<QString> {
        const QStringList values = request.query.allQueryItemValues(key, QUrl::FullyDecoded);
        if (values.size() != 1)
            return std::nullopt;
        return values.constFirst();
    };
    const std::optional<QString> region = one(u"region"_s);
    if (!region || *region != HolidayTable::region)
        return refuse(kBadRequest, Refusal::malformed, QJsonObject{{u"field"_s, u"region"_s}});
    const std::optional<QString> yearText = one(u"year"_s);
    const bool fourDigits =
        yearText && yearText->size() == 4 &&
        std::all_of(yearText->begin(), yearText->end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const int year = fourDigits ? yearText->toInt() : 0;
    if (year < HolidayTable::firstYear || year > HolidayTable::lastYear)
        return refuse(kBadRequest, Refusal::malformed, QJsonObject{{u"field"_s, u"year"_s}});
    if (!config_.holidays)
        return refuse(kServerError, Refusal::unavailable);
    return success(config_.holidays->year(year));
}

ApiReply AlarmApi::versionCheck(const ApiRequest& request) const {
    const QString platform = request.query.queryItemValue(u"platform"_s, QUrl::FullyDecoded);
    const QJsonValue info = platform.isEmpty() ? QJsonValue() : config_.updates.value(platform);
    return success(info.isObject() ? info.toObject() : QJsonObject{});
}

} // namespace brimbell
