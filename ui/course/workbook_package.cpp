// SPDX-License-Identifier: MIT
#include "ui/course/workbook_package.h"

#include "ui/course/xml_scanner.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <expat.h>
#include <utility>
#include <zip.h>

namespace brimbell {

namespace {

// What is read from the part at a time (small: parts are left as soon as
// what is wanted is read, and nothing beyond is unpacked), and what expat is
// given of it at a time: a restart after skipRaw drops what expat parsed
// ahead, which this bounds.
constexpr qsizetype chunkBytes = 4 * 1024;
constexpr qsizetype sliceBytes = 4 * 1024;
// Events queued before expat is paused: bounds the queue whatever a chunk
// holds, and the parsing thrown away when the rest of an element is skipped.
constexpr size_t maxQueuedEvents = 8;
// Separates the namespace from the local name in expat's names; no XML
// name or namespace may hold it.
constexpr char nsSeparator = '\x01';
// What the scanner reads at a time (it keeps nothing it scanned, so more
// at once costs no memory to speak of and fewer calls into the unpacker).
constexpr qsizetype scanReadBytes = 16 * 1024;
// A prologue longer than this (before the root's start tag) is left to expat.
constexpr qsizetype maxScannedPrologue = 64 * 1024;
// Beyond these, the namespace declarations to reopen make skipRaw give way.
constexpr size_t maxRawDeclarations = 64;
constexpr qsizetype maxRawDeclarationBytes = 16 * 1024;

quint32 le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The entry count of the end-of-central-directory record, read before libzip
// builds its table of every entry; -1 when no record is found (libzip then
// says what is wrong).
qint64 lineFeeds(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return 0;
    qint64 n = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))))) {
        ++n;
        ++p;
    }
    return n;
}

// Where the end tag `</name>` ends in data from `from` on, passing over
// comments, CDATA sections and processing instructions (every '<' in an
// element's content starts markup, and attribute values hold none). -1 when
// not in data: *resume is then where the search goes on once more bytes
// follow, *mode what it stands in there, and *keep how much of data to keep
// (less than all when an end tag's spaces run on: one of them does). `final`:
// no more bytes follow, markup cut short is none.
enum class RawMode { Content, Comment, Cdata, Instruction };

qsizetype findEndTag(QByteArrayView data, qsizetype from, QByteArrayView name, bool final, RawMode* mode,
                     qsizetype* resume, qsizetype* keep) {
    const char* const base = data.data();
    const qsizetype size = data.size();
    *keep = size;
    qsizetype i = from;
    for (;;) {
        if (*mode != RawMode::Content) {
            const char* close = *mode == RawMode::Comment ? "-->" : *mode == RawMode::Cdata ? "]]>" : "?>";
            const size_t closeSize = std::strlen(close);
            const void* at = i < size ? memmem(base + i, size_t(size - i), close, closeSize) : nullptr;
            if (!at) {
                *resume = std::max(i, size - qsizetype(closeSize) + 1);
                return -1;
            }
            i = qsizetype(static_cast<const char*>(at) - base) + qsizetype(closeSize);
            *mode = RawMode::Content;
        }
        const void* found = i < size ? std::memchr(base + i, '<', size_t(size - i)) : nullptr;
        if (!found) {
            *resume = size;
            return -1;
        }
        const qsizetype lt = qsizetype(static_cast<const char*>(found) - base);
        const qsizetype avail = size - lt;
        // Too few bytes to tell what this markup is: wait for more.
        if (avail < std::max<qsizetype>(9, name.size() + 3) && !final) {
            *resume = lt;
            return -1;
        }
        const char kind = avail > 1 ? base[lt + 1] : '\0';
        if (kind == '/') {
            if (avail > name.size() + 2 &&
                std::memcmp(base + lt + 2, name.data(), size_t(name.size())) == 0) {
                qsizetype k = lt + 2 + name.size();
                while (k < size && (base[k] == ' ' || base[k] == '\t' || base[k] == '\n' || base[k] == '\r'))
                    ++k;
                if (k >= size && !final) {
                    *resume = lt;
                    *keep = std::min(size, lt + 3 + name.size());
                    return -1;
                }
                if (k < size && base[k] == '>')
                    return k + 1;
            }
            i = lt + 2;
        } else if (kind == '!') {
            if (avail >= 4 && std::memcmp(base + lt, "<!--", 4) == 0) {
                *mode = RawMode::Comment;
                i = lt + 4;
            } else if (avail >= 9 && std::memcmp(base + lt, "<![CDATA[", 9) == 0) {
                *mode = RawMode::Cdata;
                i = lt + 9;
            } else {
                i = lt + 2;
            }
        } else if (kind == '?') {
            *mode = RawMode::Instruction;
            i = lt + 2;
        } else {
            i = lt + 1;
        }
    }
}

