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
    // One argument as the program's command-line parser splits it again:
    // backslashes count only before a quote, so those are doubled there and
    // before the closing quote (an address ending in "\" must not swallow it).
    static QString quoted(const QString& arg) {
        if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'\t') && !arg.contains(u'"'))
            return arg;
        QString q(u'"');
        qsizetype backslashes = 0;
        for (QChar c : arg) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            if (c == u'"')
                q += QString(backslashes * 2 + 1, u'\\');
            else
                q += QString(backslashes, u'\\');
            q += c;
            backslashes = 0;
        }
        q += QString(backslashes * 2, u'\\');
        q += u'"';
        return q;
    }
};

} // namespace

std::unique_ptr<Autostart> createPlatformAutostart() {
    return std::make_unique<RunKeyAutostart>();
}

} // namespace brimbell
