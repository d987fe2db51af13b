// SPDX-License-Identifier: MIT
// The two Debian packages as an administrator and a user get them: cpack
// builds them from this build tree, lintian finds no error, dpkg unpacks
// them into an empty root of their own, and the programs run from there.
//
// The root is a `dpkg --root` folder, not a chroot: dpkg records the files
// and the conffile in the root's own database, and the programs run from
// the root's paths against the libraries of this machine (the packages'
// dependencies, which install-deps puts here). Maintainer scripts cannot run
// there (dpkg runs them chrooted into the root, which has no shell), so the
// packages are unpacked, not configured: the test does the conffile's last
// step itself and checks the scripts apart. A debootstrap chroot would fetch
// Qt and QtWebEngine from the mirror on every run for no more coverage of
// our own files.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Outcome {
    bool finished = false;
    int code = -1;
    QString out;
};

// A helper program to its end; stdout and stderr together.
Outcome run(const QString& program, const QStringList& args, int timeoutMs = 300000,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Outcome o;
    o.finished = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
    o.code = p.exitCode();
    o.out = QString::fromUtf8(p.readAll());
    return o;
}

QString tool(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    QString appDeb_;
    QString serviceDeb_;
    QString root_;

    QString rooted(const QString& path) const { return root_ + path; }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(work_.isValid());
        for (const char* needed : {"dpkg", "dpkg-deb", "dpkg-query", "lintian", "systemd-analyze",
                                   "desktop-file-validate", "appstreamcli"})
            QVERIFY2(
                !tool(QString::fromLatin1(needed)).isEmpty(),
                qPrintable(u"%1 is needed (scripts/install-deps installs it)"_s.arg(QLatin1String(needed))));

        // cpack installs the build tree into its own staging folder, strips
        // the programs and runs dpkg-shlibdeps for the dependencies.
        const QString out = work_.filePath(u"debs"_s);
        const Outcome cpack = run(QStringLiteral(BRIMBELL_CPACK),
                                  {u"--config"_s, QStringLiteral(BRIMBELL_CPACK_CONFIG), u"-B"_s, out});
        QVERIFY2(cpack.finished && cpack.code == 0, qPrintable(cpack.out));
        appDeb_ = QDir(out).filePath(u"brimbell_" BRIMBELL_VERSION "_amd64.deb"_s);
        serviceDeb_ = QDir(out).filePath(u"brimbell-service_" BRIMBELL_VERSION "_amd64.deb"_s);
        QVERIFY2(QFile::exists(appDeb_), qPrintable(cpack.out));
        QVERIFY2(QFile::exists(serviceDeb_), qPrintable(cpack.out));

        // A root with an empty dpkg database and nothing else.
        root_ = work_.filePath(u"root"_s);
        for (const char* dir : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates"})
            QVERIFY(QDir().mkpath(rooted(QString::fromLatin1(dir))));
        for (const char* file : {"/var/lib/dpkg/status", "/var/lib/dpkg/available"}) {
            QFile f(rooted(QString::fromLatin1(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Their dependencies are this machine's, not the root's.
        const Outcome unpack =
            run(u"dpkg"_s, {u"--root="_s + root_, u"--force-depends"_s, u"--unpack"_s, appDeb_, serviceDeb_});
        QVERIFY2(unpack.finished && unpack.code == 0, qPrintable(unpack.out));
    }

    void lintianFindsNoError() {
        const Outcome o = run(u"lintian"_s, {u"--fail-on"_s, u"error"_s, u"--tag-display-limit"_s, u"0"_s,
                                             appDeb_, serviceDeb_});
        QVERIFY2(o.finished, "lintian did not finish");
        QVERIFY2(o.code == 0, qPrintable(o.out));
        QVERIFY2(!o.out.contains(QRegularExpression(u"^E: "_s, QRegularExpression::MultilineOption)),
                 qPrintable(o.out));
    }

    // What each package holds, and that dpkg knows it so.
    void packagesHoldTheirFiles_data() {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("path");
        const QString app = u"brimbell"_s;
        const QString service = u"brimbell-service"_s;
        QTest::newRow("program") << app << u"/usr/bin/brimbell"_s;
        QTest::newRow("cli") << app << u"/usr/bin/brimbell-cli"_s;
        QTest::newRow("ads plugin") << app << u"/usr/lib/brimbell/libbrimbell_ad_pages.so"_s;
        QTest::newRow("menu entry") << app << u"/usr/share/applications/com.brimbell.app.desktop"_s;
        QTest::newRow("metainfo") << app << u"/usr/share/metainfo/com.brimbell.app.metainfo.xml"_s;
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            QTest::addRow("icon %d", size)
                << app << u"/usr/share/icons/hicolor/%1x%1/apps/com.brimbell.app.png"_s.arg(size);
        QTest::newRow("program manual") << app << u"/usr/share/man/man1/brimbell.1.gz"_s;
        QTest::newRow("program copyright") << app << u"/usr/share/doc/brimbell/copyright"_s;
        QTest::newRow("service") << service << u"/usr/bin/brimbell-service"_s;
        QTest::newRow("unit") << service << u"/lib/systemd/system/brimbell-service.service"_s;
        QTest::newRow("config") << service << u"/etc/brimbell-service/config.json"_s;
        QTest::newRow("guide") << service << u"/usr/share/doc/brimbell-service/README.md"_s;
        QTest::newRow("service manual") << service << u"/usr/share/man/man8/brimbell-service.8.gz"_s;
    }
    void packagesHoldTheirFiles() {
        QFETCH(QString, package);
        QFETCH(QString, path);
        const Outcome o = run(u"dpkg-query"_s, {u"--root="_s + root_, u"-L"_s, package});
        QVERIFY2(o.code == 0, qPrintable(o.out));
        QVERIFY2(o.out.split(u'\n').contains(path), qPrintable(path + u" not in " + package));
        // A conffile waits as .dpkg-new until the package is configured.
        const bool unpacked = QFile::exists(rooted(path)) || QFile::exists(rooted(path) + u".dpkg-new");
        QVERIFY2(unpacked, qPrintable(path));
    }

    void configIsAConffile() {
        const Outcome o = run(u"dpkg-query"_s,
                              {u"--root="_s + root_, u"-W"_s, u"-f=${Conffiles}"_s, u"brimbell-service"_s});
        QVERIFY2(o.code == 0, qPrintable(o.out));
        QVERIFY2(o.out.contains(u"/etc/brimbell-service/config.json"_s), qPrintable(o.out));
        // What configuring would do with it; the scripts cannot run here.
        const QString conffile = rooted(u"/etc/brimbell-service/config.json"_s);
        if (!QFile::exists(conffile))
            QVERIFY(QFile::rename(conffile + u".dpkg-new", conffile));
        QFile f(conffile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // No secret is shipped in it: they come from the environment.
        QVERIFY(!text.contains("password"));
    }

    void maintainerScriptsAreSound() {
        const QString scripts = work_.filePath(u"control"_s);
        const Outcome x = run(u"dpkg-deb"_s, {u"--control"_s, serviceDeb_, scripts});
        QVERIFY2(x.code == 0, qPrintable(x.out));
        for (const char* name : {"postinst", "prerm", "postrm"}) {
            const QString script = QDir(scripts).filePath(QString::fromLatin1(name));
            QVERIFY2(QFileInfo(script).isExecutable(), name);
            const Outcome sh = run(u"sh"_s, {u"-n"_s, script});
            QVERIFY2(sh.code == 0, qPrintable(sh.out));
        }
        QFile postinst(QDir(scripts).filePath(u"postinst"_s));
        QVERIFY(postinst.open(QIODevice::ReadOnly));
        const QByteArray text = postinst.readAll();
        QVERIFY(text.contains("adduser --system"));
        QVERIFY(text.contains("brimbell-service"));
    }

    // The postinst with stand-ins for the system's commands: PATH holds only
    // them, so nothing of this machine is changed, and a command the script
    // calls without a stand-in fails instead of running for real.
    void postinstMakesTheUserOnce_data() {
        QTest::addColumn<bool>("userExists");
        QTest::addColumn<QString>("previousVersion");
        QTest::newRow("first install") << false << QString();
        QTest::newRow("upgrade") << true << u"2.1.0"_s;
        QTest::newRow("reinstall after remove") << true << QString();
    }
    void postinstMakesTheUserOnce() {
        QFETCH(bool, userExists);
        QFETCH(QString, previousVersion);
        const QString scripts = work_.filePath(u"control-postinst"_s);
        if (!QFile::exists(scripts)) {
            const Outcome x = run(u"dpkg-deb"_s, {u"--control"_s, serviceDeb_, scripts});
            QVERIFY2(x.code == 0, qPrintable(x.out));
        }
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString calls = bin.filePath(u"calls.log"_s);
        for (const char* name :
             {"getent", "adduser", "install", "deb-systemd-helper", "deb-systemd-invoke", "systemctl"}) {
            QFile stub(bin.filePath(QString::fromLatin1(name)));
            QVERIFY(stub.open(QIODevice::WriteOnly));
            // getent answers as told; deb-systemd-helper says "not enabled before".
            stub.write("#!/bin/sh\necho \"${0##*/} $*\" >> \"$STUB_CALLS\"\n");
            if (qstrcmp(name, "getent") == 0)
                stub.write("exit \"$STUB_GETENT\"\n");
            else if (qstrcmp(name, "deb-systemd-helper") == 0)
                stub.write("[ \"$1\" = --quiet ] && exit 1\nexit 0\n");
            else
                stub.write("exit 0\n");
            stub.close();
            QVERIFY(stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner));
        }
        QProcessEnvironment env;
        env.insert(u"PATH"_s, bin.path());
        env.insert(u"STUB_CALLS"_s, calls);
        env.insert(u"STUB_GETENT"_s, userExists ? u"0"_s : u"2"_s);
        QStringList args{QDir(scripts).filePath(u"postinst"_s), u"configure"_s};
        if (!previousVersion.isEmpty())
            args << previousVersion;
        const Outcome o = run(u"/bin/sh"_s, args, 30000, env);
        QVERIFY2(o.finished && o.code == 0, qPrintable(o.out));
        QFile log(calls);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.contains(u"getent passwd brimbell-service"_s));
        const QStringList adds = lines.filter(QRegularExpression(u"^adduser "_s));
        if (userExists) {
            QVERIFY2(adds.isEmpty(), qPrintable(adds.join(u'\n')));
        } else {
            QCOMPARE(adds.size(), 1);
            for (const QString& part :
                 {u"--system"_s, u"--group"_s, u"--home /var/lib/brimbell-service"_s, u"--no-create-home"_s})
                QVERIFY2(adds.constFirst().contains(part), qPrintable(adds.constFirst()));
            QVERIFY(adds.constFirst().endsWith(u" brimbell-service"_s));
        }
        QVERIFY(lines.contains(
            u"install -d -o brimbell-service -g brimbell-service -m 0750 /var/lib/brimbell-service"_s));
        QVERIFY(lines.contains(u"deb-systemd-helper update-state brimbell-service.service"_s));
    }

    void unitIsHardened() {
        QSettings unit(rooted(u"/lib/systemd/system/brimbell-service.service"_s), QSettings::IniFormat);
        unit.beginGroup(u"Service"_s);
        QCOMPARE(unit.value(u"User"_s).toString(), u"brimbell-service"_s);
        QCOMPARE(unit.value(u"ExecStart"_s).toString(),
                 u"/usr/bin/brimbell-service --config /etc/brimbell-service/config.json"_s);
        QCOMPARE(unit.value(u"StateDirectory"_s).toString(), u"brimbell-service"_s);
        QCOMPARE(unit.value(u"ProtectSystem"_s).toString(), u"strict"_s);
        for (const char* key : {"NoNewPrivileges", "ProtectHome", "PrivateTmp", "PrivateDevices"})
            QCOMPARE(unit.value(QString::fromLatin1(key)).toString(), u"yes"_s);
        QVERIFY(unit.value(u"ReadWritePaths"_s).toString().contains(u"/var/lib/brimbell-service"_s));
        QVERIFY(!unit.value(u"RestrictAddressFamilies"_s).toString().isEmpty());

        // systemd's own reading of it, with the program at the root's path.
        const QString analyze = tool(u"systemd-analyze"_s);
        QFile in(rooted(u"/lib/systemd/system/brimbell-service.service"_s));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        const QByteArray exec = QByteArray("ExecStart=") + rooted(u"/usr/bin/"_s).toUtf8();
        text.replace(QByteArray("ExecStart=/usr/bin/"), exec);
        const QString copy = work_.filePath(u"brimbell-service.service"_s);
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        const Outcome o = run(analyze, {u"verify"_s, copy});
        QVERIFY2(o.code == 0, qPrintable(o.out));
        // systemd's exposure rating, 0 (confined) to 10 (unprotected): the
        // unit rates 1.5; more than 2 means a protection went missing.
        const Outcome security =
            run(analyze, {u"security"_s, u"--offline=true"_s, u"--threshold=20"_s, copy});
        QVERIFY2(security.code == 0, qPrintable(security.out));
    }

    void desktopEntryAndMetainfoValidate() {
        const QString entry = rooted(u"/usr/share/applications/com.brimbell.app.desktop"_s);
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(u"Desktop Entry"_s);
        QCOMPARE(desktop.value(u"Exec"_s).toString(), u"brimbell"_s);
        QVERIFY(QFileInfo(rooted(u"/usr/bin/"_s) + desktop.value(u"Exec"_s).toString()).isExecutable());
        QCOMPARE(desktop.value(u"Icon"_s).toString(), u"com.brimbell.app"_s);
        const Outcome valid = run(tool(u"desktop-file-validate"_s), {entry});
        QVERIFY2(valid.code == 0 && valid.out.isEmpty(), qPrintable(valid.out));
        const QString metainfo = rooted(u"/usr/share/metainfo/com.brimbell.app.metainfo.xml"_s);
        QFile m(metainfo);
        QVERIFY(m.open(QIODevice::ReadOnly));
        const QByteArray xml = m.readAll();
        QVERIFY(xml.contains("<id>com.brimbell.app</id>"));
        QVERIFY(xml.contains("<launchable type=\"desktop-id\">com.brimbell.app.desktop</launchable>"));
        QVERIFY(xml.contains("<release version=\"" BRIMBELL_VERSION "\""));
        // Every screenshot it names is one of docs/screenshots.
        const QRegularExpression image(u"<image>[^<]*/([^/<]+\\.png)</image>"_s);
        int images = 0;
        for (auto it = image.globalMatch(QString::fromUtf8(xml)); it.hasNext(); ++images) {
            const QString name = it.next().captured(1);
            QVERIFY2(
                QFile::exists(qEnvironmentVariable("BRIMBELL_SOURCE_DIR") + u"/docs/screenshots/" + name),
                qPrintable(name));
        }
        QVERIFY(images > 0);
        const Outcome appstream = run(tool(u"appstreamcli"_s), {u"validate"_s, u"--no-net"_s, metainfo});
        QVERIFY2(appstream.code == 0, qPrintable(appstream.out));
    }

    // The program loads the ads plugin from ../lib/brimbell beside itself:
    // there in the root, with its plugin metadata kept through the strip.
    void adsPluginWhereTheProgramLooks() {
        const QString plugin = QDir(rooted(u"/usr/bin/"_s) + u"../lib/brimbell"_s)
                                   .absoluteFilePath(u"libbrimbell_ad_pages.so"_s);
        QVERIFY(QFile::exists(plugin));
        QPluginLoader loader(plugin);
        const QJsonObject meta = loader.metaData();
        QVERIFY2(meta.value(u"IID"_s).toString() == u"app.brimbell.AdPages/1"_s,
                 qPrintable(QString::fromUtf8(QJsonDocument(meta).toJson())));
    }

    void installedProgramTellsItsVersion_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("brimbell") << u"brimbell"_s;
        QTest::newRow("brimbell-cli") << u"brimbell-cli"_s;
        QTest::newRow("brimbell-service") << u"brimbell-service"_s;
    }
    void installedProgramTellsItsVersion() {
        QFETCH(QString, program);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        const Outcome o = run(rooted(u"/usr/bin/"_s + program), {u"--version"_s}, 30000, env);
        QVERIFY2(o.finished && o.code == 0, qPrintable(o.out));
        QCOMPARE(o.out, program + u" " BRIMBELL_VERSION "\n"_s);
    }

    // The installed service with the installed config: it starts, answers
    // /healthz and stops cleanly on SIGTERM, as systemd stops it.
    void installedServiceAnswersHealthz() {
        const QString conffile = rooted(u"/etc/brimbell-service/config.json"_s);
        if (!QFile::exists(conffile))
            QVERIFY(QFile::copy(conffile + u".dpkg-new", conffile));
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QProcess service;
        service.setProcessChannelMode(QProcess::SeparateChannels);
        service.start(rooted(u"/usr/bin/brimbell-service"_s),
                      {u"--config"_s, conffile, u"--data-dir"_s, data.path(), u"--listen"_s, u"127.0.0.1:0"_s,
                       u"--mail"_s, u"outbox:"_s + data.filePath(u"outbox"_s)});
        QVERIFY(service.waitForStarted());
        static const QRegularExpression announced(u"listening on http://127\\.0\\.0\\.1:(\\d+)"_s);
        QString err;
        QRegularExpressionMatch m;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         err += QString::fromUtf8(service.readAllStandardError());
                         m = announced.match(err);
                         return m.hasMatch() || service.state() == QProcess::NotRunning;
                     },
                     30000),
                 qPrintable(err));
        QVERIFY2(m.hasMatch(), qPrintable(err));

        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/healthz"_s.arg(m.captured(1))));
        std::unique_ptr<QNetworkReply> reply(net.get(request));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(QFile::exists(data.filePath(u"brimbell-service.sqlite3"_s)));

        service.terminate();
        QVERIFY(service.waitForFinished(30000));
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 0);
    }

    // Started with "start with the system" on, the installed program writes
    // its autostart entry, and the entry starts the installed program.
    void autostartEntryNamesTheInstalledProgram() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString appDir = home.filePath(u"data/com.brimbell.app"_s);
        QVERIFY(QDir().mkpath(appDir));
        {
            QFile f(QDir(appDir).filePath(u"render-setting.json"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"delayMindMin":5,"lang":"zh-CN","runWithSystem":true,"miniWithRun":true,)"
                    R"("turnonAfterEdit":true})");
        }
        QVERIFY(QDir().mkpath(home.filePath(u"runtime"_s)));
        QFile::setPermissions(home.filePath(u"runtime"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // Nowhere to sign in: the test needs only the start.
        env.insert(u"BRIMBELL_SERVICE_URL"_s, u"http://127.0.0.1:9"_s);
        const QString installed = rooted(u"/usr/bin/brimbell"_s);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(installed, {u"--autostart"_s});
        QVERIFY(program.waitForStarted());
        const QString entry = home.filePath(u"config/autostart/com.brimbell.app.desktop"_s);
        const bool written = QTest::qWaitFor(
            [&] { return QFile::exists(entry) || program.state() == QProcess::NotRunning; }, 60000);
        const QString output = QString::fromUtf8(program.readAll());
        program.kill();
        program.waitForFinished(10000);
        QVERIFY2(written && QFile::exists(entry), qPrintable(output));

        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(u"Desktop Entry"_s);
        const QString exec = desktop.value(u"Exec"_s).toString();
        QCOMPARE(exec, QFileInfo(installed).canonicalFilePath() + u" --autostart"_s);
        QVERIFY(QFileInfo(exec.section(u' ', 0, 0)).isExecutable());
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