void appendEscaped(QByteArray& out, QByteArrayView value) {
    // Tabs and line breaks as references: as they stand, a parser would
    // read them as spaces.
    if (std::none_of(value.begin(), value.end(), [](char c) {
            return c == '&' || c == '<' || c == '"' || c == '\t' || c == '\n' || c == '\r';
        })) {
        out += value;
        return;
    }
    for (const char c : value) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\t')
            out += "&#9;";
        else if (c == '\n')
            out += "&#10;";
        else if (c == '\r')
            out += "&#13;";
        else
            out += c;
    }
}

// ` xmlns="uri"` or ` xmlns:prefix="uri"`, for a tag that reopens an element.
void appendDeclaration(QByteArray& out, QByteArrayView prefix, QByteArrayView uri) {
    out += " xmlns";
    if (!prefix.isEmpty()) {
        out += ':';
        out += prefix;
    }
    out += "=\"";
    appendEscaped(out, uri);
    out += '"';
}

qint64 declaredEntryCount(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    const qsizetype lowest = std::max<qsizetype>(0, size - 22 - 0xffff);
    for (qsizetype i = size - 22; i >= lowest; --i) {
        if (le32(data + i) != 0x06054b50)
            continue;
        const quint32 total = quint32(data[i + 10]) | quint32(data[i + 11]) << 8;
        if (total != 0xffff)
            return total;
        // ZIP64: the count sits in the ZIP64 record that the locator before
        // this record points at. Anything unreadable is left to libzip, and
        // its table is checked against the limit right after opening.
        if (i < 20 || le32(data + i - 20) != 0x07064b50)
            return -1;
        const quint64 at = quint64(le32(data + i - 12)) | quint64(le32(data + i - 8)) << 32;
        if (size < 56 || at > quint64(size - 56) || le32(data + at) != 0x06064b50)
            return -1;
        const quint64 count = quint64(le32(data + at + 32)) | quint64(le32(data + at + 36)) << 32;
        return count > quint64(WorkbookPackage::maxEntries) ? WorkbookPackage::maxEntries + 1 : qint64(count);
    }
    return -1;
}

} // namespace

WorkbookPackage::WorkbookPackage() = default;

WorkbookPackage::~WorkbookPackage() {
    if (spareParser_)
        XML_ParserFree(spareParser_);
    if (archive_)
        zip_discard(archive_);
}

bool WorkbookPackage::open(const QByteArray& bytes, QString* error) {
    if (bytes.size() < 22 || !bytes.startsWith("PK")) {
        *error = QStringLiteral("not a workbook (no zip package)");
        return false;
    }
    if (bytes.size() > maxPackageBytes) {
        *error = QStringLiteral("workbook refused: the file is larger than 256 MiB");
        return false;
    }
    if (declaredEntryCount(bytes) > maxEntries) {
        *error = QStringLiteral("workbook refused: more than 10000 entries");
        return false;
    }
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &zerr);
    if (!source) {
        *error = QStringLiteral("not a workbook: ") + QString::fromUtf8(zip_error_strerror(&zerr));
        zip_error_fini(&zerr);
        return false;
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &zerr);
    if (!archive_) {
        zip_source_free(source);
        *error = QStringLiteral("not a workbook: ") + QString::fromUtf8(zip_error_strerror(&zerr));
        zip_error_fini(&zerr);
        return false;
    }
    zip_error_fini(&zerr);
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count > maxEntries) {
        *error = QStringLiteral("workbook refused: more than 10000 entries");
        return false;
    }
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            continue;
        if (st.size > zip_uint64_t(maxPartBytes)) {
            *error = QStringLiteral("workbook refused: a part unpacks beyond 64 MiB (") +
                     QString::fromUtf8(st.name ? st.name : "?") + u')';
            return false;
        }
        total += qint64(st.size);
        if (total > maxPackageBytes) {
            *error = QStringLiteral("workbook refused: the package unpacks beyond 256 MiB");
            return false;
        }
    }
    return true;
}

