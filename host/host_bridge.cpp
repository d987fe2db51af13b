// SPDX-License-Identifier: MIT
#include "host/host_bridge.h"

#include <QMetaObject>
#include <QThread>
#include <cmath>
#include <limits>
#include <memory>

namespace brimbell {

// Runs named commands and broadcasts events through the event loop of the thread the bridge lives
// in. A call is queued, looked up in the command table and decoded against the registered
// descriptors; its handler then gets a one-shot reply that brings the answer back to the bridge's
// thread. Lookup and decoding errors use the same reply, so callers receive failures the way they
// receive results. The command table and listener list have no lock, so registering and listening
// belong on the bridge's thread.
HostResult HostResult::ok(const QJsonValue& value) {
    HostResult r;
    r.kind = Kind::Json;
    r.json = value;
    return r;
}

HostResult HostResult::raw(const QByteArray& bytes) {
    HostResult r;
    r.kind = Kind::Bytes;
    r.bytes = bytes;
    r.json = QJsonValue::Null;
    return r;
}

HostResult HostResult::fail(const QString& error) {
    HostResult r;
    r.kind = Kind::Error;
    r.error = error;
    r.json = QJsonValue::Null;
    return r;
}

namespace {

// The words complete the "must be ..." text for a mistyped argument.
QString typeName(ArgType type) {
    switch (type) {
    case ArgType::Text:
        return QStringLiteral("a text");
    case ArgType::Int32:
        return QStringLiteral("a signed 32-bit integer");
    case ArgType::Bool:
        return QStringLiteral("a boolean");
    case ArgType::ByteList:
        return QStringLiteral("a list of byte values 0 to 255");
    }
    return QString();
}

// A JSON number is accepted as an integer only when it has no fraction and
// fits the signed 32-bit range.
bool toInt32(const QJsonValue& v, qint32* out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Truncation leaves whole numbers unchanged, so 3.0 is accepted as 3 and 3.5 is refused.
    // Infinity equals its own truncation and needs the separate test.
    if (!std::isfinite(d) || std::trunc(d) != d)
        return false;
    // The range is checked on the double because converting an out-of-range double to an integer
    // is undefined behavior. Both limits are exact as doubles: 2147483647 passes, 2147483648 does
    // not.
    if (d < double(std::numeric_limits<qint32>::min()) || d > double(std::numeric_limits<qint32>::max()))
        return false;
    *out = qint32(d);
    return true;
}

// Decodes one argument; on failure returns the error text.
QString decodeArg(const QString& command, const ArgumentDescriptor& param, const QJsonObject& args,
                  QVariant* out) {
    // An absent key is reported as missing, while a key that holds null is reported as mistyped.
    const auto it = args.constFind(param.name);
    if (it == args.constEnd())
        return QStringLiteral("command %1: missing argument \"%2\"").arg(command, param.name);
    const QJsonValue v = it.value();
    const auto mistyped = [&] {
        return QStringLiteral("command %1: argument \"%2\" must be %3")
            .arg(command, param.name, typeName(param.type));
    };
    switch (param.type) {
    case ArgType::Text:
        if (!v.isString())
            return mistyped();
        *out = v.toString();
        return QString();
    case ArgType::Int32: {
        qint32 n = 0;
        if (!toInt32(v, &n))
            return mistyped();
        *out = n;
        return QString();
    }
    case ArgType::Bool:
        if (!v.isBool())
            return mistyped();
        *out = v.toBool();
        return QString();
    case ArgType::ByteList: {
        if (!v.isArray())
            return mistyped();
        const QJsonArray list = v.toArray();
        QByteArray bytes;
        bytes.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            qint32 n = 0;
            // One bad item fails the whole argument and is named by its zero-based index: [0, 255,
            // 256] fails at item 2.
            if (!toInt32(list.at(i), &n) || n < 0 || n > 255)
                return QStringLiteral("command %1: argument \"%2\" item %3 is not a byte value 0 to 255")
                    .arg(command, param.name)
                    .arg(i);
            bytes.append(char(quint8(n)));
        }
        *out = bytes;
        return QString();
    }
    }
    return mistyped();
}

} // namespace

HostBridge::HostBridge(QObject* parent) : QObject(parent) {}

// Registering a name again replaces its earlier entry.
void HostBridge::registerCommand(const QString& name, const QList<ArgumentDescriptor>& args,
                                 HostHandler handler, bool rawBody) {
    commands_.insert(name, Command{args, std::move(handler), rawBody});
}

bool HostBridge::hasCommand(const QString& name) const {
    return commands_.contains(name);
}

QStringList HostBridge::commandNames() const {
    QStringList names = commands_.keys();
    // QHash keeps no defined order, so sorting makes the list repeatable.
    names.sort();
    return names;
}

