// SPDX-License-Identifier: MIT
#include "host/platform/autostart.h"

#include <QDir>
#include <QSettings>

namespace brimbell {

namespace {

// The per-user Run key of the registry.
class RunKeyAutostart final : public Autostart {
public:
    bool enable(const QString& program, const QStringList& arguments, QString* error) override {
        QStringList parts{quoted(QDir::toNativeSeparators(program))};
        for (const QString& arg : arguments)
            parts << quoted(arg);
        QSettings run(runKey(), QSettings::NativeFormat);
        run.setValue(valueName(), parts.join(u' '));
        run.sync();
        if (run.status() != QSettings::NoError) {
            *error = QStringLiteral("cannot write the Run entry");
            return false;
        }
        return true;
    }

    bool disable(QString* error) override {
        QSettings run(runKey(), QSettings::NativeFormat);
        run.remove(valueName());
        run.sync();
        if (run.status() != QSettings::NoError) {
            *error = QStringLiteral("cannot remove the Run entry");
            return false;
        }
        return true;
    }

    bool isEnabled() const override {
        QSettings run(runKey(), QSettings::NativeFormat);
        return run.contains(valueName());
    }

private:
    static QString runKey() {
        return QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    }
    static QString valueName() { return QStringLiteral("com.brimbell.app"); }
    static QString quoted(const QString& arg) {
        if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'\t') && !arg.contains(u'"'))
            return arg;
        QString q = arg;
        q.replace(u'"', QStringLiteral("\\\""));
        return u'"' % q % u'"';
    }
};

} // namespace

std::unique_ptr<Autostart> createPlatformAutostart() {
    return std::make_unique<RunKeyAutostart>();
}

} // namespace brimbell