QString WorkbookPackage::find(const QString& name) const {
    if (!archive_ || name.isEmpty())
        return {};
    const QByteArray utf8 = name.toUtf8();
    zip_int64_t index = zip_name_locate(archive_, utf8.constData(), 0);
    if (index < 0)
        index = zip_name_locate(archive_, utf8.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return {};
    const char* stored = zip_get_name(archive_, zip_uint64_t(index), 0);
    return stored ? QString::fromUtf8(stored) : QString();
}

std::unique_ptr<WorkbookPackage::XmlPart> WorkbookPackage::openXml(const QString& name, QString* error) {
    const QString stored = find(name);
    if (stored.isEmpty()) {
        *error = QStringLiteral("not a workbook: missing part ") + name;
        return nullptr;
    }
    zip_file_t* file = zip_fopen(archive_, stored.toUtf8().constData(), 0);
    if (!file) {
        *error = QStringLiteral("not a workbook: cannot open part ") + stored + QStringLiteral(": ") +
                 QString::fromUtf8(zip_strerror(archive_));
        return nullptr;
    }
    return std::unique_ptr<XmlPart>(new XmlPart(this, stored, file));
}

std::unique_ptr<WorkbookPackage::XmlPart>
WorkbookPackage::openXmlBytes(QByteArrayView bytes, const QString& name, qsizetype readBytes) {
    std::unique_ptr<XmlPart> part(new XmlPart(this, name, nullptr, bytes));
    part->readBytes_ = std::max<qsizetype>(0, readBytes);
    return part;
}

namespace {
WorkbookPackage::XmlReading reading = WorkbookPackage::XmlReading::Scanner;
}

void WorkbookPackage::setXmlReading(XmlReading how) {
    reading = how;
}

// expat's callbacks: each copies what it is given into the part's queue.
struct XmlHandlers {
    using Part = WorkbookPackage::XmlPart;

    static Part& part(void* data) { return *static_cast<Part*>(data); }

    // expat's names are "local", "namespace<sep>local" or
    // "namespace<sep>local<sep>prefix".
    static void split(const XML_Char* name, QByteArrayView* local, QByteArrayView* prefix) {
        const char* first = std::strchr(name, nsSeparator);
        if (!first) {
            *local = QByteArrayView(name);
            *prefix = {};
            return;
        }
        const char* second = std::strchr(first + 1, nsSeparator);
        if (!second) {
            *local = QByteArrayView(first + 1);
            *prefix = {};
            return;
        }
        *local = QByteArrayView(first + 1, second);
        *prefix = QByteArrayView(second + 1);
    }

    static Part::Span put(Part& p, QByteArrayView bytes) {
        const Part::Span s{qsizetype(p.arena_.size()), bytes.size()};
        p.arena_.append(bytes.data(), size_t(bytes.size()));
        return s;
    }

    static qint64 tagEnd(Part& p) {
        return qint64(XML_GetCurrentByteIndex(p.parser_)) + XML_GetCurrentByteCount(p.parser_);
    }

    // Ends parsing for good; the failure is reported after the events queued.
    static void stop(Part& p, const QString& why, bool refusal) {
        if (p.pendingError_.isEmpty()) {
            p.pendingError_ = why;
            p.pendingRefusal_ = refusal;
        }
        XML_StopParser(p.parser_, XML_FALSE);
    }

    // A bounded queue whatever a chunk holds: expat is paused once it is full.
    static void pauseWhenFull(Part& p) {
        if (p.events_.size() >= maxQueuedEvents && !p.pausing_) {
            p.pausing_ = true;
            XML_StopParser(p.parser_, XML_TRUE);
        }
    }

    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** atts) {
        Part& p = part(data);
        if (!p.pendingError_.isEmpty())
            return;
        if (++p.parseDepth_ > WorkbookPackage::maxXmlDepth) {
            stop(p,
                 QStringLiteral("workbook refused: ") + p.name_ +
                     QStringLiteral(" nests deeper than 256 levels"),
                 true);
            return;
        }
        if (p.swallow_ > 0) {
            --p.swallow_;
            return;
        }
        QByteArrayView local;
        QByteArrayView prefix;
        split(name, &local, &prefix);
        // Only end tags need their offset (skipRaw goes on from one).
        Part::Event e{Part::Kind::Start, put(p, local), put(p, prefix), qsizetype(p.attrs_.size()), 0, 0};
        for (const XML_Char** a = atts; *a; a += 2) {
            QByteArrayView attrName;
            QByteArrayView attrPrefix;
            split(a[0], &attrName, &attrPrefix);
            p.attrs_.push_back(put(p, attrName));
            p.attrs_.push_back(put(p, QByteArrayView(a[1])));
            ++e.attrCount;
        }
        p.events_.push_back(e);
        pauseWhenFull(p);
    }

    static void XMLCALL end(void* data, const XML_Char* name) {
        Part& p = part(data);
        if (!p.pendingError_.isEmpty())
            return;
        QByteArrayView local;
        QByteArrayView prefix;
        split(name, &local, &prefix);
        p.events_.push_back({Part::Kind::End, put(p, local), {}, 0, 0, tagEnd(p)});
        if (--p.parseDepth_ == 0) {
            // What follows the root holds nothing we read: neither unpacked
            // nor parsed.
            p.rootEnded_ = true;
            p.inputDone_ = true;
            XML_StopParser(p.parser_, XML_FALSE);
            return;
        }
        pauseWhenFull(p);
    }

    static void XMLCALL text(void* data, const XML_Char* s, int len) {
        Part& p = part(data);
        if (!p.pendingError_.isEmpty() || len <= 0)
            return;
        // expat hands a text over in pieces (at line ends, references and
        // chunk ends): one event for all of them.
        if (!p.events_.empty()) {
            Part::Event& last = p.events_.back();
            if (last.kind == Part::Kind::Text && size_t(last.name.at + last.name.size) == p.arena_.size()) {
                p.arena_.append(s, size_t(len));
                last.name.size += len;
                return;
            }
        }
        p.events_.push_back({Part::Kind::Text, put(p, QByteArrayView(s, len)), {}, 0, 0, 0});
        pauseWhenFull(p);
    }

    static void XMLCALL namespaceStart(void* data, const XML_Char* prefix, const XML_Char* uri) {
        Part& p = part(data);
        // Only the elements a restart may reopen need their declarations.
        if (!p.pendingError_.isEmpty() || p.swallow_ > 0 || p.parseDepth_ >= Part::maxRawDepth)
            return;
        p.events_.push_back({Part::Kind::Namespace, put(p, QByteArrayView(prefix ? prefix : "")),
                             put(p, QByteArrayView(uri ? uri : "")), 0, 0, 0});
    }

    static void XMLCALL declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
        if (encoding && qstricmp(encoding, "UTF-8") != 0)
            part(data).utf8_ = false;
    }

    static void refuseDtd(Part& p) {
        stop(p,
             QStringLiteral("workbook refused: ") + p.name_ + QStringLiteral(" declares a DTD or entities"),
             true);
    }

    static void XMLCALL doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        refuseDtd(part(data));
    }

    static void XMLCALL entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) {
        refuseDtd(part(data));
    }

    // Encodings expat does not know itself (it knows UTF-8, UTF-16,
    // ISO-8859-1 and US-ASCII), from Qt's decoders: single bytes, and the
    // double-byte encodings (GBK, Big5, Shift_JIS), whose lead bytes decode
    // to nothing on their own.
    static int XMLCALL pair(void* data, const char* s) {
        auto* decoder = static_cast<QStringDecoder*>(data);
        const QString out = decoder->decode(QByteArrayView(s, 2));
        if (decoder->hasError() || out.size() != 1 || out[0].isSurrogate() ||
            out[0] == QChar::ReplacementCharacter) {
            decoder->resetState();
            return -1;
        }
        return out[0].unicode();
    }

    static void XMLCALL releaseDecoder(void* data) { delete static_cast<QStringDecoder*>(data); }

    static int XMLCALL encoding(void*, const XML_Char* name, XML_Encoding* info) {
        QStringDecoder decoder(name);
        if (!decoder.isValid())
            return XML_STATUS_ERROR;
        bool pairs = false;
        for (int b = 0; b < 256; ++b) {
            decoder.resetState();
            const char c = char(b);
            const QString out = decoder.decode(QByteArrayView(&c, 1));
            if (decoder.hasError()) {
                info->map[b] = -1;
            } else if (out.isEmpty()) {
                info->map[b] = -2;
                pairs = true;
            } else if (out.size() == 1 && !out[0].isSurrogate() && out[0] != QChar::ReplacementCharacter) {
                info->map[b] = out[0].unicode();
            } else {
                info->map[b] = -1;
            }
        }
        info->data = pairs ? new QStringDecoder(name) : nullptr;
        info->convert = pairs ? pair : nullptr;
        info->release = pairs ? releaseDecoder : nullptr;
        return XML_STATUS_OK;
    }
};

