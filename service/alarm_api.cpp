// SPDX-License-Identifier: MIT
#include "service/alarm_api.h"

#include "service/credentials.h"
#include "service/json_body.h"
#include "service/mailer.h"
#include "service/service_config.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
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

ApiReply refuse(int retcode, const QString& msg) {
    ApiReply r;
    r.retcode = retcode;
    r.msg = msg;
    return r;
}

ApiReply success(const QJsonValue& data, const QString& msg = u"success"_s) {
    ApiReply r;
    r.msg = msg;
    r.data = data;
    return r;
}

ApiReply notFound() {
    return refuse(kNotFound, u"记录不存在"_s);
}

// A field reader that remembers the first problem, so every endpoint
// answers one clear sentence about what is wrong.
class Fields {
public:
    explicit Fields(const QJsonObject& o) : o_(o) {}

    bool has(QLatin1String key) const { return o_.contains(key); }
    QString error() const { return error_; }
    bool ok() const { return error_.isEmpty(); }

    QString text(QLatin1String key, bool required) {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined()) {
            if (required)
                fail(u"缺少字段 %1"_s.arg(key));
            return {};
        }
        if (!v.isString()) {
            fail(u"字段 %1 必须是文本"_s.arg(key));
            return {};
        }
        return v.toString();
    }

    // An integer as JSON number; texts of digits are a wrong type.
    std::optional<qint64> integer(QLatin1String key, bool required, qint64 minimum, qint64 maximum) {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined()) {
            if (required)
                fail(u"缺少字段 %1"_s.arg(key));
            return std::nullopt;
        }
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || d < double(minimum) || d > double(maximum)) {
            fail(u"字段 %1 必须是 %2 到 %3 之间的整数"_s.arg(key).arg(minimum).arg(maximum));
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
        fail(u"字段 %1 只能是 0 或 1"_s.arg(key));
        return std::nullopt;
    }

    void fail(const QString& message) {
        if (error_.isEmpty())
            error_ = message;
    }

private:
    const QJsonObject& o_;
    QString error_;
};

QString checkCategory(const QString& category) {
    if (category.isEmpty())
        return u"字段 category 不能为空"_s;
    if (category.toUcs4().size() > AlarmApi::maxCategoryChars)
        return u"字段 category 过长（最多 %1 个字符）"_s.arg(AlarmApi::maxCategoryChars);
    for (const QChar c : category) {
        if (c.category() == QChar::Other_Control)
            return u"字段 category 含有控制字符"_s;
    }
    return {};
}

QString checkContent(const QString& content) {
    if (content.toUtf8().size() > AlarmApi::maxContentBytes)
        return u"字段 content 过长（最多 64 KiB）"_s;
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

QJsonObject recordJson(const AlarmRecord& r) {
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

QString normalizeAccount(const QString& text, QString* error) {
    static const QRegularExpression shape(
        u"^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+$"_s);
    if (text.isEmpty() || text.size() > AlarmApi::maxAddressChars || text.indexOf(u'@') > 64 ||
        !shape.match(text).hasMatch()) {
        *error = u"请输入正确的E-Mail"_s;
        return {};
    }
    // One mailbox, one account, whatever the capitals.
    return text.toLower();
}

} // namespace

namespace {

void appendJsonString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    const char* run = utf8.constData();
    const char* end = run + utf8.size();
    for (const char* p = run; p != end; ++p) {
        const auto u = static_cast<unsigned char>(*p);
        if (u >= 0x20 && *p != '"' && *p != '\\')
            continue;
        out.append(run, p - run);
        if (u < 0x20) {
            const char escaped[] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 15]};
            out.append(escaped, 6);
        } else {
            const char escaped[] = {'\\', *p};
            out.append(escaped, 2);
        }
        run = p + 1;
    }
    out.append(run, end - run);
    out.append('"');
}

// Query answers are the bulk of the traffic; writing them directly skips
// building a QJsonObject per row.
void appendRecordJson(QByteArray& out, const AlarmRecord& r) {
    out.append("{\"category\":");
    appendJsonString(out, r.category);
    out.append(",\"content\":");
    appendJsonString(out, r.content);
    out.append(",\"created_time\":");
    out.append(QByteArray::number(r.createdTime));
    out.append(",\"display_order\":");
    out.append(QByteArray::number(r.displayOrder));
    out.append(",\"id\":\"");
    out.append(QByteArray::number(r.id));
    out.append("\",\"on_state\":");
    out.append(QByteArray::number(r.onState));
    out.append('}');
}

} // namespace

