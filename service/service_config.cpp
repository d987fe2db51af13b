// SPDX-License-Identifier: MIT
#include "service/service_config.h"

#include "service/holiday_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <cmath>
#include <limits>

namespace brimbell {

namespace {

// Builds the service's settings in layers and refuses bad ones with an error text before any
// worker starts. load() drives it: the config file comes first, flags override it, the environment
// supplies passwords, and values still unset are derived. Only then is the combined result checked
// and the holiday file read. Values go into the members as they are read, so after an error the
// object may be half filled and the caller has to give up on it, as main() does.
QString parseListen(const QString& text, QString* host, quint16* port) {
    // The last colon splits host from port because an IPv6 address has colons of its own:
    // "[::1]:8787" gives "[::1]" and "8787", and the brackets are then stripped. A colon at
    // position 0 means the host is missing, which is refused too.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return QStringLiteral("--listen wants HOST:PORT, got \"%1\"").arg(text);
    QString h = text.left(colon);
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535)
        return QStringLiteral("--listen has a bad port in \"%1\"").arg(text);
    if (QHostAddress(h).isNull() && h != u"localhost")
        return QStringLiteral("--listen wants an IP address, got \"%1\"").arg(h);
    *host = h == u"localhost" ? QStringLiteral("127.0.0.1") : h;
    *port = quint16(p);
    return {};
}

// An absent key counts as success and leaves `out` alone, so the caller's default stands. An
// explicit null is not absent: it fails the number test and is refused.
bool readInt(const QJsonObject& o, const char* key, qint64 minimum, qint64* out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    const double d = v.toDouble(-1);
    // JSON has a single number type, so a fraction shows itself by changing in the round trip
    // through qint64: 2.5 becomes 2 and is refused, while 600.0 stays 600 and passes.
    if (!v.isDouble() || d < double(minimum) || d != double(qint64(d))) {
        *error = QStringLiteral("config file: \"%1\" must be an integer of at least %2")
                     .arg(QLatin1String(key))
                     .arg(minimum);
        return false;
    }
    *out = qint64(d);
    return true;
}

// Follows the same contract as readInt(): absent keeps the present value, a wrong type fills
// `error`. An empty text is accepted and does overwrite the value.
bool readText(const QJsonObject& o, const char* key, QString* out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isString()) {
        *error = QStringLiteral("config file: \"%1\" must be a text").arg(QLatin1String(key));
        return false;
    }
    *out = v.toString();
    return true;
}

QString checkUpdates(const QJsonObject& updates) {
    for (auto it = updates.begin(); it != updates.end(); ++it) {
        const QJsonObject u = it.value().toObject();
        // A value that is not an object has become an empty one by now, so the lookups are
        // harmless and the first test refuses it. "force" may be left out; the key "lastest" must
        // be spelled just so in the file.
        if (!it.value().isObject() || !u.value(QStringLiteral("url")).isString() ||
            !u.value(QStringLiteral("lastest")).isString() ||
            !(u.value(QStringLiteral("force")).isBool() || u.value(QStringLiteral("force")).isUndefined()))
            return QStringLiteral(
                       "config file: updates.%1 must be {url: text, lastest: text, force: boolean}")
                .arg(it.key());
    }
    return {};
}

// Both bounds are included. A number in quotes is refused, since "40" is a JSON string, and so is
// a fraction such as 40.5.
bool isWholeNumber(const QJsonValue& v, double minimum, double maximum) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && d >= minimum && d <= maximum;
}

} // namespace

