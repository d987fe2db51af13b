// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace brimbell {

struct StartParams;
class UiLayer;

// The views a window can show, by registration name. The feature layers
// fill it (through the composition root), so the root view never includes
// them.
class ViewRegistry {
public:
    using Factory = std::function<QWidget*(UiLayer& layer, QWidget* parent)>;

    // Names the root view asks for.
    static QString indexViewName() { return QStringLiteral("IndexView"); }
    static QString alarmViewName() { return QStringLiteral("showAlarmView"); }
    static QString pomodoroViewName() { return QStringLiteral("showPomodoroView"); }
    static QString missedViewName() { return QStringLiteral("showMissedView"); }
    // "showAlarm" -> showAlarmView, "showPomodoro" -> showPomodoroView,
    // "showMissed" -> showMissedView,
    // anything else (or no type) -> IndexView.
    static QString viewNameFor(const StartParams& params);

    // A second registration of a name replaces the first.
    void registerView(const QString& name, Factory factory);
    bool has(const QString& name) const;
    // Null when the name is not registered (or the factory made nothing).
    QWidget* create(const QString& name, UiLayer& layer, QWidget* parent) const;

private:
    QHash<QString, Factory> factories_;
};

} // namespace brimbell
