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

namespace {

// The initial values describe a program that has not ended. finished stays false after a timeout,
// a failed start or a crash, so a test can tell these from a program that ended by itself with an
// error code.
struct Outcome {
    bool finished = false;
    int code = -1;
    QString out;
};

// A helper program to its end; stdout and stderr together.
Outcome run(const QString& program, const QStringList& args, int timeoutMs = 300000,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    // Blocks without an event loop until the program ends or the timeout passes, five minutes
    // unless the caller gives another. A program still running then is killed when p is destroyed
    // on return.
    QProcess p;
    p.setProcessEnvironment(env);
    // One stream keeps errors next to the output they belong to, and the whole of it becomes the
    // failure message in the tests. It also means that a check on out sees warnings from stderr.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Outcome o;
    o.finished = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
    o.code = p.exitCode();
    o.out = QString::fromUtf8(p.readAll());
    return o;
}

// Gives an empty string when the program is not on PATH, which is what initTestCase tests for.
QString tool(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

} // namespace

// initTestCase fills the paths below once, and the tests then share the one unpacked root. Qt Test
// runs none of them if it fails. Two tests put the conffile in its final place; each looks first
// whether that is done, so either can run alone or after the other. The temporary folder goes away
// with the object, and the packages and the root with it.
class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    QString appDeb_;
    QString serviceDeb_;
    QString root_;

    // Joins the two as they are, so the path has to begin with a slash: "/usr/bin/brimbell"
    // becomes the root's folder followed by /usr/bin/brimbell.
    QString rooted(const QString& path) const { return root_ + path; }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(work_.isValid());
        // Looking for the tools first names the missing one, instead of a later test failing on a
        // process that could not start.
        for (const char* needed : {"dpkg", "dpkg-deb", "dpkg-query", "lintian", "systemd-analyze",
                                   "desktop-file-validate", "appstreamcli"})
            QVERIFY2(!tool(QString::fromLatin1(needed)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is needed (scripts/install-deps installs it)")
                                    .arg(QLatin1String(needed))));

        // cpack installs the build tree into its own staging folder, strips
        // the programs and runs dpkg-shlibdeps for the dependencies.
        const QString out = work_.filePath(QStringLiteral("debs"));
        const Outcome cpack = run(
            QStringLiteral(BRIMBELL_CPACK),
            {QStringLiteral("--config"), QStringLiteral(BRIMBELL_CPACK_CONFIG), QStringLiteral("-B"), out});
        QVERIFY2(cpack.finished && cpack.code == 0, qPrintable(cpack.out));
        // The expected names carry the version and the architecture, so a package built with
        // another version or for another machine type is missed here, before anything is unpacked.
        appDeb_ = QDir(out).filePath(QStringLiteral("brimbell_" BRIMBELL_VERSION "_amd64.deb"));
        serviceDeb_ = QDir(out).filePath(QStringLiteral("brimbell-service_" BRIMBELL_VERSION "_amd64.deb"));
        QVERIFY2(QFile::exists(appDeb_), qPrintable(cpack.out));
        QVERIFY2(QFile::exists(serviceDeb_), qPrintable(cpack.out));

