// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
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
    static constexpr qint64 maxPartBytes = qint64(64) << 20;
    static constexpr qint64 maxPackageBytes = qint64(256) << 20;
    static constexpr qint64 maxEntries = 10000;
    static constexpr int maxXmlDepth = 256;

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
    qint64 budget_ = maxPackageBytes; // bytes still allowed to unpack
};

// One part read as XML. next() is the only way forward: it refuses DTDs
// (and so every entity declaration) and nesting beyond maxXmlDepth, and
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
    // Drops the rest of the open element `qualifiedName` without parsing it:
    // finds its end tag in the raw bytes and goes on after it with a fresh
    // reader, as if the element had been read. `ancestors` are the qualified
    // names of the elements open between the root and it. For big parts whose
    // tail holds nothing wanted; false (and nothing done) when the part is
    // not UTF-8. The search starts where the reader stands; a CDATA section
    // holding the end tag would end the skip early and make the rest fail to
    // parse: a refusal, never a wrong read.
    bool skipRaw(const QString& qualifiedName, const QStringList& ancestors = {});
    // The text of the element just started, nested elements included.
    QString text();
    // The same text, kept in `storage` (no heap for short texts) and valid
    // while it lives; for values read once and parsed at once.
    using TextBuffer = QVarLengthArray<char16_t, 64>;
    QStringView text(TextBuffer& storage);
    // Empty unless reading failed; a clean end of document is no failure.
    QString error() const;
    // The failure was a limit or a DTD (a hostile file), not broken XML.
    bool refused() const { return refused_; }

private:
    friend class WorkbookPackage;
    XmlPart(WorkbookPackage* package, QString name, zip_file* file);
    bool feed();
    // The next raw chunk, counted against the limits; empty at the end.
    QByteArray readChunk();
    // The next bytes for the reader: at most sliceBytes of what is unpacked and
    // not yet given, so that a restart after skipRaw hands the reader little
    // it has already had decoded.
    QByteArray nextRaw();
    void restartWith(QByteArrayView rest, const QStringList& ancestors);
    bool fail(const QString& why, bool refusal = false);

    WorkbookPackage* package_;
    QString name_;
    zip_file* file_;
    qint64 unpacked_ = 0;
    bool atEnd_ = false;
    bool rootClosed_ = false;
    QByteArray buffer_;  // the bytes fed last
    QByteArray pending_; // unpacked, from pendingAt_ not yet fed
    qsizetype pendingAt_ = 0;
    QByteArray head_; // the restart's opening tags, for headAncestors_
    QStringList headAncestors_;
    qint64 charsBefore_ = 0; // UTF-16 units the reader got before buffer_
    QString rootName_;
    QXmlStreamNamespaceDeclarations namespaces_; // declared on the root and its children
    QXmlStreamReader xml_;
    int depth_ = 0;
    QString error_;
    bool refused_ = false;
};

} // namespace brimbell