QString ServiceConfig::checkAds(const QJsonObject& ads) {
    // The desktop program's limits: a taller strip no window can hold, and
    // it shows at most this many pages.
    constexpr int maxHeight = 1000;
    constexpr int maxPages = 20;
    // No ads at all is a valid setting. Once the object holds anything, height and urls are both
    // required, though the list itself may be empty.
    if (ads.isEmpty())
        return {};
    if (!isWholeNumber(ads.value(QStringLiteral("height")), 0, maxHeight))
        return QStringLiteral("config file: ads.height must be a whole number from 0 to %1").arg(maxHeight);
    const QJsonValue urls = ads.value(QStringLiteral("urls"));
    if (!urls.isArray())
        return QStringLiteral("config file: ads.urls must be a list of page addresses");
    const QJsonArray pages = urls.toArray();
    if (pages.size() > maxPages)
        return QStringLiteral("config file: ads.urls holds %1 pages; at most %2 are shown")
            .arg(pages.size())
            .arg(maxPages);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // An entry that is not a string reads as empty text here and is refused below. Strict mode
        // reports malformed addresses instead of repairing them, and the trimmed form is only what
        // gets checked: the stored entry keeps its spaces.
        const QUrl url(pages.at(i).toString().trimmed(), QUrl::StrictMode);
        if (!pages.at(i).isString() || !url.isValid() ||
            (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
            return QStringLiteral(
                       "config file: ads.urls[%1] must be an http:// or https:// address with a host")
                .arg(i);
    }
    const QJsonValue speed = ads.value(QStringLiteral("playSpeed"));
    if (!speed.isUndefined() && !isWholeNumber(speed, 0, std::numeric_limits<int>::max()))
        return QStringLiteral(
            "config file: ads.playSpeed must be a whole number of milliseconds, at least 0");
    return {};
}

// The file's "listen" goes out through `listen` unparsed because a flag may still replace it; the
// other settings land in the members directly. Keys that are not looked up here are ignored
// without an error, so a misspelled key has no effect.
QString ServiceConfig::readConfigFile(const QString& path, QString* listen) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read config file %1: %2").arg(file.fileName(), file.errorString());
    QJsonParseError jsonError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &jsonError);
    // Text that does not parse leaves a null document, so this one test catches broken JSON as
    // well as a valid array at the top level.
    if (!doc.isObject())
        return QStringLiteral("config file %1 is not a JSON object: %2")
            .arg(file.fileName(), jsonError.errorString());
    const QJsonObject o = doc.object();
    QString error;
    // The locals start from the present members, so an absent key writes the default back. They
    // are 64 bits wide to hold a large number until it is capped below, and the lifetimes are in
    // seconds, as in the file, while the members hold milliseconds.
    qint64 threadsValue = threads, tokenSeconds = tokenLifetimeMs / 1000, codeSeconds = codeLifetimeMs / 1000;
    qint64 perMinute = sendsPerMinute, perHour = sendsPerHour, perClient = sendsPerClientHour;
    qint64 records = maxRecords, connections = connectionsPerClient;
    // The chain stops at the first key that fails, and `error` then describes that key. "threads"
    // alone may be 0, which applyEnvironment() later replaces with a count taken from the
    // processor.
    if (!readText(o, "listen", listen, &error) || !readText(o, "database", &database, &error) ||
        !readText(o, "database_password", &databasePassword, &error) ||
        !readText(o, "data_dir", &dataDir, &error) || !readText(o, "mail", &mail, &error) ||
        !readText(o, "mail_from", &mailFrom, &error) || !readText(o, "smtp_user", &smtpUser, &error) ||
        !readText(o, "smtp_password", &smtpPassword, &error) ||
        !readText(o, "holidays_file", &holidaysFile, &error) ||
        !readInt(o, "threads", 0, &threadsValue, &error) ||
        !readInt(o, "token_lifetime_seconds", 1, &tokenSeconds, &error) ||
        !readInt(o, "code_lifetime_seconds", 1, &codeSeconds, &error) ||
        !readInt(o, "codes_per_minute", 1, &perMinute, &error) ||
        !readInt(o, "codes_per_hour", 1, &perHour, &error) ||
        !readInt(o, "codes_per_client_hour", 1, &perClient, &error) ||
        !readInt(o, "records_per_account", 1, &records, &error) ||
        !readInt(o, "connections_per_client", 1, &connections, &error))
        return error;
    // The cap comes before the narrowing to int, so 5000000000 codes per minute becomes 1000000
    // instead of wrapping to some other number. Too large a value is lowered silently here,
    // whereas --threads refuses anything above 256.
    threads = int(qMin<qint64>(threadsValue, 256));
    tokenLifetimeMs = tokenSeconds * 1000;
    codeLifetimeMs = codeSeconds * 1000;
    sendsPerMinute = int(qMin<qint64>(perMinute, 1000000));
    sendsPerHour = int(qMin<qint64>(perHour, 1000000));
    sendsPerClientHour = int(qMin<qint64>(perClient, 1000000));
    maxRecords = qMin<qint64>(records, 10000000);
    connectionsPerClient = int(qMin<qint64>(connections, 1000000));
    const QJsonValue tls = o.value(QStringLiteral("smtp_require_tls"));
    if (!tls.isUndefined()) {
        if (!tls.isBool())
            return QStringLiteral("config file: \"smtp_require_tls\" must be true or false");
        smtpRequireTls = tls.toBool();
    }
    const QJsonValue proxies = o.value(QStringLiteral("trusted_proxies"));
    if (!proxies.isUndefined()) {
        if (!proxies.isArray())
            return QStringLiteral("config file: \"trusted_proxies\" must be a list of IP addresses");
        for (const QJsonValue& v : proxies.toArray()) {
            const QHostAddress address(v.toString());
            // A value that is not a string gives an empty text and so a null address; either way
            // the whole file is refused, not just the entry.
            if (!v.isString() || address.isNull())
                return QStringLiteral("config file: \"trusted_proxies\" must be a list of IP addresses");
            trustedProxies.append(address);
        }
    }
    // contains() separates a missing key from a wrong one: missing becomes an empty object below
    // and passes both checks, while null or a list is an error.
    if (o.contains(QStringLiteral("ads")) && !o.value(QStringLiteral("ads")).isObject())
        return QStringLiteral("config file: \"ads\" must be an object");
    if (o.contains(QStringLiteral("updates")) && !o.value(QStringLiteral("updates")).isObject())
        return QStringLiteral("config file: \"updates\" must be an object");
    ads = o.value(QStringLiteral("ads")).toObject();
    updates = o.value(QStringLiteral("updates")).toObject();
    if (QString e = checkAds(ads); !e.isEmpty())
        return e;
    return checkUpdates(updates);
}

