// SPDX-License-Identifier: MIT
#pragma once

// The windows a built program shows on the test display, as xdotool sees
// them: for whole-program tests that start the program as a user would.

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

namespace xwindows {

// The standard output of a short helper program (empty when it failed).
inline QString run(const QString& program, const QStringList& args) {
    QProcess x;
    x.start(program, args);
    x.waitForFinished(5000);
    return QString::fromUtf8(x.readAllStandardOutput());
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

inline std::optional<Geometry> geometryOf(const QString& id) {
    const QString shell =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    Geometry g;
    bool any = false;
    for (const QString& line : shell.split(u'\n')) {
        const int eq = int(line.indexOf(u'='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const int value = line.mid(eq + 1).toInt();
        any = true;
        if (key == QLatin1String("X"))
            g.x = value;
        else if (key == QLatin1String("Y"))
            g.y = value;
        else if (key == QLatin1String("WIDTH"))
            g.width = value;
        else if (key == QLatin1String("HEIGHT"))
            g.height = value;
    }
    return any ? std::optional<Geometry>(g) : std::nullopt;
}

// The visible popup windows (300 x 180) of the process.
inline QList<Geometry> popupsOf(qint64 pid) {
    QList<Geometry> found;
    const QStringList ids =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
             QStringLiteral("^Brimbell$")})
            .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const auto g = geometryOf(id);
        if (g && g->width == 300 && g->height == 180)
            found.append(*g);
    }
    return found;
}

} // namespace xwindows