WorkbookPackage::XmlPart::XmlPart(WorkbookPackage* package, QString name, zip_file* file,
                                  QByteArrayView memory)
    : package_(package), name_(std::move(name)), file_(file), memory_(memory), feedBytes_(sliceBytes) {
    if (reading == XmlReading::Scanner) {
        scanner_ = std::exchange(package_->spareScanner_, nullptr);
        if (scanner_)
            scanner_->reset();
        else
            scanner_ = std::make_unique<XmlScanner>(maxXmlDepth);
        scanning_ = true;
        current_ = nullptr;
        return; // expat only if the scanner gives way
    }
    startExpat();
}

void WorkbookPackage::XmlPart::startExpat() {
    events_.reserve(maxQueuedEvents + 4);
    attrs_.reserve(maxQueuedEvents * 4);
    arena_.reserve(size_t(chunkBytes) * 2);
    // The parts are read one after the other: each takes the parser the
    // last one left.
    if (!parser_)
        parser_ = std::exchange(package_->spareParser_, nullptr);
    startParser();
}

void WorkbookPackage::XmlPart::startParser() {
    // A restart reuses the parser's memory; its handlers are set anew.
    if (parser_ && !XML_ParserReset(parser_, nullptr)) {
        XML_ParserFree(parser_);
        parser_ = nullptr;
    }
    if (!parser_)
        parser_ = XML_ParserCreateNS(nullptr, nsSeparator);
    if (!parser_) {
        pendingError_ =
            QStringLiteral("not a workbook: cannot read ") + name_ + QStringLiteral(": out of memory");
        return;
    }
    XML_SetUserData(parser_, this);
    XML_SetReturnNSTriplet(parser_, XML_TRUE); // the prefixes, for restarts
    XML_SetElementHandler(parser_, XmlHandlers::start, XmlHandlers::end);
    XML_SetCharacterDataHandler(parser_, XmlHandlers::text);
    XML_SetStartNamespaceDeclHandler(parser_, XmlHandlers::namespaceStart);
    XML_SetXmlDeclHandler(parser_, XmlHandlers::declaration);
    // No DTD at all, so no entity of its own (an entity bomb is refused
    // before any is expanded) and nothing from outside the part.
    XML_SetStartDoctypeDeclHandler(parser_, XmlHandlers::doctype);
    XML_SetEntityDeclHandler(parser_, XmlHandlers::entity);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler(parser_, XmlHandlers::encoding, nullptr);
    parseDepth_ = 0;
    suspended_ = false;
    finalFed_ = false;
    pausing_ = false;
}