// Has to run after the flags: the thread count depends on the final choice of database, and the
// data folder is filled in only if neither file nor flag named one. An empty variable counts as
// unset, so it cannot blank a password from the file.
QString ServiceConfig::applyEnvironment() {
    // Secrets: the environment wins over the config file.
    if (const QByteArray p = qgetenv("BRIMBELL_SMTP_PASSWORD"); !p.isEmpty())
        smtpPassword = QString::fromUtf8(p);
    if (const QByteArray p = qgetenv("BRIMBELL_DATABASE_PASSWORD"); !p.isEmpty())
        databasePassword = QString::fromUtf8(p);
    if (dataDir.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/brimbell-service");
    // With SQLite, 1 processor gives 2 workers, 12 give 12 and 32 give 16; with PostgreSQL the
    // same machines get 2, 8 and 8.
    if (threads == 0)
        threads = database.isEmpty() ? qBound(2, QThread::idealThreadCount(), 16)
                                     : qBound(2, QThread::idealThreadCount(), 8);
    return {};
}

// Looks at the settings only once all sources are merged, so a rule holds no matter whether a
// value came from the file or a flag.
QString ServiceConfig::checkAll() {
    if (!database.isEmpty()) {
        const QUrl url(database);
        // The path includes its leading slash, so "/" has size 1 and names no database, while "/a"
        // is the shortest that passes.
        if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres") ||
            url.host().isEmpty() || url.path().size() < 2)
            return QStringLiteral("--database wants postgresql://user@host:port/database");
        if (!url.password().isEmpty())
            return QStringLiteral("--database must not carry a password; set BRIMBELL_DATABASE_PASSWORD or "
                                  "database_password in the config file");
    }
    if (mail.isEmpty())
        return QStringLiteral(
            "no mail delivery configured: pass --mail console, --mail outbox:DIR or --mail smtp://host");
    // Requests may set the time under this flag, so it is tied to the final listen address,
    // including one that came from the config file.
    if (testClock && !QHostAddress(listenHost).isLoopback())
        return QStringLiteral("--test-clock is for tests and only allowed on a loopback address");
    return {};
}