QByteArray ApiReply::body() const {
    if (!rawData.isNull()) {
        QByteArray out = "{\"data\":" + rawData + ",\"msg\":";
        appendJsonString(out, msg);
        out += ",\"retcode\":" + QByteArray::number(retcode) + '}';
        return out;
    }
    QJsonObject o{{u"retcode"_s, retcode}, {u"msg"_s, msg}, {u"data"_s, data}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

AlarmApi::AlarmApi(const ServiceConfig& config, Storage& storage, Mailer& mailer, Background background)
    : config_(config), storage_(storage), mailer_(mailer), background_(std::move(background)) {
    sendLimits_.perMinute = config.sendsPerMinute;
    sendLimits_.perHour = config.sendsPerHour;
    sendLimits_.perClientHour = config.sendsPerClientHour;
    accountLimits_.maxRecords = config.maxRecords;
}

ApiReply AlarmApi::handle(const ApiRequest& request) {
    enum class Route { SendCode, Login, Query, Add, Update, Delete, UpdateBatch, AdQuery, Health };
    static const QHash<QString, Route> routes{
        {u"/api/alarm/auth/sendCode"_s, Route::SendCode},
        {u"/api/alarm/user/loginWithCode"_s, Route::Login},
        {u"/api/alarm/query"_s, Route::Query},
        {u"/api/alarm/add"_s, Route::Add},
        {u"/api/alarm/update"_s, Route::Update},
        {u"/api/alarm/delete"_s, Route::Delete},
        {u"/api/alarm/updateBatch"_s, Route::UpdateBatch},
        {u"/api/alarm/ad/query"_s, Route::AdQuery},
        {u"/healthz"_s, Route::Health},
    };
    const auto it = routes.constFind(request.path);
    if (it == routes.constEnd()) {
        ApiReply r = refuse(kNotFound, u"接口不存在"_s);
        r.httpStatus = 404;
        return r;
    }
    const Route route = it.value();
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    auto wrongMethod = [](const char* allow) {
        ApiReply r = refuse(405, u"不支持的请求方法"_s);
        r.httpStatus = 405;
        r.allow = allow;
        return r;
    };
    if (route == Route::Health)
        return get ? success(QJsonObject{}, u"ok"_s) : wrongMethod("GET");
    if (route == Route::Update && get)
        return versionCheck(request);
    if (!post)
        return wrongMethod(route == Route::Update ? "GET, POST" : "POST");
    if (request.body.size() > maxBodyBytes) {
        ApiReply r = refuse(kTooLarge, u"请求内容过大（最多 1 MiB）"_s);
        r.httpStatus = 413;
        return r;
    }

    QJsonValue body = QJsonObject{};
    if (!request.body.trimmed().isEmpty()) {
        if (QString e = JsonBody::parse(request.body, &body); !e.isEmpty())
            return refuse(kBadRequest, e);
    }
    if (route == Route::UpdateBatch) {
        if (!body.isArray())
            return refuse(kBadRequest, u"请求内容必须是 JSON 数组"_s);
    } else if (!body.isObject()) {
        return refuse(kBadRequest, u"请求内容必须是 JSON 对象"_s);
    }

    switch (route) {
    case Route::SendCode:
        return sendCode(request, body);
    case Route::Login:
        return loginWithCode(request, body);
    case Route::AdQuery:
        return adQuery();
    default:
        break;
    }

    if (!plausibleToken(request.token))
        return refuse(kUnauthorized, u"登录失效"_s);
    qint64 account = 0;
    const qint64 touch = qMax<qint64>(1, config_.tokenLifetimeMs / 720);
    switch (storage_.session(Credentials::tokenHash(request.token), request.now, config_.tokenLifetimeMs,
                             touch, &account)) {
    case StorageStatus::Ok:
        break;
    case StorageStatus::NotFound:
        return refuse(kUnauthorized, u"登录失效"_s);
    default:
        return storageFailure("session");
    }

    switch (route) {
    case Route::Query:
        return query(account, body);
    case Route::Add:
        return add(request, account, body);
    case Route::Update:
        return update(account, body);
    case Route::Delete:
        return remove(account, body);
    case Route::UpdateBatch:
        return updateBatch(account, body);
    default:
        return refuse(kNotFound, u"接口不存在"_s);
    }
}

ApiReply AlarmApi::storageFailure(const char* what) {
    qWarning().noquote() << u"[storage] %1 failed: %2"_s.arg(QLatin1String(what), storage_.lastError());
    return refuse(kServerError, u"服务暂时不可用，请稍后再试"_s);
}

ApiReply AlarmApi::sendCode(const ApiRequest& request, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString raw = f.text("account"_L1, true);
    if (!f.ok())
        return refuse(kBadRequest, f.error());
    QString error;
    const QString account = normalizeAccount(raw, &error);
    if (account.isEmpty())
        return refuse(kBadRequest, error);

    const QString code = Credentials::newCode();
    const QByteArray salt = Credentials::newSalt();
    qint64 retryAfter = 0;
    switch (storage_.storeCode(account, request.client, request.now, sendLimits_, salt,
                               Credentials::codeHash(salt, account, code),
                               request.now + config_.codeLifetimeMs, &retryAfter)) {
    case StorageStatus::Ok:
        break;
    case StorageStatus::RateLimited: {
        const qint64 seconds = (retryAfter + 999) / 1000;
        ApiReply r = refuse(kTooMany, u"发送过于频繁，请 %1 秒后再试"_s.arg(seconds));
        r.data = QJsonObject{{u"retryAfter"_s, double(seconds)}};
        return r;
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
        return refuse(kServerError, u"验证码发送失败，请稍后再试"_s);
    }
    return success(QJsonValue::Null, u"发送成功"_s);
}

ApiReply AlarmApi::loginWithCode(const ApiRequest& request, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString raw = f.text("account"_L1, true);
    const QString code = f.text("code"_L1, true);
    if (!f.ok())
        return refuse(kBadRequest, f.error());
    QString error;
    const QString account = normalizeAccount(raw, &error);
    if (account.isEmpty())
        return refuse(kBadRequest, error);
    if (code.isEmpty() || code.size() > 32)
        return refuse(kBadRequest, u"验证码不正确"_s);

    const QByteArray token = Credentials::newToken();
    int triesLeft = 0;
    switch (storage_.login(account, code, request.now, maxCodeTries, Credentials::tokenHash(token),
                           config_.tokenLifetimeMs, &triesLeft)) {
    case StorageStatus::Ok: {
        qInfo().noquote() << u"[auth] signed in"_s;
        ApiReply r = success(QJsonObject{{u"account"_s, account}}, u"登录成功"_s);
        r.token = token;
        return r;
    }
    case StorageStatus::WrongCode: {
        ApiReply r = refuse(kBadRequest, u"验证码不正确"_s);
        r.data = QJsonObject{{u"triesLeft"_s, triesLeft}};
        return r;
    }
    case StorageStatus::NotFound:
        return refuse(kBadRequest, u"验证码已失效，请重新获取"_s);
    default:
        return storageFailure("login");
    }
}

ApiReply AlarmApi::query(qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    RecordQuery q;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        if (key == u"size" || key == u"page" || key == u"order")
            continue;
        if (key == u"__EQS_category") {
            const QString category = f.text("__EQS_category"_L1, true);
            if (f.ok()) {
                if (QString e = checkCategory(category); !e.isEmpty())
                    f.fail(e);
                q.category = category;
            }
        } else if (key == u"__EQS_on_state") {
            q.onState = f.onState("__EQS_on_state"_L1);
        } else if (key.startsWith(u"__EQS_")) {
            return refuse(kBadRequest, u"不支持的筛选字段：%1"_s.arg(key.left(64)));
        } else {
            return refuse(kBadRequest, u"不支持的查询参数：%1"_s.arg(key.left(64)));
        }
    }
    const std::optional<qint64> size = f.integer("size"_L1, true, 1, 9999);
    const std::optional<qint64> page = f.integer("page"_L1, true, 1, 100000000);
    if (!f.ok())
        return refuse(kBadRequest, f.error());

    const QJsonValue order = o.value(u"order"_s);
    if (order.isUndefined() || (order.isObject() && order.toObject().isEmpty())) {
        q.order = {{RecordField::DisplayOrder, true}, {RecordField::CreatedTime, true}};
    } else {
        if (!order.isObject())
            return refuse(kBadRequest, u"字段 order 必须是对象"_s);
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
            if (!known)
                return refuse(kBadRequest, u"不支持的排序字段：%1"_s.arg(it.key().left(64)));
            const QString dir = it.value().toString();
            if (!it.value().isString() || (dir != u"asc" && dir != u"desc"))
                return refuse(kBadRequest, u"排序方向只能是 asc 或 desc"_s);
        }
        for (const auto& [name, field] : fields) {
            if (orderObject.contains(name))
                q.order.append({field, orderObject.value(name).toString() == u"desc"});
        }
    }
    q.limit = int(*size);
    q.offset = (*page - 1) * *size;

    RecordPage result;
    if (storage_.query(account, q, &result) != StorageStatus::Ok)
        return storageFailure("query");
    QByteArray data = "{\"page\":" + QByteArray::number(*page) + ",\"rows\":[";
    for (qsizetype i = 0; i < result.rows.size(); ++i) {
        if (i > 0)
            data.append(',');
        appendRecordJson(data, result.rows.at(i));
    }
    data +=
        "],\"size\":" + QByteArray::number(*size) + ",\"total\":" + QByteArray::number(result.total) + '}';
    ApiReply reply = success(QJsonValue::Null);
    reply.rawData = data;
    return reply;
}

ApiReply AlarmApi::add(const ApiRequest& request, qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString category = f.text("category"_L1, true);
    const QString content = f.text("content"_L1, true);
    // A record added without on_state starts switched off.
    const int onState = f.onState("on_state"_L1).value_or(0);
    if (!f.ok())
        return refuse(kBadRequest, f.error());
    if (QString e = checkCategory(category); !e.isEmpty())
        return refuse(kBadRequest, e);
    if (QString e = checkContent(content); !e.isEmpty())
        return refuse(kTooLarge, e);

    AlarmRecord added;
    switch (storage_.add(account, category, content, onState, request.now, accountLimits_, &added)) {
    case StorageStatus::Ok:
        return success(recordJson(added));
    case StorageStatus::RecordLimit:
        return refuse(kFull, u"记录已达上限（每个账号最多 %1 条）"_s.arg(accountLimits_.maxRecords));
    case StorageStatus::ContentLimit:
        return refuse(kFull, u"记录内容总量已达上限"_s);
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
    if (!f.ok())
        return refuse(kBadRequest, f.error());
    if (change.category) {
        if (QString e = checkCategory(*change.category); !e.isEmpty())
            return refuse(kBadRequest, e);
    }
    if (change.content) {
        if (QString e = checkContent(*change.content); !e.isEmpty())
            return refuse(kTooLarge, e);
    }
    const std::optional<qint64> id = parseId(idText);
    if (!id)
        return notFound();
    change.id = *id;
    AlarmRecord updated;
    switch (storage_.update(account, change, accountLimits_, &updated)) {
    case StorageStatus::Ok:
        return success(recordJson(updated));
    case StorageStatus::NotFound:
        return notFound();
    case StorageStatus::ContentLimit:
        return refuse(kFull, u"记录内容总量已达上限"_s);
    default:
        return storageFailure("update");
    }
}

ApiReply AlarmApi::remove(qint64 account, const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    Fields f(o);
    const QString idText = f.text("id"_L1, true);
    if (!f.ok())
        return refuse(kBadRequest, f.error());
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
        return refuse(kTooLarge, u"一次最多调整 %1 条记录"_s.arg(accountLimits_.maxRecords));
    QList<std::pair<qint64, qint64>> orders;
    orders.reserve(items.size());
    bool missing = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            return refuse(kBadRequest, u"第 %1 项必须是对象"_s.arg(i + 1));
        const QJsonObject o = items.at(i).toObject();
        Fields f(o);
        const QString idText = f.text("id"_L1, true);
        // Orders stay within what a JSON number holds exactly.
        const std::optional<qint64> order = f.integer("display_order"_L1, true, -(1LL << 53), 1LL << 53);
        if (!f.ok())
            return refuse(kBadRequest, u"第 %1 项：%2"_s.arg(i + 1).arg(f.error()));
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

ApiReply AlarmApi::versionCheck(const ApiRequest& request) const {
    const QString platform = request.query.queryItemValue(u"platform"_s, QUrl::FullyDecoded);
    const QJsonValue info = platform.isEmpty() ? QJsonValue() : config_.updates.value(platform);
    return success(info.isObject() ? info.toObject() : QJsonObject{});
}

} // namespace brimbell
