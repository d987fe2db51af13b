// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
#include <array>
#include <memory>
#include <string>
#include <vector>

struct zip;
struct zip_file;
struct XML_ParserStruct;

namespace brimbell {

class XmlScanner;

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

    // For tests and the fuzzer: a part over bytes in memory, as if unpacked
    // from this package (its limits count), named `name` in failures. The
    // bytes must outlive the part. readBytes, when given, is how much is
    // read at a time at least, so tests can put the reads' edges anywhere.
    std::unique_ptr<XmlPart> openXmlBytes(QByteArrayView bytes, const QString& name, qsizetype readBytes = 0);

    // How parts are read: with the scanner for plain XML first, expat taking
    // over where the scanner stops (the default), or with expat alone. Both
    // give the same events and failures; tests and the fuzzer compare them.
    enum class XmlReading { Scanner, ExpatOnly };
    static void setXmlReading(XmlReading how);

private:
    friend class XmlPart;
    zip* archive_ = nullptr;
    qint64 budget_ = maxPackageBytes; // bytes still allowed to unpack
    XML_ParserStruct* spareParser_ = nullptr;
    std::unique_ptr<XmlScanner> spareScanner_;
};

// One part read as XML, pulled one event at a time: plain XML with
// XmlScanner, and from the first thing the scanner leaves alone on with
// expat. next() is the only way forward: it refuses DTDs (and so every
// entity declaration) and nesting beyond maxXmlDepth, and stops at the
// part's and the package's size limits. Names are local names (the
// namespace dropped); names, attribute values and texts are UTF-8, valid
// until the next call of next(). A text comes whole, as one event, up to the
// next tag.
class WorkbookPackage::XmlPart {
public:
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // The next event (start tag, end tag or text); false after the end of
    // the root element, at the end of the document or on any error.
    bool next();
    bool isStart() const { return current_ && current_->kind == Kind::Start; }
    bool isEnd() const { return current_ && current_->kind == Kind::End; }
    bool isText() const { return current_ && current_->kind == Kind::Text; }
    // The element's local name ("row" for "x:row"); for a text, its bytes.
    QByteArrayView name() const;
    // An attribute of the element just started, by its local name (so
    // "r:id" is "id"); empty when absent.
    QByteArrayView attr(QByteArrayView localName) const;
    // The element's attributes in document order (namespace declarations
    // are none), by local name.
    int attrCount() const;
    QByteArrayView attrName(int i) const;
    QByteArrayView attrValue(int i) const;
    int depth() const { return depth_; }
    // Skips to the end of the element just started.
    void skip();
    // Right after an end tag (or a skip), drops the rest of the element that
    // holds it without parsing it: finds that element's end tag in the raw
    // bytes (passing over comments, CDATA sections and processing
    // instructions) and goes on after it, as if the element had been read.
    // For big parts whose tail holds nothing wanted; false (and nothing
    // done) when the part is not UTF-8, the element lies deeper than
    // maxRawDepth, or (with expat) reading on is as cheap (many namespace
    // declarations to reopen, or expat already past the failure or the end).
    bool skipRaw();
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
    // Everything so far was read by the scanner: expat has not taken over.
    bool scannedOnly() const { return scanning_; }

    static constexpr int maxRawDepth = 4;

private:
    friend class WorkbookPackage;
    friend struct XmlHandlers;
    // Namespace is a declaration made on the next start tag; it is handled
    // inside next() and never handed out.
    enum class Kind : quint8 { Start, End, Text, Namespace };
    // An event as expat reported it, its strings copied into arena_ (expat
    // reuses its own storage once a handler returns).
    struct Span {
        qsizetype at = 0;
        qsizetype size = 0;
    };
    struct Event {
        Kind kind;
        Span name;               // the local name, the text, or a declaration's prefix
        Span other;              // the prefix of a tag, or a declaration's namespace
        qsizetype firstAttr = 0; // in attrs_: name and value spans, two per attribute
        qsizetype attrCount = 0;
        qint64 endsAt = 0; // the stream offset after the tag
    };
    struct Declaration {
        int depth;
        QByteArray prefix;
        QByteArray uri;
    };

