// SPDX-License-Identifier: MIT
// Small workbooks built in the tests, and the outside producers (Python
// libraries, LibreOffice) run into a temporary folder.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <zip.h>

namespace brimbell::testing {

using Entries = QList<QPair<QString, QByteArray>>;

// A zip package of the entries, written by libzip into dir. level < 0 stores.
inline QByteArray zipOf(const Entries& entries, const QString& dir, int level = -1) {
    const QString path =
        QDir(dir).filePath(QStringLiteral("package-%1.zip").arg(qHash(entries.size() * 31 + level)));
    QFile::remove(path);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return {};
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(src);
            zip_discard(z);
            return {};
        }
        if (level < 0)
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
        else
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level));
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline QByteArray xmlEscape(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// A cell of a hand-built sheet: its reference and inline text (or, with
// raw set, the whole <c> element).
struct TestCell {
    QString ref;
    QString text;
    QByteArray raw;
};

inline const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of one sheet "Sheet1" holding sheetXml, with optional styles.
inline Entries workbookEntries(const QByteArray& sheetXml, const QByteArray& stylesXml = {},
                               const QByteArray& workbookXml = {}) {
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    QByteArray wbRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (!stylesXml.isEmpty())
        wbRels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/styles\" Target=\"styles.xml\"/>";
    wbRels += "</Relationships>";
    const QByteArray wb =
        !workbookXml.isEmpty()
            ? workbookXml
            : QByteArray("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
                  "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    Entries e{{QStringLiteral("_rels/.rels"), rels},
              {QStringLiteral("xl/workbook.xml"), wb},
              {QStringLiteral("xl/_rels/workbook.xml.rels"), wbRels},
              {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml}};
    if (!stylesXml.isEmpty())
        e.append({QStringLiteral("xl/styles.xml"), stylesXml});
    return e;
}

// sheetData from rows of texts (row i is sheet row i + 1, column j column
// j + 1; empty texts are left out) plus merged areas.
inline QByteArray sheetXmlOf(const QList<QStringList>& rows, const QStringList& merges = {}) {
    QByteArray x = QByteArray("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMainNs + "\"><sheetData>";
    for (qsizetype r = 0; r < rows.size(); ++r) {
        x += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].isEmpty())
                continue;
            QString col;
            for (qsizetype n = c + 1; n > 0; n = (n - 1) / 26)
                col.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
            x += "<c r=\"" + col.toLatin1() + QByteArray::number(r + 1) + "\" t=\"inlineStr\"><is><t>" +
                 xmlEscape(rows[r][c]) + "</t></is></c>";
        }
        x += "</row>";
    }
    x += "</sheetData>";
    if (!merges.isEmpty()) {
        x += "<mergeCells count=\"" + QByteArray::number(merges.size()) + "\">";
        for (const QString& m : merges)
            x += "<mergeCell ref=\"" + m.toLatin1() + "\"/>";
        x += "</mergeCells>";
    }
    x += "</worksheet>";
    return x;
}

// Debian's interpreter, whose python3-openpyxl and python3-xlsxwriter the
// tests use (a python3 earlier in PATH may lack them).
inline QString python() {
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs one of the producer scripts of tests/course/producers with args;
// empty on success, else what went wrong.
inline QString runProducer(const QString& script, const QStringList& args) {
    const QString path = QDir(qEnvironmentVariable("BRIMBELL_SOURCE_DIR"))
                             .filePath(QStringLiteral("tests/course/producers/") + script);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python(), QStringList{path} + args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return script + QStringLiteral(" did not finish");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return script + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAll());
    return {};
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Converts the .ods to dir/lo-out/<its name>.xlsx with LibreOffice, with a
// profile of its own in dir, so it neither meets a running instance nor
// writes into the user's home; empty on success, else what went wrong.
inline QString convertWithLibreOffice(const QDir& dir, const QString& ods) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("lo-home")));
    QDir().mkpath(dir.filePath(QStringLiteral("lo-home")));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("lo-profile"))).toString();
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
             QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--convert-to"),
             QStringLiteral("xlsx"), QStringLiteral("--outdir"), dir.filePath(QStringLiteral("lo-out")),
             ods});
    if (!p.waitForStarted(10000))
        return QStringLiteral("soffice did not start");
    if (!p.waitForFinished(150000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("soffice did not finish");
    }
    const QString out =
        dir.filePath(QStringLiteral("lo-out/") + QFileInfo(ods).completeBaseName() + QStringLiteral(".xlsx"));
    if (!QFileInfo::exists(out))
        return QStringLiteral("soffice wrote nothing: ") + QString::fromUtf8(p.readAll());
    return {};
}

// The workbooks the reader is tested on: the built-in template and what
// openpyxl, xlsxwriter (one small, one 500 x 60) and LibreOffice write,
// made in dir, as (key, file); empty on success, else what went wrong.
struct TestWorkbook {
    QString key;
    QString file;
};

inline QString makeTestWorkbooks(const QDir& dir, QList<TestWorkbook>* books) {
    const QString tmpl = QDir(qEnvironmentVariable("BRIMBELL_SOURCE_DIR"))
                             .filePath(QStringLiteral("assets/templates/course-template.xlsx"));
    if (!QFileInfo::exists(tmpl))
        return QStringLiteral("no template at ") + tmpl;
    books->append({QStringLiteral("template"), tmpl});
    auto in = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    QString e = runProducer(QStringLiteral("openpyxl_book.py"), {in("openpyxl.xlsx")});
    if (!e.isEmpty())
        return e;
    books->append({QStringLiteral("openpyxl"), in("openpyxl.xlsx")});
    e = runProducer(QStringLiteral("xlsxwriter_book.py"), {in("xlsxwriter.xlsx"), in("large.xlsx")});
    if (!e.isEmpty())
        return e;
    books->append({QStringLiteral("xlsxwriter"), in("xlsxwriter.xlsx")});
    books->append({QStringLiteral("large"), in("large.xlsx")});
    e = runProducer(QStringLiteral("ods_book.py"), {in("libreoffice.ods")});
    if (e.isEmpty())
        e = convertWithLibreOffice(dir, in("libreoffice.ods"));
    if (!e.isEmpty())
        return e;
    books->append({QStringLiteral("libreoffice"), in("lo-out/libreoffice.xlsx")});
    return {};
}

} // namespace brimbell::testing
