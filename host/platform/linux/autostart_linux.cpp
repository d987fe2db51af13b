// SPDX-License-Identifier: MIT
#include "host/platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace brimbell {

namespace {

// An XDG autostart entry (freedesktop "Desktop Application Autostart").
class XdgAutostart final : public Autostart {
public:
    // Builds the whole entry in memory first, so an argument that cannot be written leaves an
    // existing entry untouched. error must point to a string and is set only when the result is
    // false.
    bool enable(const QString& program, const QStringList& arguments, QString* error) override {
        QString exec;
        if (!execLine(program, arguments, &exec)) {
            *error = QStringLiteral("the program path or an argument cannot be written into a desktop entry");
            return false;
        }
        const QString dir = entryDir();
        if (!QDir().mkpath(dir)) {
            *error = QStringLiteral("cannot create %1").arg(dir);
            return false;
        }
        const QString text = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Version=1.0\n"
                                            "Name=Brimbell\n"
                                            "Comment=Brimbell alarm clock\n") %
                             u"Exec=" % exec % u'\n' %
                             QStringLiteral("Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n");
        // Enabled at every start: an entry that already says this is left
        // alone, so the start writes (and syncs) nothing.
        const QByteArray bytes = text.toUtf8();
        QFile current(entryPath());
        // The sizes are compared first, so an entry of another length is not read at all.
        if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() && current.readAll() == bytes)
            return true;
        current.close();
        // QSaveFile writes to a temporary file and puts it in place on commit, so a session never
        // reads half an entry. A failed write makes commit() fail too, which is why write() is not
        // checked by itself.
        QSaveFile file(entryPath());
        if (!file.open(QIODevice::WriteOnly)) {
            *error = file.errorString();
            return false;
        }
        file.write(bytes);
        if (!file.commit()) {
            *error = file.errorString();
            return false;
        }
        return true;
    }

    bool disable(QString* error) override {
        QFile file(entryPath());
        // QFile::remove() fails for a missing file, but here a missing entry is already the wanted
        // state.
        if (!file.exists())
            return true;
        if (!file.remove()) {
            *error = file.errorString();
            return false;
        }
        return true;
    }

    // Looks only at whether the file exists; what the entry says plays no part.
    bool isEnabled() const override { return QFile::exists(entryPath()); }

private:
    static QString entryDir() {
        // Honours XDG_CONFIG_HOME, else ~/.config.
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart";
    }
    static QString entryPath() { return entryDir() + u"/com.brimbell.app.desktop"; }

    // One argument of the Exec key: quoted when needed, with the characters
    // the quoting rules reserve escaped, then escaped again as a string value.
    static bool quoteArg(const QString& arg, QString* out) {
        for (QChar c : arg) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return false; // no way to carry a line break or control character
        }
        static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`=%");
        // An empty argument becomes a pair of quotes, otherwise it would vanish when the parts are
        // joined with blanks.
        bool needsQuotes = arg.isEmpty();
        for (QChar c : arg) {
            if (reserved.contains(c)) {
                needsQuotes = true;
                break;
            }
        }
        QString q;
        if (needsQuotes) {
            q += u'"';
            for (QChar c : arg) {
                // Only these four need a backslash inside quotes; the other reserved characters
                // just force the quotes.
                if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                    q += u'\\';
                q += c;
            }
            q += u'"';
        } else {
            q = arg;
        }
        // Must follow the quoting, because a reader undoes the string escape first. For example,
        // a$b is quoted as "a\$b" and ends up as "a\\$b".
        q.replace(u'\\', QStringLiteral("\\\\"));
        // A single percent sign starts a field code in Exec, so 50% is written as "50%%".
        q.replace(u'%', QStringLiteral("%%"));
        *out = q;
        return true;
    }

    // Fails as a whole if one part cannot be carried, and sets out only on success. An empty
    // program is refused, while empty arguments are allowed.
    static bool execLine(const QString& program, const QStringList& arguments, QString* out) {
        QStringList parts;
        QString q;
        if (program.isEmpty() || !quoteArg(program, &q))
            return false;
        parts << q;
        for (const QString& arg : arguments) {
            if (!quoteArg(arg, &q))
                return false;
            parts << q;
        }
        *out = parts.join(u' ');
        return true;
    }
};

} // namespace

std::unique_ptr<Autostart> createPlatformAutostart() {
    return std::make_unique<XdgAutostart>();
}

} // namespace brimbell