void HostBridge::invoke(const QString& name, const QJsonObject& args, HostReply onAnswer, QObject* context) {
    // A null QPointer cannot tell a destroyed context from one that was not given, so that fact is
    // recorded before the call is queued.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // Queued so the caller always sees the answer in a later turn and calls
    // run one at a time in order of arrival.
    QMetaObject::invokeMethod(
        this,
        [this, name, args, onAnswer = std::move(onAnswer), hasContext, guard]() mutable {
            dispatch(name, &args, nullptr, guarded(std::move(onAnswer), hasContext, guard));
        },
        Qt::QueuedConnection);
}

void HostBridge::invokeRaw(const QString& name, const QByteArray& body, HostReply onAnswer,
                           QObject* context) {
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        this,
        [this, name, body, onAnswer = std::move(onAnswer), hasContext, guard]() mutable {
            // The null pointer marks which kind of call this is. The other one points into this
            // lambda's own copy, so dispatch() must copy whatever has to outlast the turn.
            dispatch(name, nullptr, &body, guarded(std::move(onAnswer), hasContext, guard));
        },
        Qt::QueuedConnection);
}

HostReply HostBridge::guarded(HostReply onAnswer, bool hasContext, QPointer<QObject> context) {
    // One answer per call; an answer from another thread (or after the
    // caller's context is gone) is routed through the bridge's own thread.
    auto answered = std::make_shared<bool>(false);
    // A handler may hold the reply longer than the bridge lives; the answer is then dropped.
    QPointer<HostBridge> self(this);
    return [self, answered, onAnswer = std::move(onAnswer), hasContext, context](const HostResult& result) {
        if (*answered)
            return;
        *answered = true;
        if (!self)
            return;
        // The result is copied because the handler's reference may be gone when a queued delivery
        // runs. The context is tested inside for the same reason: it can be destroyed in between.
        auto deliver = [onAnswer, hasContext, context, result] {
            if (hasContext && !context)
                return;
            if (onAnswer)
                onAnswer(result);
        };
        if (QThread::currentThread() == self->thread())
            deliver();
        else
            QMetaObject::invokeMethod(self.data(), deliver, Qt::QueuedConnection);
    };
}

void HostBridge::dispatch(const QString& name, const QJsonObject* args, const QByteArray* body,
                          HostReply onAnswer) {
    const auto it = commands_.constFind(name);
    if (it == commands_.constEnd()) {
        onAnswer(HostResult::fail(QStringLiteral("unknown command: %1").arg(name)));
        return;
    }
    const Command& command = it.value();
    HostCall call;
    call.name = name;
    if (command.rawBody) {
        if (body) {
            call.hasRawBody = true;
            call.rawBody = *body;
        }
    } else {
        if (!args) {
            onAnswer(HostResult::fail(
                QStringLiteral("command %1: takes JSON arguments, not a byte body").arg(name)));
            return;
        }
        // The first bad argument ends the call before the handler runs. Arguments that no
        // descriptor names are ignored.
        for (const ArgumentDescriptor& param : command.args) {
            QVariant value;
            const QString error = decodeArg(name, param, *args, &value);
            if (!error.isEmpty()) {
                onAnswer(HostResult::fail(error));
                return;
            }
            call.args.insert(param.name, value);
        }
    }
    // Copy the handler: a body may register or replace commands.
    const HostHandler handler = command.handler;
    handler(call, std::move(onAnswer));
}

int HostBridge::listen(const QString& event, HostListener listener, QObject* context) {
    const int id = nextListenerId_++;
    listeners_.append(
        Listener{id, event, std::move(listener), QPointer<QObject>(context), context != nullptr});
    // With the bridge as receiver, the connection also ends if the bridge is destroyed first.
    if (context) {
        connect(context, &QObject::destroyed, this, [this, id] { unlisten(id); });
    }
    return id;
}

// An unknown id is ignored, so a context destroyed after an explicit unlisten() does no harm here.
void HostBridge::unlisten(int id) {
    for (qsizetype i = 0; i < listeners_.size(); ++i) {
        if (listeners_.at(i).id == id) {
            listeners_.removeAt(i);
            return;
        }
    }
}

void HostBridge::emitEvent(const QString& event, const QJsonValue& payload) {
    // Queued (and thread-safe): listeners see events in a later turn, in
    // the order they were emitted.
    QMetaObject::invokeMethod(
        this, [this, event, payload] { deliver(event, payload); }, Qt::QueuedConnection);
}

void HostBridge::deliver(const QString& event, const QJsonValue& payload) {
    // Ids are collected first and looked up again before each call. If listeners 1, 2 and 3 match
    // and 1 removes 2, only 3 follows; a listener added meanwhile waits for the next event.
    QList<int> ids;
    for (const Listener& l : listeners_) {
        if (l.event == event)
            ids.append(l.id);
    }
    for (int id : ids) {
        // A listener may remove itself or others while we deliver.
        HostListener fn;
        bool found = false;
        for (const Listener& l : listeners_) {
            if (l.id == id) {
                if (!l.hasContext || l.context) {
                    // The copy keeps the function alive while it runs, even if it removes its own
                    // entry.
                    fn = l.fn;
                    found = true;
                }
                break;
            }
        }
        if (found && fn)
            fn(payload);
    }
}

} // namespace brimbell
