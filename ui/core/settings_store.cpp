// SPDX-License-Identifier: MIT
#include "ui/core/settings_store.h"

#include "ui/core/host_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimer>
#include <cmath>
#include <limits>

namespace brimbell {

namespace {

// Keeps six settings in one JSON object, seeded with defaults and from then on changed only
// through set(), which checks key and type before storing. A stored change goes out at once
// through valueChanged, then through a zero-delay timer that emits changed() and, once loading has
// ended, sends the whole text to the host. readConfig() feeds the host's answer through the same
// set(), so loaded values meet the same checks and signals as any other change. The key list
// drives validation, loading and the order of both text forms.
const QString delayMindMinKey = QStringLiteral("delayMindMin");
const QString langKey = QStringLiteral("lang");
const QString runWithSystemKey = QStringLiteral("runWithSystem");
const QString miniWithRunKey = QStringLiteral("miniWithRun");
const QString turnonAfterEditKey = QStringLiteral("turnonAfterEdit");
const QString showSidebarKey = QStringLiteral("showSidebar");

bool isInt32(const QJsonValue& value) {
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && d == std::floor(d) && d >= double(std::numeric_limits<qint32>::min()) &&
           d <= double(std::numeric_limits<qint32>::max());
}

// The host's settings file holds only these types; anything else would make
// every later save of every setting fail, so it never enters the store.
bool fitsKey(const QString& key, const QJsonValue& value) {
    if (key == delayMindMinKey)
        return isInt32(value);
    if (key == langKey)
        return value.isString();
    // Reached by the four boolean keys. It relies on set() having turned away unknown keys first,
    // since an unknown key with a boolean would pass here.
    return value.isBool();
}

// A QJsonDocument takes only an array or object at its top level, so a single value is wrapped in
// an array and the brackets are cut off again: ["zh-CN"] gives "zh-CN" with its quotes and escapes
// intact.
QString jsonText(const QJsonValue& value) {
    if (value.isDouble() && isInt32(value))
        return QString::number(qint64(value.toDouble()));
    // Strings, booleans and anything else in their JSON spelling.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Built key by key because QJsonObject sorts its keys by name, which would lose the order of
// keys().
QString compactText(const QJsonObject& values) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const QString& key : SettingsStore::keys()) {
        if (!first)
            out += u',';
        first = false;
        out += jsonText(key) + u':' + jsonText(values.value(key));
    }
    return out + u'}';
}

} // namespace

SettingsStore::SettingsStore(HostClient& host, QObject* parent) : QObject(parent), host_(host) {
    // Inserted directly rather than through set(), so constructing the store emits nothing and
    // schedules no save.
    values_.insert(delayMindMinKey, 5);
    values_.insert(langKey, QStringLiteral("zh-CN"));
    values_.insert(runWithSystemKey, true);
    values_.insert(miniWithRunKey, false);
    values_.insert(turnonAfterEditKey, true);
    values_.insert(showSidebarKey, true);
}

const QStringList& SettingsStore::keys() {
    static const QStringList list{delayMindMinKey,    langKey,       runWithSystemKey, miniWithRunKey,
                                  turnonAfterEditKey, showSidebarKey};
    return list;
}

QJsonValue SettingsStore::get(const QString& key) const {
    return values_.value(key);
}

// True means the store now holds the value, even when it held it before; false leaves everything
// as it was.
bool SettingsStore::set(const QString& key, const QJsonValue& value) {
    if (!keys().contains(key)) {
        qWarning().noquote() << "[setting] unknown key ignored:" << key;
        return false;
    }
    if (!fitsKey(key, value)) {
        qWarning().noquote() << "[setting] value of the wrong type ignored for" << key << ":"
                             << jsonText(value);
        return false;
    }
    // Integers are kept as integers, so 5.0 and 5 are one value.
    const QJsonValue stored = key == delayMindMinKey ? QJsonValue(qint64(value.toDouble())) : value;
    // An equal value ends here with no signal and no save.
    if (values_.value(key) == stored)
        return true;
    // Stored before the signal, so a slot that reads the store sees the new value.
    values_.insert(key, stored);
    Q_EMIT valueChanged(key, stored);
    scheduleNotify();
    return true;
}

int SettingsStore::delayMindMin() const {
    return values_.value(delayMindMinKey).toInt();
}

QString SettingsStore::lang() const {
    return values_.value(langKey).toString();
}

