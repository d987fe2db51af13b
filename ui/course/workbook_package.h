// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <memory>

struct zip;
struct zip_file;

namespace brimbell {

// The zip container of a workbook, opened over bytes that come from outside.
// It refuses packages that would unpack beyond their limits and hands out
// parts as XML streams, so a part is never unpacked whole into memory.
class WorkbookPackage {
public:
    static constexpr qint64 kMaxPartBytes = qint64(64) << 20;
    static constexpr qint64 kMaxPackageBytes = qint64(256) << 20;
    static constexpr qint64 kMaxEntries = 10000;
    static constexpr int kMaxXmlDepth = 256;

    WorkbookPackage();
    ~WorkbookPackage();
    WorkbookPackage(const WorkbookPackage&) = delete;
    WorkbookPackage& operator=(const WorkbookPackage&) = delete;

    // False with error set when the bytes are no zip package within the limits.
    // The bytes must outlive the package.
    bool open(const QByteArray& bytes, QString* error);

    // The entry's name as stored, or empty. Falls back to a case-insensitive
    // match, as some writers differ in case from their relationships.
    QString find(const QString& name) const;

    class XmlPart;
    // Null with error set when the part is missing or cannot be opened.
    std::unique_ptr<XmlPart> openXml(const QString& name, QString* error);

private:
    friend class XmlPart;
    zip* archive_ = nullptr;
    qint64 budget_ = kMaxPackageBytes; // bytes still allowed to unpack
};

// One part read as XML. next() is the only way forward: it refuses DTDs
// (and so every entity declaration) and nesting beyond kMaxXmlDepth, and
// stops at the part's and the package's size limits.
class WorkbookPackage::XmlPart {
public:
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // The next token; false at the end of the document or on any error.
    bool next();
    QXmlStreamReader& xml() { return xml_; }
    bool isStart() const { return xml_.tokenType() == QXmlStreamReader::StartElement; }
    bool isEnd() const { return xml_.tokenType() == QXmlStreamReader::EndElement; }
    QStringView name() const { return xml_.name(); }
    // An attribute of the element just started, by its local name (so
    // "r:id" is "id"); empty when absent.
    static QStringView attr(const QXmlStreamAttributes& attributes, QLatin1StringView localName);
    int depth() const { return depth_; }
    // Skips to the end of the element just started.
    void skip();
    // The text of the element just started, nested elements included.
    QString text();
    // Empty unless reading failed; a clean end of document is no failure.
    QString error() const;
    // The failure was a limit or a DTD (a hostile file), not broken XML.
    bool refused() const { return refused_; }

private:
    friend class WorkbookPackage;
    XmlPart(WorkbookPackage* package, QString name, zip_file* file);
    bool feed();
    bool fail(const QString& why, bool refusal = false);

    WorkbookPackage* package_;
    QString name_;
    zip_file* file_;
    qint64 unpacked_ = 0;
    bool atEnd_ = false;
    bool rootClosed_ = false;
    QByteArray buffer_;
    QXmlStreamReader xml_;
    int depth_ = 0;
    QString error_;
    bool refused_ = false;
};

} // namespace brimbell