// Returns an error text, empty on success. A filled `helpText` means there is only something to
// print: the settings are then neither loaded nor checked, and `holidays` has not been set by this
// call.
QString ServiceConfig::load(const QStringList& arguments, QString* helpText) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Brimbell Alarm service"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption configOption(QStringLiteral("config"), QStringLiteral("JSON config file."),
                                          QStringLiteral("file"));
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Address to listen on (default 127.0.0.1:8787; port 0 picks a free one)."),
        QStringLiteral("host:port"));
    const QCommandLineOption databaseOption(
        QStringLiteral("database"),
        QStringLiteral("postgresql://user@host:port/db; SQLite in --data-dir when absent."),
        QStringLiteral("url"));
    const QCommandLineOption dataDirOption(
        QStringLiteral("data-dir"), QStringLiteral("Folder of the SQLite database."), QStringLiteral("dir"));
    const QCommandLineOption mailOption(
        QStringLiteral("mail"),
        QStringLiteral("console | outbox:DIR | smtp://[user@]host[:port] | smtps://[user@]host[:port]"),
        QStringLiteral("how"));
    const QCommandLineOption mailFromOption(QStringLiteral("mail-from"),
                                            QStringLiteral("Sender address of the code mails."),
                                            QStringLiteral("address"));
    const QCommandLineOption threadsOption(
        QStringLiteral("threads"), QStringLiteral("Worker threads (default: from the processor count)."),
        QStringLiteral("n"));
    const QCommandLineOption tokenLifetimeOption(
        QStringLiteral("token-lifetime"),
        QStringLiteral("Seconds a token stays valid after its last use (default 30 days)."),
        QStringLiteral("seconds"));
    const QCommandLineOption codeLifetimeOption(
        QStringLiteral("code-lifetime"), QStringLiteral("Seconds a login code stays valid (default 600)."),
        QStringLiteral("seconds"));
    const QCommandLineOption testClockOption(
        QStringLiteral("test-clock"),
        QStringLiteral(
            "Tests only: take the current time from the x-test-clock request header (loopback only)."));
    parser.addOptions({configOption, listenOption, databaseOption, dataDirOption, mailOption, mailFromOption,
                       threadsOption, tokenLifetimeOption, codeLifetimeOption, testClockOption});
    // parse() only reports, where process() would print and exit by itself; the caller keeps
    // control of output and exit code. Help and version are answered before the config file is
    // opened, so they work even when that file is broken.
    if (!parser.parse(arguments))
        return parser.errorText();
    if (parser.isSet(helpOption)) {
        *helpText = parser.helpText();
        return {};
    }
    if (parser.isSet(versionOption)) {
        *helpText = QStringLiteral("brimbell-service " BRIMBELL_VERSION "\n");
        return {};
    }
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst());

    // The config file gives the defaults that flags then override.
    QString listen;
    if (parser.isSet(configOption)) {
        if (QString e = readConfigFile(parser.value(configOption), &listen); !e.isEmpty())
            return e;
    }

    // The flag replaces the file's text before parsing, so a bad "listen" in the file does no harm
    // when the flag is given. With neither, the members keep their defaults.
    if (parser.isSet(listenOption))
        listen = parser.value(listenOption);
    if (!listen.isEmpty()) {
        if (QString e = parseListen(listen, &listenHost, &listenPort); !e.isEmpty())
            return e;
    }
    if (parser.isSet(databaseOption))
        database = parser.value(databaseOption);
    if (parser.isSet(dataDirOption))
        dataDir = parser.value(dataDirOption);
    if (parser.isSet(mailOption))
        mail = parser.value(mailOption);
    if (parser.isSet(mailFromOption))
        mailFrom = parser.value(mailFromOption);
    if (parser.isSet(threadsOption)) {
        bool ok = false;
        threads = parser.value(threadsOption).toInt(&ok);
        // 0 is refused here although the file may use it for "automatic"; leaving the flag out has
        // that effect if the file sets no count and the default is 0.
        if (!ok || threads < 1 || threads > 256)
            return QStringLiteral("--threads wants a number from 1 to 256");
    }
    // Each pair ties a flag to the member it sets, so both share one check and one conversion:
    // --code-lifetime 600 stores 600000 milliseconds.
    for (const auto& [option, target] : {std::pair{&tokenLifetimeOption, &tokenLifetimeMs},
                                         std::pair{&codeLifetimeOption, &codeLifetimeMs}}) {
        if (parser.isSet(*option)) {
            bool ok = false;
            const qint64 seconds = parser.value(*option).toLongLong(&ok);
            if (!ok || seconds < 1)
                return QStringLiteral("--%1 wants a number of seconds of at least 1")
                    .arg(option->names().constFirst());
            *target = seconds * 1000;
        }
    }
    // The config file has no key for this, so the test clock can be turned on only from the
    // command line.
    testClock = parser.isSet(testClockOption);

    if (QString e = applyEnvironment(); !e.isEmpty())
        return e;
    if (QString e = checkAll(); !e.isEmpty())
        return e;
    return loadHolidays();
}

QString ServiceConfig::loadHolidays() {
    // The default is found from the program's own folder, not the working directory: a program in
    // /usr/bin reads /usr/share/brimbell/holidays/cn.json. This needs the QCoreApplication to
    // exist already.
    if (holidaysFile.isEmpty())
        holidaysFile = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                       QStringLiteral("/../share/brimbell/holidays/cn.json"));
    holidays = std::make_shared<HolidayFile>();
    return holidays->load(holidaysFile);
}

} // namespace brimbell
