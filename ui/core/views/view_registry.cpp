// SPDX-License-Identifier: MIT
#include "ui/core/views/view_registry.h"

#include "ui/core/start_params.h"

#include <QWidget>

namespace brimbell {

// Picks a view name from the start parameters and builds views by name through registered
// factories. Type names are compared exactly, including case. A factory has to be registered
// before create is called for its name.
QString ViewRegistry::viewNameFor(const StartParams& params) {
    if (params.type == QLatin1String("showAlarm"))
        return alarmViewName();
    if (params.type == QLatin1String("showPomodoro"))
        return pomodoroViewName();
    if (params.type == QLatin1String("showMissed"))
        return missedViewName();
    return indexViewName();
}

void ViewRegistry::registerView(const QString& name, Factory factory) {
    factories_.insert(name, std::move(factory));
}

bool ViewRegistry::has(const QString& name) const {
    return factories_.contains(name);
}

QWidget* ViewRegistry::create(const QString& name, UiLayer& layer, QWidget* parent) const {
    const auto it = factories_.constFind(name);
    // An empty std::function can be registered too, and has() then still says true; calling it
    // would throw, so it is treated like a missing name.
    if (it == factories_.constEnd() || !it.value())
        return nullptr;
    return it.value()(layer, parent);
}

} // namespace brimbell