    XmlPart(WorkbookPackage* package, QString name, zip_file* file, QByteArrayView memory = {});
    // The scanner's way: the next event, or false (then either a failure
    // is pending or expat has taken over).
    bool scanNext();
    bool scanSkipRaw();
    // Drops the bytes scanned from buf_; appends the next ones to it,
    // false at the end or on a failure.
    void dropScanned();
    bool appendBytes(QByteArray& to);
    // Appends the next chunk to window; false at the end (inputDone_) or
    // on a failure.
    bool appendChunk(QByteArray& window);
    // Where the end tag `</name>` ends in bytes from at on, passing over
    // comments, CDATA and instructions and reading on with `more` while it
    // is not there (what was passed over is dropped from bytes, its line
    // feeds added to *lines); -1 with the failure set when the part ends
    // first or reading fails.
    qsizetype findEndReading(QByteArray& bytes, qsizetype at, const QByteArray& name, qint64* lines,
                             bool (XmlPart::*more)(QByteArray&));
    // expat goes on from where the scanner stopped.
    void handOver();
    // Up to max bytes of the part, counted against the limits: how many, 0
    // at the end, -1 on a failure (then pendingError_ is set).
    qint64 unpack(char* to, qsizetype max);
    void startExpat();
    void startParser();
    // Parses on until events are queued; false when none will come.
    bool parseMore();
    // The next bytes of the part, counted against the limits, in chunk_;
    // false at the end or on a failure (then pendingError_ is set).
    bool readChunk();
    void restartWith(QByteArray bytes, qsizetype restAt);
    // Starts expat over on `head` (the open elements reopened, to be
    // swallowed), then bytes from restAt on.
    void restartExpat(const QByteArray& head, QByteArray bytes, qsizetype restAt);
    QString badXml() const;
    // Keeps a declaration on the element at level for restarts, or stops
    // keeping any (raw skips give way then) when there are too many.
    void keepDeclaration(int level, QByteArrayView prefix, QByteArrayView uri);
    // Forgets the declarations of the elements closed.
    void dropDeclarations();
    bool fail(const QString& why, bool refusal = false);
    QByteArrayView view(Span s) const { return QByteArrayView(arena_.data() + s.at, s.size); }

    WorkbookPackage* package_;
    QString name_;
    zip_file* file_;
    QByteArrayView memory_; // the bytes when there is no file
    qsizetype memoryAt_ = 0;
    qsizetype readBytes_ = 0; // 0: the usual sizes
    XML_ParserStruct* parser_ = nullptr;
    // While scanning_, the part's bytes not yet dropped are in buf_, scanned
    // up to scanAt_, and current_ is scanEvent_.
    std::unique_ptr<XmlScanner> scanner_;
    bool scanning_ = false;
    QByteArray buf_;
    qsizetype scanAt_ = 0;
    Event scanEvent_{};
    // Line feeds before the bytes held (buf_ while scanning, else chunk_),
    // and before what expat was given since it last started, so its
    // failures name the part's line whatever was skipped or scanned.
    qint64 linesBefore_ = 0;
    qint64 lineBase_ = 0;
    qint64 unpacked_ = 0;
    qsizetype feedBytes_;    // what expat gets next, grown while a token spans feeds
    QByteArray chunk_;       // the bytes read last
    qsizetype fedTo_ = 0;    // how much of them expat got
    qint64 chunkAt_ = 0;     // their offset in what the parser was fed
    bool inputDone_ = false; // the part is read to its end
    bool finalFed_ = false;  // expat was told so
    bool suspended_ = false; // paused with a full queue
    bool pausing_ = false;
    bool rootEnded_ = false;  // expat passed the root's end tag
    bool rootClosed_ = false; // the root's end tag was handed out
    bool utf8_ = true;        // raw skipping needs the bytes to be UTF-8
    int parseDepth_ = 0;      // where expat stands, ahead of depth_
    int swallow_ = 0;         // start tags of a restart's head still to drop
    // The queue: events of the bytes parsed last, not yet handed out.
    std::vector<Event> events_;
    std::vector<Span> attrs_;
    std::string arena_;
    size_t nextEvent_ = 0;
    const Event* current_ = nullptr;
    int depth_ = 0;
    // The offset, in what the parser was fed, right after the end tag handed
    // out last; -1 when the last event was no end tag.
    qint64 rawAt_ = -1;
    // What a restart needs: the open elements' qualified names and the
    // namespaces declared on them.
    std::array<std::string, maxRawDepth> openNames_;
    std::vector<Declaration> declarations_;
    qsizetype declarationBytes_ = 0;
    bool rawBlocked_ = false; // too many declarations: no raw skipping in this part
    // A failure met while parsing, reported once the events before it are out.
    QString pendingError_;
    bool pendingRefusal_ = false;
    QString error_;
    bool refused_ = false;
};

} // namespace brimbell