WorkbookPackage::XmlPart::~XmlPart() {
    if (scanner_ && !package_->spareScanner_)
        package_->spareScanner_ = std::move(scanner_);
    if (parser_ && !package_->spareParser_)
        package_->spareParser_ = parser_;
    else if (parser_)
        XML_ParserFree(parser_);
    if (file_)
        zip_fclose(file_);
}

bool WorkbookPackage::XmlPart::fail(const QString& why, bool refusal) {
    if (error_.isEmpty()) {
        error_ = why;
        refused_ = refusal;
    }
    return false;
}

qint64 WorkbookPackage::XmlPart::unpack(char* to, qsizetype max) {
    zip_int64_t n;
    if (file_) {
        n = zip_fread(file_, to, zip_uint64_t(max));
        if (n < 0) {
            pendingError_ = QStringLiteral("not a workbook: cannot unpack ") + name_ + QStringLiteral(": ") +
                            QString::fromUtf8(zip_file_strerror(file_));
            return -1;
        }
    } else {
        n = std::min(max, memory_.size() - memoryAt_);
        if (n > 0)
            std::memcpy(to, memory_.data() + memoryAt_, size_t(n));
        memoryAt_ += n;
    }
    unpacked_ += n;
    package_->budget_ -= n;
    if (unpacked_ > maxPartBytes) {
        pendingError_ =
            QStringLiteral("workbook refused: ") + name_ + QStringLiteral(" unpacks beyond 64 MiB");
        pendingRefusal_ = true;
        return -1;
    }
    if (package_->budget_ < 0) {
        pendingError_ = QStringLiteral("workbook refused: the package unpacks beyond 256 MiB");
        pendingRefusal_ = true;
        return -1;
    }
    if (unpacked_ == n && n > 0) {
        // UTF-16 shows in its byte order mark or in the zero bytes of "<?".
        const QByteArrayView head(to, std::min<qsizetype>(4, n));
        if (head.startsWith("\xfe\xff") || head.startsWith("\xff\xfe") || head.contains('\0'))
            utf8_ = false;
    }
    return n;
}

bool WorkbookPackage::XmlPart::readChunk() {
    linesBefore_ += lineFeeds(chunk_);
    chunkAt_ += chunk_.size();
    fedTo_ = 0;
    chunk_.resize(std::max(readBytes_ > 0 ? readBytes_ : chunkBytes, feedBytes_));
    const qint64 n = unpack(chunk_.data(), chunk_.size());
    if (n < 0) {
        chunk_.clear();
        return false;
    }
    chunk_.truncate(qsizetype(n));
    return n > 0;
}

bool WorkbookPackage::XmlPart::appendBytes(QByteArray& to) {
    // At least as much again as is kept: a token that runs over many reads
    // is scanned about twice over, not once a read.
    const qsizetype old = to.size();
    const qsizetype want = std::max(readBytes_ > 0 ? readBytes_ : scanReadBytes, old);
    to.resize(old + want);
    qsizetype got = 0;
    while (got < want) {
        const qint64 n = unpack(to.data() + old + got, want - got);
        if (n < 0) {
            to.truncate(old);
            return false;
        }
        if (n == 0) {
            inputDone_ = true;
            break;
        }
        got += qsizetype(n);
    }
    to.truncate(old + got);
    return got > 0;
}

void WorkbookPackage::XmlPart::dropScanned() {
    if (scanAt_ == 0)
        return;
    linesBefore_ += lineFeeds(QByteArrayView(buf_).first(scanAt_));
    buf_.remove(0, scanAt_);
    scanAt_ = 0;
}

