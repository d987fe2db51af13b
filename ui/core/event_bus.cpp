// SPDX-License-Identifier: MIT
#include "ui/core/event_bus.h"

namespace brimbell {

// Keeps a list of handlers per name and calls them synchronously from emit(). Ids rise across all
// names, but off() looks only in the given name's list, so an id paired with another name removes
// nothing.
int EventBus::on(const QString& name, Handler handler) {
    const int id = nextId_++;
    handlers_[name].append(Entry{id, std::move(handler)});
    return id;
}

void EventBus::off(const QString& name, int handlerId) {
    auto it = handlers_.find(name);
    if (it == handlers_.end())
        return;
    QList<Entry>& list = it.value();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == handlerId) {
            list.removeAt(i);
            break;
        }
    }
    // A name whose last handler has gone is erased, so handlers_ holds no empty lists; list refers
    // into that entry and must not be used afterwards.
    if (list.isEmpty())
        handlers_.erase(it);
}

void EventBus::off(const QString& name) {
    handlers_.remove(name);
}

void EventBus::emit(const QString& name, const QJsonValue& payload) {
    const auto it = handlers_.constFind(name);
    if (it == handlers_.constEnd())
        return;
    // A copy, so handlers may add or remove handlers (themselves included)
    // without disturbing this emit.
    const QList<Entry> snapshot = it.value();
    for (const Entry& entry : snapshot)
        entry.fn(payload);
}

int EventBus::handlerCount(const QString& name) const {
    const auto it = handlers_.constFind(name);
    return it == handlers_.constEnd() ? 0 : int(it.value().size());
}

} // namespace brimbell