bool SettingsStore::runWithSystem() const {
    return values_.value(runWithSystemKey).toBool();
}

bool SettingsStore::miniWithRun() const {
    return values_.value(miniWithRunKey).toBool();
}

bool SettingsStore::turnonAfterEdit() const {
    return values_.value(turnonAfterEditKey).toBool();
}

bool SettingsStore::showSidebar() const {
    return values_.value(showSidebarKey).toBool();
}

QJsonObject SettingsStore::toJson() const {
    return values_;
}

QString SettingsStore::toIndentedText() const {
    QString out = QStringLiteral("{\n");
    const QStringList& order = keys();
    for (qsizetype i = 0; i < order.size(); ++i) {
        out += u'\t' + jsonText(order.at(i)) + QStringLiteral(": ") + jsonText(values_.value(order.at(i)));
        // The last key gets no comma, which JSON would reject.
        out += i + 1 < order.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    return out + u'}';
}

void SettingsStore::readConfig() {
    if (readStarted_)
        return; // once per UI layer
    // Set before the request goes out and never reset, so a call during a running read is ignored
    // too, and a failed read is not repeated.
    readStarted_ = true;
    qInfo().noquote() << "[setting] readConfig start";

    // Shared by success and failure: after a failed read the current values stay and later changes
    // are still saved.
    const auto finish = [this]() {
        isLoaded_ = true;
        qInfo().noquote() << "[setting] readConfig done, isLoaded=true";
        Q_EMIT loaded();
    };

    host_.invoke(
        QStringLiteral("read_setting"),
        QJsonObject{{QStringLiteral("name"), QStringLiteral("render-setting")}},
        [this, finish](const HostResult& result) {
            // An answer that is not a string reads as empty text and leaves the values as they
            // are.
            const QString text = result.json.toString();
            qInfo().noquote() << "[setting] readConfig response:" << text;
            if (!text.isEmpty()) {
                QJsonParseError error{};
                const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
                if (error.error != QJsonParseError::NoError || !doc.isObject()) {
                    qInfo().noquote()
                        << "[setting] readConfig error:"
                        << (error.error != QJsonParseError::NoError ? error.errorString()
                                                                    : QStringLiteral("not a JSON object"));
                } else {
                    const QJsonObject parsed = doc.object();
                    qInfo().noquote()
                        << "[setting] readConfig parsed:"
                        << QString::fromUtf8(QJsonDocument(parsed).toJson(QJsonDocument::Compact));
                    // Keys the answer lacks keep their value; unknown keys are not ours.
                    for (const QString& key : keys()) {
                        // Each key is judged alone, so one value of the wrong type is refused
                        // while the others still load.
                        if (parsed.contains(key))
                            set(key, parsed.value(key));
                    }
                }
            }
            // Runs before the timer that set() may have queued, so a loaded value differing from
            // the current one leads to one save back to the host.
            finish();
        },
        [finish](const QString& error) {
            qInfo().noquote() << "[setting] readConfig error:" << error;
            finish();
        });
}

void SettingsStore::saveConfig() {
    const QString text = toIndentedText();
    qInfo().noquote() << "[setting] saveConfig:" << text;
    // The outcome is only logged; after a failure the values stay in memory, and the next save
    // sends all of them again.
    host_.invoke(
        QStringLiteral("write_setting"),
        QJsonObject{{QStringLiteral("name"), QStringLiteral("render-setting")},
                    {QStringLiteral("content"), text}},
        [](const HostResult&) { qInfo().noquote() << "[setting] saveConfig done"; },
        [](const QString& error) { qInfo().noquote() << "[setting] saveConfig error:" << error; });
}

void SettingsStore::scheduleNotify() {
    if (notifyPending_)
        return;
    notifyPending_ = true;
    // One notification per event-loop step, however many keys changed in it.
    QTimer::singleShot(0, this, [this]() {
        // Cleared before changed() is emitted, so a slot that calls set() queues a new round
        // instead of having its change dropped.
        notifyPending_ = false;
        qInfo().noquote() << "[setting] watch triggered, isLoaded:" << (isLoaded_ ? "true" : "false")
                          << "value:" << compactText(values_);
        Q_EMIT changed();
        // Changes made before loading ends are announced but not written, which keeps defaults
        // from replacing the host's text before it has been read.
        if (isLoaded_)
            saveConfig();
    });
}

} // namespace brimbell