        // A root with an empty dpkg database and nothing else.
        root_ = work_.filePath(QStringLiteral("root"));
        for (const char* dir : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates"})
            QVERIFY(QDir().mkpath(rooted(QString::fromLatin1(dir))));
        // Opening for writing is enough to create the two files empty: a database in which no
        // package is known yet.
        for (const char* file : {"/var/lib/dpkg/status", "/var/lib/dpkg/available"}) {
            QFile f(rooted(QString::fromLatin1(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Their dependencies are this machine's, not the root's.
        const Outcome unpack =
            run(QStringLiteral("dpkg"), {QStringLiteral("--root=") + root_, QStringLiteral("--force-depends"),
                                         QStringLiteral("--unpack"), appDeb_, serviceDeb_});
        // Both packages go through one dpkg call, so a fault in either stops the whole run here
        // with dpkg's own text.
        QVERIFY2(unpack.finished && unpack.code == 0, qPrintable(unpack.out));
    }

    void lintianFindsNoError() {
        // A display limit of 0 means no limit. By default lintian cuts off a tag that repeats
        // often, and the output shown on failure would then be incomplete.
        const Outcome o =
            run(QStringLiteral("lintian"),
                {QStringLiteral("--fail-on"), QStringLiteral("error"), QStringLiteral("--tag-display-limit"),
                 QStringLiteral("0"), appDeb_, serviceDeb_});
        QVERIFY2(o.finished, "lintian did not finish");
        QVERIFY2(o.code == 0, qPrintable(o.out));
        // Looks for errors in the text as well as in the exit code. The multiline option lets ^
        // match after each line break; without it only an error on the very first line would be
        // found.
        QVERIFY2(
            !o.out.contains(QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)),
            qPrintable(o.out));
    }

    // What each package holds, and that dpkg knows it so.
    void packagesHoldTheirFiles_data() {
        // Each row names a package and a path as dpkg records it, without the root in front. Qt
        // Test runs packagesHoldTheirFiles once for each row, so one missing file does not hide
        // the others.
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("path");
        const QString app = QStringLiteral("brimbell");
        const QString service = QStringLiteral("brimbell-service");
        QTest::newRow("program") << app << QStringLiteral("/usr/bin/brimbell");
        QTest::newRow("cli") << app << QStringLiteral("/usr/bin/brimbell-cli");
        QTest::newRow("ads plugin") << app << QStringLiteral("/usr/lib/brimbell/libbrimbell_ad_pages.so");
        QTest::newRow("sound plugin") << app << QStringLiteral("/usr/lib/brimbell/libbrimbell_sound.so");
        QTest::newRow("menu entry") << app
                                    << QStringLiteral("/usr/share/applications/com.brimbell.app.desktop");
        QTest::newRow("metainfo") << app
                                  << QStringLiteral("/usr/share/metainfo/com.brimbell.app.metainfo.xml");
        // One arg() call fills both places of %1: size 16 gives hicolor/16x16/apps, size 256 gives
        // hicolor/256x256/apps.
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            QTest::addRow("icon %d", size)
                << app
                << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/com.brimbell.app.png").arg(size);
        QTest::newRow("program manual") << app << QStringLiteral("/usr/share/man/man1/brimbell.1.gz");
        QTest::newRow("program copyright") << app << QStringLiteral("/usr/share/doc/brimbell/copyright");
        QTest::newRow("service") << service << QStringLiteral("/usr/bin/brimbell-service");
        QTest::newRow("unit") << service << QStringLiteral("/lib/systemd/system/brimbell-service.service");
        // Unpacking leaves this one under another name, which is why the test accepts two names on
        // disk.
        QTest::newRow("config") << service << QStringLiteral("/etc/brimbell-service/config.json");
        QTest::newRow("guide") << service << QStringLiteral("/usr/share/doc/brimbell-service/README.md");
        QTest::newRow("service manual")
            << service << QStringLiteral("/usr/share/man/man8/brimbell-service.8.gz");
    }
    void packagesHoldTheirFiles() {
        QFETCH(QString, package);
        QFETCH(QString, path);
        // Reads the root's own database, not this machine's, so a package installed here cannot
        // make the test pass.
        const Outcome o = run(QStringLiteral("dpkg-query"),
                              {QStringLiteral("--root=") + root_, QStringLiteral("-L"), package});
        QVERIFY2(o.code == 0, qPrintable(o.out));
        // Compares whole lines. A search in the full text would find /usr/bin/brimbell inside
        // /usr/bin/brimbell-cli and pass without the program itself.
        QVERIFY2(o.out.split(u'\n').contains(path), qPrintable(path + u" not in " + package));
        // A conffile waits as .dpkg-new until the package is configured.
        const bool unpacked = QFile::exists(rooted(path)) || QFile::exists(rooted(path) + u".dpkg-new");
        // dpkg's list and the disk are checked apart: the first shows that the package claims the
        // file, the second that unpacking really put it there.
        QVERIFY2(unpacked, qPrintable(path));
    }

    void configIsAConffile() {
        // The Conffiles field holds more than the path, a checksum among other things, so the
        // check below looks for the path inside the text instead of comparing the whole.
        const Outcome o = run(QStringLiteral("dpkg-query"),
                              {QStringLiteral("--root=") + root_, QStringLiteral("-W"),
                               QStringLiteral("-f=${Conffiles}"), QStringLiteral("brimbell-service")});
        QVERIFY2(o.code == 0, qPrintable(o.out));
        QVERIFY2(o.out.contains(QStringLiteral("/etc/brimbell-service/config.json")), qPrintable(o.out));
        // What configuring would do with it; the scripts cannot run here.
        const QString conffile = rooted(QStringLiteral("/etc/brimbell-service/config.json"));
        // The file may already be in place if installedServiceAnswersHealthz ran before. Renaming
        // takes the .dpkg-new name away, which packagesHoldTheirFiles allows for by looking for
        // either name.
        if (!QFile::exists(conffile))
            QVERIFY(QFile::rename(conffile + u".dpkg-new", conffile));
        QFile f(conffile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // No secret is shipped in it: they come from the environment.
        QVERIFY(!text.contains("password"));
    }

    void maintainerScriptsAreSound() {
        const QString scripts = work_.filePath(QStringLiteral("control"));
        // Takes only the control files out of the package and runs none of them.
        const Outcome x =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), serviceDeb_, scripts});
        QVERIFY2(x.code == 0, qPrintable(x.out));
        for (const char* name : {"postinst", "prerm", "postrm"}) {
            const QString script = QDir(scripts).filePath(QString::fromLatin1(name));
            // dpkg runs these scripts as programs, so a script without its execute bit would fail
            // on installation even with correct contents.
            QVERIFY2(QFileInfo(script).isExecutable(), name);
            // With -n the shell parses the script without running it. That finds syntax errors
            // only; what the postinst does is tested in postinstMakesTheUserOnce.
            const Outcome sh = run(QStringLiteral("sh"), {QStringLiteral("-n"), script});
            QVERIFY2(sh.code == 0, qPrintable(sh.out));
        }
        QFile postinst(QDir(scripts).filePath(QStringLiteral("postinst")));
        QVERIFY(postinst.open(QIODevice::ReadOnly));
        const QByteArray text = postinst.readAll();
        QVERIFY(text.contains("adduser --system"));
        QVERIFY(text.contains("brimbell-service"));
    }

    // The postinst with stand-ins for the system's commands: PATH holds only
    // them, so nothing of this machine is changed, and a command the script
    // calls without a stand-in fails instead of running for real.
    void postinstMakesTheUserOnce_data() {
        // The third row has a user but no previous version. A script that judged by the version
        // argument would take it for a first install and add the user again; only one that asks
        // getent passes all three rows.
        QTest::addColumn<bool>("userExists");
        QTest::addColumn<QString>("previousVersion");
        QTest::newRow("first install") << false << QString();
        QTest::newRow("upgrade") << true << QStringLiteral("2.1.0");
        QTest::newRow("reinstall after remove") << true << QString();
    }
    void postinstMakesTheUserOnce() {
        QFETCH(bool, userExists);
        QFETCH(QString, previousVersion);
        // A folder apart from the one maintainerScriptsAreSound uses, so neither test depends on
        // the other. The first row unpacks it and the later rows find it there.
        const QString scripts = work_.filePath(QStringLiteral("control-postinst"));
        if (!QFile::exists(scripts)) {
            const Outcome x =
                run(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), serviceDeb_, scripts});
            QVERIFY2(x.code == 0, qPrintable(x.out));
        }
        // New for each row, and the log of calls lies in it too, so a row never reads calls made
        // by the one before.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString calls = bin.filePath(QStringLiteral("calls.log"));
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
            // The contents have to be written out before the shell runs the file, and the execute
            // bits set before the script can find it as a command.
            stub.close();
            QVERIFY(stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner));
        }
        // Starts empty instead of as a copy of this process's environment, so PATH and the two
        // STUB_ variables are all the script is given.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), bin.path());
        env.insert(QStringLiteral("STUB_CALLS"), calls);
        // 2 is what getent returns for a name it does not find, and 0 means it was found.
        env.insert(QStringLiteral("STUB_GETENT"), userExists ? QStringLiteral("0") : QStringLiteral("2"));
        // Called as dpkg calls it: "configure", then the version configured before. Without such a
        // version the argument is left out altogether.
        QStringList args{QDir(scripts).filePath(QStringLiteral("postinst")), QStringLiteral("configure")};
        if (!previousVersion.isEmpty())
            args << previousVersion;
        // The shell is named by its full path, because the script's PATH has no shell in it.
        const Outcome o = run(QStringLiteral("/bin/sh"), args, 30000, env);
        QVERIFY2(o.finished && o.code == 0, qPrintable(o.out));
        QFile log(calls);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Required in each row, so the script has to ask for the user even on an upgrade.
        QVERIFY(lines.contains(QStringLiteral("getent passwd brimbell-service")));
        // Picks the lines that begin with the command, since the name could also stand among
        // another command's arguments.
        const QStringList adds = lines.filter(QRegularExpression(QStringLiteral("^adduser ")));
        if (userExists) {
            QVERIFY2(adds.isEmpty(), qPrintable(adds.join(u'\n')));
        } else {
            QCOMPARE(adds.size(), 1);
            // Each option is looked for separately, so their order in the script is free.
            for (const QString& part :
                 {QStringLiteral("--system"), QStringLiteral("--group"),
                  QStringLiteral("--home /var/lib/brimbell-service"), QStringLiteral("--no-create-home")})
                QVERIFY2(adds.constFirst().contains(part), qPrintable(adds.constFirst()));
            // The leading space matters: the home folder /var/lib/brimbell-service also ends in
            // this name, but after a slash. So the name has to be an argument of its own, and the
            // last one.
            QVERIFY(adds.constFirst().endsWith(QStringLiteral(" brimbell-service")));
        }
        // Outside the branch above, so the data folder is made with this owner and mode 0750 in
        // all three rows. An upgrade thus puts a changed owner or mode right again. The whole line
        // is compared, so the order of the options counts here.
        QVERIFY(lines.contains(QStringLiteral(
            "install -d -o brimbell-service -g brimbell-service -m 0750 /var/lib/brimbell-service")));
        QVERIFY(lines.contains(QStringLiteral("deb-systemd-helper update-state brimbell-service.service")));
    }

    void unitIsHardened() {
        // A unit file has the sections and key=value lines of an INI file, so QSettings can read
        // these single values. The group has to be opened first; without it each value would come
        // back empty.
        QSettings unit(rooted(QStringLiteral("/lib/systemd/system/brimbell-service.service")),
                       QSettings::IniFormat);
        unit.beginGroup(QStringLiteral("Service"));
        QCOMPARE(unit.value(QStringLiteral("User")).toString(), QStringLiteral("brimbell-service"));
        QCOMPARE(unit.value(QStringLiteral("ExecStart")).toString(),
                 QStringLiteral("/usr/bin/brimbell-service --config /etc/brimbell-service/config.json"));
        // systemd takes this name relative to /var/lib, so it means the same folder that the
        // postinst creates and that ReadWritePaths has to contain below.
        QCOMPARE(unit.value(QStringLiteral("StateDirectory")).toString(), QStringLiteral("brimbell-service"));
        QCOMPARE(unit.value(QStringLiteral("ProtectSystem")).toString(), QStringLiteral("strict"));
        // The text is compared, not its meaning: systemd also accepts "true" or "1", but here only
        // "yes" passes.
        for (const char* key : {"NoNewPrivileges", "ProtectHome", "PrivateTmp", "PrivateDevices"})
            QCOMPARE(unit.value(QString::fromLatin1(key)).toString(), QStringLiteral("yes"));
        // With ProtectSystem at strict the file system is read-only to the service, so its data
        // folder has to be named here. The key can list several paths, hence the search instead of
        // a comparison.
        QVERIFY(unit.value(QStringLiteral("ReadWritePaths"))
                    .toString()
                    .contains(QStringLiteral("/var/lib/brimbell-service")));
        QVERIFY(!unit.value(QStringLiteral("RestrictAddressFamilies")).toString().isEmpty());

        // systemd's own reading of it, with the program at the root's path.
        const QString analyze = tool(QStringLiteral("systemd-analyze"));
        QFile in(rooted(QStringLiteral("/lib/systemd/system/brimbell-service.service")));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        const QByteArray exec = QByteArray("ExecStart=") + rooted(QStringLiteral("/usr/bin/")).toUtf8();
        // systemd-analyze verify looks for the program that ExecStart names, and /usr/bin on this
        // machine need not have it. Only the folder in front changes:
        // ExecStart=/usr/bin/brimbell-service becomes the same line with the root before /usr. The
        // config path stays as it is.
        text.replace(QByteArray("ExecStart=/usr/bin/"), exec);
        // The edit goes into a copy, so the unpacked unit stays as the package ships it. The copy
        // keeps the ending .service, from which systemd tells the kind of unit.
        const QString copy = work_.filePath(QStringLiteral("brimbell-service.service"));
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        // Closing writes the text out; otherwise systemd-analyze could read an empty or partial
        // file.
        out.close();
        const Outcome o = run(analyze, {QStringLiteral("verify"), copy});
        QVERIFY2(o.code == 0, qPrintable(o.out));
        // systemd's exposure rating, 0 (confined) to 10 (unprotected): the
        // unit rates 1.5; more than 2 means a protection went missing.
        const Outcome security = run(analyze, {QStringLiteral("security"), QStringLiteral("--offline=true"),
                                               QStringLiteral("--threshold=20"), copy});
        // The threshold counts in tenths: 20 stands for 2.0, and the unit's 1.5 passes as 15.
        // Above it systemd-analyze ends with an error code. In offline mode it rates the file
        // itself and needs no running systemd.
        QVERIFY2(security.code == 0, qPrintable(security.out));
    }

    void desktopEntryAndMetainfoValidate() {
        const QString entry = rooted(QStringLiteral("/usr/share/applications/com.brimbell.app.desktop"));
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        // A bare name, which the desktop looks up on PATH; the next check joins it to the root's
        // /usr/bin to see that this program is there and can be run.
        QCOMPARE(desktop.value(QStringLiteral("Exec")).toString(), QStringLiteral("brimbell"));
        QVERIFY(
            QFileInfo(rooted(QStringLiteral("/usr/bin/")) + desktop.value(QStringLiteral("Exec")).toString())
                .isExecutable());
        QCOMPARE(desktop.value(QStringLiteral("Icon")).toString(), QStringLiteral("com.brimbell.app"));
        // The output has to be empty as well, because the tool reports warnings and hints without
        // an error code.
        const Outcome valid = run(tool(QStringLiteral("desktop-file-validate")), {entry});
        QVERIFY2(valid.code == 0 && valid.out.isEmpty(), qPrintable(valid.out));
        const QString metainfo = rooted(QStringLiteral("/usr/share/metainfo/com.brimbell.app.metainfo.xml"));
        QFile m(metainfo);
        QVERIFY(m.open(QIODevice::ReadOnly));
        const QByteArray xml = m.readAll();
        QVERIFY(xml.contains("<id>com.brimbell.app</id>"));
        QVERIFY(xml.contains("<launchable type=\"desktop-id\">com.brimbell.app.desktop</launchable>"));
        // Ties the metainfo to the version being built: raising the version without adding a
        // release entry fails here. The text stops after the version because other attributes may
        // follow.
        QVERIFY(xml.contains("<release version=\"" BRIMBELL_VERSION "\""));
        // Every screenshot it names is one of docs/screenshots.
        const QRegularExpression image(QStringLiteral("<image>[^<]*/([^/<]+\\.png)</image>"));
        int images = 0;
        // The pattern keeps what follows the last slash, so an address ending in
        // /docs/screenshots/main.png gives main.png. An image with another ending than .png does
        // not match and is not counted.
        for (auto it = image.globalMatch(QString::fromUtf8(xml)); it.hasNext(); ++images) {
            const QString name = it.next().captured(1);
            // The source folder comes from the environment when the test runs, not from the build
            // as the version does. Without it the path starts at /docs and the check fails.
            QVERIFY2(
                QFile::exists(qEnvironmentVariable("BRIMBELL_SOURCE_DIR") + u"/docs/screenshots/" + name),
                qPrintable(name));
        }
        // With no match at all the loop would check nothing and pass, so at least one image has to
        // be found.
        QVERIFY(images > 0);
        // --no-net keeps the validation from fetching the addresses in the file, so the result
        // does not depend on the network.
        const Outcome appstream = run(tool(QStringLiteral("appstreamcli")),
                                      {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
        QVERIFY2(appstream.code == 0, qPrintable(appstream.out));
    }

    // The program loads the ads plugin from ../lib/brimbell beside itself:
    // there in the root, with its plugin metadata kept through the strip.
    void adsPluginWhereTheProgramLooks() {
        // Built from the program's folder through "..", the way the program goes, so moving either
        // the program or the plugin in the package breaks it.
        const QString plugin = QDir(rooted(QStringLiteral("/usr/bin/")) + QStringLiteral("../lib/brimbell"))
                                   .absoluteFilePath(QStringLiteral("libbrimbell_ad_pages.so"));
        QVERIFY(QFile::exists(plugin));
        QPluginLoader loader(plugin);
        // metaData() reads the description out of the file without loading the library, so none of
        // the plugin's code runs and its dependencies do not matter here.
        const QJsonObject meta = loader.metaData();
        QVERIFY2(meta.value(QStringLiteral("IID")).toString() == QStringLiteral("app.brimbell.AdPages/1"),
                 qPrintable(QString::fromUtf8(QJsonDocument(meta).toJson())));
    }

    void installedProgramTellsItsVersion_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("brimbell") << QStringLiteral("brimbell");
        QTest::newRow("brimbell-cli") << QStringLiteral("brimbell-cli");
        QTest::newRow("brimbell-service") << QStringLiteral("brimbell-service");
    }
    void installedProgramTellsItsVersion() {
        QFETCH(QString, program);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without an X display the program has to answer --version before it needs a screen, as in
        // a plain terminal session or a build job.
        env.remove(QStringLiteral("DISPLAY"));
        const Outcome o =
            run(rooted(QStringLiteral("/usr/bin/") + program), {QStringLiteral("--version")}, 30000, env);
        QVERIFY2(o.finished && o.code == 0, qPrintable(o.out));
        // The whole output is compared and stderr is part of it, so a single warning on start
        // fails the row. The expected text is the program's name, a space, the version and a line
        // break.
        QCOMPARE(o.out, program + QStringLiteral(" " BRIMBELL_VERSION "\n"));
    }

    // The installed service with the installed config: it starts, answers
    // /healthz and stops cleanly on SIGTERM, as systemd stops it.
    void installedServiceAnswersHealthz() {
        const QString conffile = rooted(QStringLiteral("/etc/brimbell-service/config.json"));
        // Copies where configIsAConffile renames, so the .dpkg-new file stays. Whichever of the
        // two tests comes second finds the file in place and leaves it.
        if (!QFile::exists(conffile))
            QVERIFY(QFile::copy(conffile + u".dpkg-new", conffile));
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QProcess service;
        // Kept apart because the loop below looks for the address on stderr alone.
        service.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 lets the system choose a free port, so the test cannot clash with a running
        // service. Data and mail both go to the temporary folder instead of the places the config
        // names.
        service.start(rooted(QStringLiteral("/usr/bin/brimbell-service")),
                      {QStringLiteral("--config"), conffile, QStringLiteral("--data-dir"), data.path(),
                       QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--mail"),
                       QStringLiteral("outbox:") + data.filePath(QStringLiteral("outbox"))});
        QVERIFY(service.waitForStarted());
        static const QRegularExpression announced(
            QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        QString err;
        QRegularExpressionMatch m;
        // Waits up to 30 seconds but also stops when the service has ended, so a failed start is
        // reported at once. The wait succeeds in both cases, and only the check after it tells
        // whether the address was seen.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // A read returns only what is new, and the line can arrive in pieces, so
                         // the pieces are gathered and the whole is searched each time.
                         err += QString::fromUtf8(service.readAllStandardError());
                         m = announced.match(err);
                         return m.hasMatch() || service.state() == QProcess::NotRunning;
                     },
                     30000),
                 qPrintable(err));
        QVERIFY2(m.hasMatch(), qPrintable(err));

        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/healthz").arg(m.captured(1))));
        // Declared after the manager, so the reply is destroyed first, while the manager it came
        // from still exists.
        std::unique_ptr<QNetworkReply> reply(net.get(request));
        // Set up before the event loop runs again; the reply can only finish inside done.wait(),
        // so the signal cannot be missed.
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Shows that --data-dir was followed and that the database exists by the time the service
        // answers.
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("brimbell-service.sqlite3"))));

        // Sends SIGTERM on Unix. A program that does not handle the signal is ended by it, and Qt
        // reports that as a crash, so the normal exit with code 0 shows that the service shut down
        // by itself.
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
        // Has to match XDG_DATA_HOME below plus the program's own folder name, or the program
        // would not find the settings written here and would start with its defaults.
        const QString appDir = home.filePath(QStringLiteral("data/com.brimbell.app"));
        QVERIFY(QDir().mkpath(appDir));
        {
            // The inner block closes the file, and so writes it out, before the program starts.
            // The two raw strings join into one JSON object: the first ends in a comma, the second
            // begins with the next key.
            QFile f(QDir(appDir).filePath(QStringLiteral("render-setting.json")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"delayMindMin":5,"lang":"zh-CN","runWithSystem":true,"miniWithRun":true,)"
                    R"("turnonAfterEdit":true})");
        }
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("runtime"))));
        // A runtime folder has to belong to its user alone; Qt warns about one that is open to
        // others.
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG folders all point into the temporary folder, so the program neither
        // reads the settings of whoever runs the test nor leaves an autostart entry in their
        // session.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        // The offscreen platform draws into memory, so the program starts without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Nowhere to sign in: the test needs only the start.
        env.insert(QStringLiteral("BRIMBELL_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
        const QString installed = rooted(QStringLiteral("/usr/bin/brimbell"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(installed, {QStringLiteral("--autostart")});
        QVERIFY(program.waitForStarted());
        const QString entry = home.filePath(QStringLiteral("config/autostart/com.brimbell.app.desktop"));
        // Also ends when the program does, so a crash on start does not use up the full minute.
        const bool written = QTest::qWaitFor(
            [&] { return QFile::exists(entry) || program.state() == QProcess::NotRunning; }, 60000);
        const QString output = QString::fromUtf8(program.readAll());
        // Once the entry is there the program has done what is tested, and it would otherwise go
        // on running. Waiting afterwards lets it end before its folders are removed.
        program.kill();
        program.waitForFinished(10000);
        // written is also true when the program ended without an entry, so the file is looked for
        // again; the output gathered above then says why it is missing.
        QVERIFY2(written && QFile::exists(entry), qPrintable(output));

        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        const QString exec = desktop.value(QStringLiteral("Exec")).toString();
        // The canonical path has symbolic links resolved, so the comparison holds even when the
        // temporary folder is reached through a link.
        QCOMPARE(exec, QFileInfo(installed).canonicalFilePath() + QStringLiteral(" --autostart"));
        // Takes the text before the first space, the program without its --autostart argument.
        QVERIFY(QFileInfo(exec.section(u' ', 0, 0)).isExecutable());
    }
};

// Gives the tests an application object without a GUI. That is enough for the event loop the
// network request and the waiting need, and the test itself runs without a display.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