bool WorkbookPackage::XmlPart::scanNext() {
    for (;;) {
        qsizetype at = scanAt_;
        switch (scanner_->next(buf_.constData(), buf_.size(), &at, inputDone_)) {
        case XmlScanner::Token::Start:
            scanAt_ = at;
            rawAt_ = -1;
            ++depth_;
            scanEvent_.kind = Kind::Start;
            current_ = &scanEvent_;
            return true;
        case XmlScanner::Token::End:
            scanAt_ = at;
            rawAt_ = 0;
            if (--depth_ == 0)
                rootClosed_ = true; // what follows the root holds nothing we read
            scanEvent_.kind = Kind::End;
            current_ = &scanEvent_;
            return true;
        case XmlScanner::Token::Text:
            scanAt_ = at;
            rawAt_ = -1;
            scanEvent_.kind = Kind::Text;
            current_ = &scanEvent_;
            return true;
        case XmlScanner::Token::More:
            current_ = nullptr;
            if (scanner_->inPrologue()) {
                // expat starts from the first byte then: all of it is kept.
                if (buf_.size() >= maxScannedPrologue) {
                    handOver();
                    return false;
                }
            } else {
                dropScanned();
            }
            if (!appendBytes(buf_) && !pendingError_.isEmpty())
                return false;
            continue;
        case XmlScanner::Token::Stop:
            handOver();
            return false;
        }
    }
}

void WorkbookPackage::XmlPart::handOver() {
    scanning_ = false;
    current_ = nullptr;
    const bool prologue = scanner_->inPrologue();
    const qsizetype from = prologue ? 0 : scanAt_;
    const int open = prologue ? 0 : scanner_->depth();
    // What a restart after skipRaw needs, as expat would have kept it.
    declarations_.clear();
    declarationBytes_ = 0;
    rawBlocked_ = false;
    QByteArray head;
    for (int level = 1; level <= open; ++level) {
        const QByteArrayView qualified = scanner_->openName(level);
        head += '<';
        head += qualified;
        if (level <= maxRawDepth)
            openNames_[size_t(level - 1)].assign(qualified.data(), size_t(qualified.size()));
        for (const XmlScanner::Binding& b : scanner_->bindings()) {
            if (b.depth != level)
                continue;
            const QByteArrayView prefix(b.prefix.data(), qsizetype(b.prefix.size()));
            const QByteArrayView uri(b.uri.data(), qsizetype(b.uri.size()));
            appendDeclaration(head, prefix, uri);
            if (level <= maxRawDepth)
                keepDeclaration(level, prefix, uri);
        }
        head += '>';
    }
    lineBase_ = linesBefore_ + lineFeeds(QByteArrayView(buf_).first(from));
    const bool afterEnd = rawAt_ >= 0 && !prologue;
    startExpat();
    restartExpat(head, std::move(buf_), from);
    if (!afterEnd)
        rawAt_ = -1;
    buf_ = QByteArray();
}

bool WorkbookPackage::XmlPart::parseMore() {
    current_ = nullptr;
    events_.clear();
    attrs_.clear();
    arena_.clear();
    nextEvent_ = 0;
    // A text is handed out whole: while it is the last event queued, expat
    // parses on (it reports a text in pieces, at line ends, references and
    // the ends of what it is given).
    while (events_.empty() || events_.back().kind == Kind::Text) {
        if (!pendingError_.isEmpty() || rootEnded_)
            return !events_.empty();
        XML_Status status;
        pausing_ = false;
        if (suspended_) {
            suspended_ = false;
            status = XML_ResumeParser(parser_);
        } else if (fedTo_ < chunk_.size()) {
            const qsizetype n = std::min(feedBytes_, chunk_.size() - fedTo_);
            status = XML_Parse(parser_, chunk_.constData() + fedTo_, int(n), XML_FALSE);
            fedTo_ += n;
        } else if (inputDone_) {
            if (finalFed_)
                return !events_.empty();
            finalFed_ = true;
            status = XML_Parse(parser_, "", 0, XML_TRUE);
        } else {
            const bool more = readChunk();
            if (!pendingError_.isEmpty()) {
                // What came before the failure goes out, a text it cut
                // short does not; the failure follows.
                if (!events_.empty() && events_.back().kind == Kind::Text)
                    events_.pop_back();
                return !events_.empty();
            }
            inputDone_ = !more;
            continue;
        }
        if (status == XML_STATUS_SUSPENDED) {
            suspended_ = true;
        } else if (status == XML_STATUS_ERROR && !rootEnded_ && pendingError_.isEmpty()) {
            pendingError_ = badXml();
        }
        // A token that spans feeds is scanned again from its start at each
        // feed (expat 2.5 has no deferral of its own): while feeds bring no
        // event the next one is twice as long, so a long token costs about
        // twice its length, not its length squared.
        if (!suspended_)
            feedBytes_ = events_.empty() ? std::min<qsizetype>(feedBytes_ * 2, maxPartBytes) : sliceBytes;
    }
    return true;
}

