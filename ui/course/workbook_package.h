// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
#include <memory>
#include <string>
#include <vector>

struct zip;
struct zip_file;
struct XML_ParserStruct;

namespace brimbell {

// The zip container of a workbook, opened over bytes that come from outside.
// It refuses packages that would unpack beyond their limits and hands out
// parts as XML event streams, so a part is never unpacked whole into memory.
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

// One part read as XML with expat, pulled one event at a time. next() is
// the only way forward: it refuses DTDs (and so every entity declaration)
// and nesting beyond maxXmlDepth, and stops at the part's and the package's
// size limits. Names are local names (the namespace dropped), and names,
// attribute values and texts are UTF-8, valid until the next call of next().
class WorkbookPackage::XmlPart {
public:
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // The next event (start tag, end tag or text); false at the end of the
    // root element, the end of the document or on any error.
    bool next();
    bool isStart() const { return current_ && current_->kind == Kind::Start; }
    bool isEnd() const { return current_ && current_->kind == Kind::End; }
    bool isText() const { return current_ && current_->kind == Kind::Text; }
    // The element's local name ("row" for "x:row"); for a text, its bytes.
    QByteArrayView name() const;
    // An attribute of the element just started, by its local name (so
    // "r:id" is "id"); empty when absent.
    QByteArrayView attr(QByteArrayView localName) const;
    int depth() const { return depth_; }
    // Skips to the end of the element just started.
    void skip();
    // The text of the element just started, nested elements included.
    QString text();
    // The same text as UTF-8, kept in `storage` (no heap for short texts) and
    // valid while it lives; for values read once and parsed at once.
    using TextBuffer = QVarLengthArray<char, 64>;
    QByteArrayView text(TextBuffer& storage);
    // Empty unless reading failed; a clean end of document is no failure.
    QString error() const;
    // The failure was a limit or a DTD (a hostile file), not broken XML.
    bool refused() const { return refused_; }

private:
    friend class WorkbookPackage;
    friend struct XmlHandlers;
    enum class Kind : quint8 { Start, End, Text };
    // An event as expat reported it, its strings copied into arena_ (expat
    // reuses its own storage once a handler returns).
    struct Event {
        Kind kind;
        qsizetype at; // name or text in arena_
        qsizetype size;
        qsizetype firstAttr; // in attrs_: name and value spans, two per attribute
        qsizetype attrCount;
    };
    struct Span {
        qsizetype at;
        qsizetype size;
    };

    XmlPart(WorkbookPackage* package, QString name, zip_file* file);
    // Parses on until events are queued; false when none will come.
    bool parseMore();
    bool fail(const QString& why, bool refusal = false);
    QByteArrayView view(qsizetype at, qsizetype size) const {
        return QByteArrayView(arena_.data() + at, size);
    }

    WorkbookPackage* package_;
    QString name_;
    zip_file* file_;
    XML_ParserStruct* parser_ = nullptr;
    qint64 unpacked_ = 0;
    qsizetype readBytes_; // the next read's size, grown while a token spans reads
    bool inputDone_ = false;
    bool suspended_ = false; // paused with a full queue
    bool pausing_ = false;
    bool rootEnded_ = false;
    bool rootClosed_ = false;
    int parseDepth_ = 0; // where expat stands, ahead of depth_
    // The queue: events of the bytes parsed last, not yet handed out.
    std::vector<Event> events_;
    std::vector<Span> attrs_;
    std::string arena_;
    size_t nextEvent_ = 0;
    const Event* current_ = nullptr;
    int depth_ = 0;
    // A failure met while parsing, reported once the events before it are out.
    QString pendingError_;
    bool pendingRefusal_ = false;
    QString error_;
    bool refused_ = false;
};

} // namespace brimbell
