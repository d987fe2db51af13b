// SPDX-License-Identifier: MIT
// The built-in holiday table against an independent record of the same
// State Council announcements: the npm package chinese-days, installed at
// test time. Only its data file is read (by node, as JSON); none of its code
// runs and nothing of it is kept.
#include "ui/alarms/holiday_table.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using brimbell::HolidayTable;

namespace {

constexpr auto kPackage = "chinese-days@1.5.7";
constexpr int kInstallMs = 240000;

// Prints one line per year the package covers: the year, a space, and one
// character per day of that year, 1 for an official working day, 0 for not.
// The package's data: "holidays" holds every official day off (weekends
// inside a holiday too), "workdays" the make-up working days.
constexpr auto kReader = R"JS(
const fs = require('fs');
const path = require('path');
const file = path.join(process.argv[2], 'node_modules', 'chinese-days', 'dist', 'chinese-days.json');
const data = JSON.parse(fs.readFileSync(file, 'utf8'));
const holidays = data.holidays || {};
const workdays = data.workdays || {};
const years = new Set();
for (const key of [...Object.keys(holidays), ...Object.keys(workdays)]) {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(key)) throw new Error('unexpected date key ' + key);
  years.add(Number(key.slice(0, 4)));
}
for (const year of [...years].sort()) {
  let bits = '';
  for (let d = new Date(Date.UTC(year, 0, 1)); d.getUTCFullYear() === year; d.setUTCDate(d.getUTCDate() + 1)) {
    const key = d.toISOString().slice(0, 10);
    const weekday = d.getUTCDay() >= 1 && d.getUTCDay() <= 5;
    bits += (key in workdays) || (weekday && !(key in holidays)) ? '1' : '0';
  }
  console.log(year + ' ' + bits);
}
)JS";

QString run(const QString& program, const QStringList& arguments, QByteArray* output) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return QStringLiteral("%1 is not installed (scripts/install-deps installs nodejs and npm)")
            .arg(program);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(path, arguments);
    if (!process.waitForFinished(kInstallMs)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
    }
    *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 %2 failed (exit %3): %4")
            .arg(program, arguments.join(u' '))
            .arg(process.exitCode())
            .arg(QString::fromUtf8(process.readAllStandardError()).trimmed().right(2000));
    return {};
}

} // namespace

class TestHolidaySource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyDateAgreesWithChineseDays() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QByteArray output;
        // --ignore-scripts: the package's install scripts never run.
        QString error =
            run(QStringLiteral("npm"),
                {QStringLiteral("install"), QStringLiteral("--prefix"), dir.path(),
                 QStringLiteral("--ignore-scripts"), QStringLiteral("--no-audit"),
                 QStringLiteral("--no-fund"), QStringLiteral("--no-save"), QLatin1String(kPackage)},
                &output);
        QVERIFY2(
            error.isEmpty(),
            qPrintable(QStringLiteral("cannot install %1 from the npm registry, which this test needs: %2")
                           .arg(QLatin1String(kPackage), error)));
        const QString reader = dir.filePath(QStringLiteral("read-days.js"));
        QFile script(reader);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(kReader);
        script.close();
        error = run(QStringLiteral("node"), {reader, dir.path()}, &output);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const HolidayTable table = HolidayTable::builtIn();
        QSet<int> covered;
        QStringList disagreements;
        for (const QByteArray& line : output.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QList<QByteArray> parts = line.trimmed().split(' ');
            QCOMPARE(parts.size(), 2);
            const int year = parts.at(0).toInt();
            const QByteArray& bits = parts.at(1);
            QCOMPARE(bits.size(), QDate(year, 1, 1).daysInYear());
            covered.insert(year);
            if (!table.isPublished(year))
                continue;
            for (int i = 0; i < bits.size(); ++i) {
                const QDate date = QDate(year, 1, 1).addDays(i);
                const bool theirs = bits.at(i) == '1';
                if (table.isOfficialWorkday(date) != theirs)
                    disagreements.append(
                        QStringLiteral("%1 (%2): ours %3, chinese-days %4")
                            .arg(date.toString(Qt::ISODate), date.toString(QStringLiteral("ddd")),
                                 theirs ? QStringLiteral("day off") : QStringLiteral("working day"),
                                 theirs ? QStringLiteral("working day") : QStringLiteral("day off")));
            }
        }
        // The package records the announcements up to 2026: every year of
        // ours up to then must have been compared.
        for (const int year : table.years()) {
            if (year <= 2026)
                QVERIFY2(covered.contains(year),
                         qPrintable(QStringLiteral("chinese-days has no %1").arg(year)));
        }
        QVERIFY2(disagreements.isEmpty(),
                 qPrintable(QStringLiteral("%1 dates disagree:\n").arg(disagreements.size()) +
                            disagreements.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestHolidaySource)
#include "tst_holiday_source.moc"