bool WorkbookPackage::XmlPart::next() {
    if (!error_.isEmpty() || rootClosed_)
        return false;
    if (scanning_) {
        if (scanNext())
            return true;
        if (scanning_) {
            fail(pendingError_, pendingRefusal_);
            return false;
        }
        // expat took over: on from where the scanner stopped
    }
    for (;;) {
        if (nextEvent_ >= events_.size() && !parseMore()) {
            if (!pendingError_.isEmpty())
                fail(pendingError_, pendingRefusal_);
            return false;
        }
        current_ = &events_[nextEvent_++];
        switch (current_->kind) {
        case Kind::Namespace:
            keepDeclaration(depth_ + 1, view(current_->name), view(current_->other));
            continue;
        case Kind::Start:
            rawAt_ = -1;
            if (++depth_ <= maxRawDepth) {
                std::string& qualified = openNames_[size_t(depth_ - 1)];
                qualified.clear();
                if (current_->other.size > 0)
                    qualified.append(arena_, size_t(current_->other.at), size_t(current_->other.size)) += ':';
                qualified.append(arena_, size_t(current_->name.at), size_t(current_->name.size));
            }
            return true;
        case Kind::End:
            rawAt_ = current_->endsAt;
            if (--depth_ == 0)
                rootClosed_ = true; // what follows the root holds nothing we read
            dropDeclarations();
            return true;
        case Kind::Text:
            rawAt_ = -1;
            return true;
        }
    }
}

void WorkbookPackage::XmlPart::keepDeclaration(int level, QByteArrayView prefix, QByteArrayView uri) {
    if (rawBlocked_)
        return;
    // Each restart reopens the elements with their declarations: when those
    // are many, the plain way costs less (and they are not kept).
    const qsizetype bytes = prefix.size() + uri.size();
    if (declarations_.size() >= maxRawDeclarations || declarationBytes_ + bytes > maxRawDeclarationBytes) {
        rawBlocked_ = true;
        declarations_.clear();
        declarationBytes_ = 0;
        return;
    }
    declarations_.push_back({level, prefix.toByteArray(), uri.toByteArray()});
    declarationBytes_ += bytes;
}

void WorkbookPackage::XmlPart::dropDeclarations() {
    while (!declarations_.empty() && declarations_.back().depth > depth_) {
        declarationBytes_ -= declarations_.back().prefix.size() + declarations_.back().uri.size();
        declarations_.pop_back();
    }
}

QByteArrayView WorkbookPackage::XmlPart::name() const {
    if (!current_)
        return {};
    return scanning_ ? scanner_->name() : view(current_->name);
}

int WorkbookPackage::XmlPart::attrCount() const {
    if (!isStart())
        return 0;
    return scanning_ ? scanner_->attributeCount() : int(current_->attrCount);
}

QByteArrayView WorkbookPackage::XmlPart::attrName(int i) const {
    if (i < 0 || i >= attrCount())
        return {};
    return scanning_ ? scanner_->attribute(i).name : view(attrs_[size_t(current_->firstAttr + 2 * i)]);
}

QByteArrayView WorkbookPackage::XmlPart::attrValue(int i) const {
    if (i < 0 || i >= attrCount())
        return {};
    return scanning_ ? scanner_->attribute(i).value : view(attrs_[size_t(current_->firstAttr + 2 * i + 1)]);
}

QByteArrayView WorkbookPackage::XmlPart::attr(QByteArrayView localName) const {
    if (!isStart())
        return {};
    if (scanning_)
        return scanner_->attr(localName);
    const Span* a = attrs_.data() + current_->firstAttr;
    for (qsizetype i = 0; i < current_->attrCount; ++i, a += 2) {
        if (a[0].size == localName.size() &&
            std::memcmp(arena_.data() + a[0].at, localName.data(), size_t(localName.size())) == 0)
            return view(a[1]);
    }
    return {};
}

void WorkbookPackage::XmlPart::skip() {
    const int until = depth_ - 1;
    while (depth_ > until && next()) {
    }
}

qsizetype WorkbookPackage::XmlPart::findEndReading(QByteArray& bytes, qsizetype at, const QByteArray& name,
                                                   qint64* lines, bool (XmlPart::*more)(QByteArray&)) {
    RawMode mode = RawMode::Content;
    for (;;) {
        qsizetype resume = 0;
        qsizetype keep = 0;
        const qsizetype end = findEndTag(bytes, at, name, inputDone_, &mode, &resume, &keep);
        if (end >= 0)
            return end;
        if (inputDone_) {
            fail(QStringLiteral("not a workbook: bad XML in ") + name_ + QStringLiteral(": ") +
                 QString::fromUtf8(name) + QStringLiteral(" does not end"));
            return -1;
        }
        // What was searched goes, and the spaces of an end tag that run on
        // but one.
        *lines +=
            lineFeeds(QByteArrayView(bytes).first(resume)) + lineFeeds(QByteArrayView(bytes).sliced(keep));
        bytes.truncate(keep);
        bytes.remove(0, resume);
        at = 0;
        if (!(this->*more)(bytes) && !pendingError_.isEmpty()) {
            fail(pendingError_, pendingRefusal_);
            return -1;
        }
    }
}

