// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace brimbell {

// The answer of a host command: a JSON value, raw bytes, or an error text.
struct HostResult {
    enum class Kind { Json, Bytes, Error };
    Kind kind = Kind::Json;
    QJsonValue json = QJsonValue::Null;
    QByteArray bytes;
    QString error;

    static HostResult ok(const QJsonValue& value = QJsonValue::Null);
    static HostResult raw(const QByteArray& bytes);
    static HostResult fail(const QString& error);
    bool isError() const { return kind == Kind::Error; }
};

// Argument types a command declares; arguments are decoded by name with
// exact JSON types before the body runs.
enum class ArgType {
    Text,     // JSON string
    Int32,    // JSON number that is an integer within the signed 32-bit range
    Bool,     // JSON true/false
    ByteList, // JSON array of integers 0..255
};

struct ArgumentDescriptor {
    QString name;
    ArgType type;
};

// One decoded call as a command body sees it.
struct HostCall {
    QString name;
    QHash<QString, QVariant> args; // decoded: QString, qint32, bool or QByteArray
    bool hasRawBody = false;       // only for commands registered with rawBody
    QByteArray rawBody;

    QString text(const QString& arg) const { return args.value(arg).toString(); }
    qint32 int32(const QString& arg) const { return args.value(arg).toInt(); }
    bool boolean(const QString& arg) const { return args.value(arg).toBool(); }
    QByteArray bytes(const QString& arg) const { return args.value(arg).toByteArray(); }
};

using HostReply = std::function<void(const HostResult&)>;
using HostHandler = std::function<void(const HostCall&, HostReply)>;
using HostListener = std::function<void(const QJsonValue&)>;

// The command table between the UI layers and the host, and the host events
// broadcast to host listeners and every UI layer.
//
// Calls are asynchronous, as on a real bridge: invoke() returns at once and
// the answer arrives in a later event-loop turn, even when the body answers
// synchronously. Events are delivered in a later turn too, to every listener
// of the name in the order they were added.
class HostBridge : public QObject {
    Q_OBJECT
public:
    explicit HostBridge(QObject* parent = nullptr);

    // rawBody: the command takes the call's raw byte body instead of JSON
    // arguments (save_course_template). A JSON call to it reaches the body
    // with hasRawBody false.
    void registerCommand(const QString& name, const QList<ArgumentDescriptor>& args, HostHandler handler,
                         bool rawBody = false);
    bool hasCommand(const QString& name) const;
    QStringList commandNames() const;

    // context (optional): the answer is dropped when it is destroyed first.
    // A body may answer from another thread; the answer is delivered on the
    // bridge's thread. Each call is answered at most once.
    void invoke(const QString& name, const QJsonObject& args, HostReply onAnswer, QObject* context = nullptr);
    void invokeRaw(const QString& name, const QByteArray& body, HostReply onAnswer,
                   QObject* context = nullptr);

    // A listener goes away with its context object (when given) or unlisten().
    int listen(const QString& event, HostListener listener, QObject* context = nullptr);
    void unlisten(int id);
    void emitEvent(const QString& event, const QJsonValue& payload);

private:
    struct Command {
        QList<ArgumentDescriptor> args;
        HostHandler handler;
        bool rawBody = false;
    };
    struct Listener {
        int id;
        QString event;
        HostListener fn;
        QPointer<QObject> context;
        bool hasContext;
    };
    void dispatch(const QString& name, const QJsonObject* args, const QByteArray* body, HostReply onAnswer);
    HostReply guarded(HostReply onAnswer, bool hasContext, QPointer<QObject> context);
    void deliver(const QString& event, const QJsonValue& payload);

    QHash<QString, Command> commands_;
    QList<Listener> listeners_;
    int nextListenerId_ = 1;
};

} // namespace brimbell