bool WorkbookPackage::XmlPart::appendChunk(QByteArray& window) {
    if (readChunk()) {
        window += chunk_;
        return true;
    }
    if (pendingError_.isEmpty())
        inputDone_ = true;
    return false;
}

bool WorkbookPackage::XmlPart::scanSkipRaw() {
    if (!error_.isEmpty() || rawAt_ < 0 || depth_ < 1 || depth_ > maxRawDepth)
        return false;
    const QByteArray name = scanner_->openName(depth_).toByteArray();
    const qsizetype end = findEndReading(buf_, scanAt_, name, &linesBefore_, &XmlPart::appendBytes);
    if (end < 0)
        return true; // failed
    scanAt_ = end;
    current_ = nullptr;
    scanner_->closeElement();
    if (--depth_ == 0)
        rootClosed_ = true;
    rawAt_ = 0;
    return true;
}

bool WorkbookPackage::XmlPart::skipRaw() {
    if (scanning_)
        return scanSkipRaw();
    // Anything expat met ahead (an error, the root's end) is left to the
    // plain way, which reports it as it comes.
    if (!error_.isEmpty() || !pendingError_.isEmpty() || rootEnded_ || rawAt_ < 0 || !utf8_ || depth_ < 1 ||
        depth_ > maxRawDepth)
        return false;
    if (rawBlocked_)
        return false;
    // expat stands at most one chunk ahead of the events handed out.
    const qint64 from = rawAt_ - chunkAt_;
    if (from < 0 || from > fedTo_)
        return false;
    const QByteArray name = QByteArray::fromStdString(openNames_[size_t(depth_ - 1)]);
    QByteArray window = chunk_;
    qint64 lines = linesBefore_; // before window's first byte
    const qsizetype restAt = findEndReading(window, from, name, &lines, &XmlPart::appendChunk);
    if (restAt < 0)
        return true; // failed
    linesBefore_ = lines;
    restartWith(std::move(window), restAt);
    return true;
}

// Reopens the elements still open, with the namespaces declared on them, and
// goes on in `bytes` from `restAt`, right after a skipped end tag.
void WorkbookPackage::XmlPart::restartWith(QByteArray bytes, qsizetype restAt) {
    --depth_;
    dropDeclarations();
    if (depth_ == 0) {
        // That was the root: nothing after it is read.
        current_ = nullptr;
        rootClosed_ = true;
        return;
    }
    QByteArray restarted;
    for (int level = 1; level <= depth_; ++level) {
        restarted += '<';
        restarted += QByteArray::fromStdString(openNames_[size_t(level - 1)]);
        for (const Declaration& d : declarations_) {
            if (d.depth == level)
                appendDeclaration(restarted, d.prefix, d.uri);
        }
        restarted += '>';
    }
    lineBase_ = linesBefore_ + lineFeeds(QByteArrayView(bytes).first(restAt));
    startParser();
    restartExpat(restarted, std::move(bytes), restAt);
}

void WorkbookPackage::XmlPart::restartExpat(const QByteArray& head, QByteArray bytes, qsizetype restAt) {
    current_ = nullptr;
    events_.clear();
    attrs_.clear();
    arena_.clear();
    nextEvent_ = 0;
    swallow_ = depth_;
    // The reopened tags go first; the rest of bytes follows in slices as
    // it would have, its offsets shifted to come after them.
    rawAt_ = head.size();
    chunk_ = std::move(bytes);
    fedTo_ = restAt;
    chunkAt_ = head.size() - restAt;
    if (!parser_ || head.isEmpty())
        return;
    if (XML_Parse(parser_, head.constData(), int(head.size()), XML_FALSE) == XML_STATUS_ERROR &&
        pendingError_.isEmpty())
        pendingError_ = badXml();
}

QString WorkbookPackage::XmlPart::badXml() const {
    return QStringLiteral("not a workbook: bad XML in ") + name_ + QStringLiteral(": ") +
           QString::fromLatin1(XML_ErrorString(XML_GetErrorCode(parser_))) + QStringLiteral(" (line ") +
           QString::number(lineBase_ + qint64(XML_GetCurrentLineNumber(parser_))) + u')';
}

QString WorkbookPackage::XmlPart::text() {
    QByteArray out;
    const int until = depth_ - 1;
    while (depth_ > until && next()) {
        if (isText())
            out += name();
    }
    return QString::fromUtf8(out);
}

QByteArrayView WorkbookPackage::XmlPart::text(TextBuffer& storage) {
    storage.clear();
    const int until = depth_ - 1;
    while (depth_ > until && next()) {
        if (isText()) {
            const QByteArrayView piece = name();
            storage.append(piece.data(), piece.size());
        }
    }
    return QByteArrayView(storage.constData(), storage.size());
}

QString WorkbookPackage::XmlPart::error() const {
    return error_;
}

} // namespace brimbell
