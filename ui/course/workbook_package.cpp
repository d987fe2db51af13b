// SPDX-License-Identifier: MIT
#include "ui/course/workbook_package.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <expat.h>
#include <zip.h>

namespace brimbell {

namespace {

// What is read from the part at a time, and so roughly what expat parses
// per call.
constexpr qsizetype chunkBytes = 16 * 1024;
// Events queued before expat is paused: bounds the queue whatever a chunk
// holds.
constexpr size_t maxQueuedEvents = 512;
// Separates the namespace from the local name in expat's names; no XML
// name or namespace may hold it.
constexpr char nsSeparator = '\x01';

quint32 le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The entry count of the end-of-central-directory record, read before libzip
// builds its table of every entry; -1 when no record is found (libzip then
// says what is wrong).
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

// expat's callbacks: each copies what it is given into the part's queue.
struct XmlHandlers {
    using Part = WorkbookPackage::XmlPart;

    static Part& part(void* data) { return *static_cast<Part*>(data); }

    static QByteArrayView localName(const XML_Char* name) {
        const char* separator = std::strrchr(name, nsSeparator);
        return QByteArrayView(separator ? separator + 1 : name);
    }

    static qsizetype put(Part& p, QByteArrayView bytes) {
        const qsizetype at = qsizetype(p.arena_.size());
        p.arena_.append(bytes.data(), size_t(bytes.size()));
        return at;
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
        const QByteArrayView local = localName(name);
        Part::Event e{Part::Kind::Start, put(p, local), local.size(), qsizetype(p.attrs_.size()), 0};
        for (const XML_Char** a = atts; *a; a += 2) {
            const QByteArrayView attrName = localName(a[0]);
            const QByteArrayView value(a[1]);
            p.attrs_.push_back({put(p, attrName), attrName.size()});
            p.attrs_.push_back({put(p, value), value.size()});
            ++e.attrCount;
        }
        p.events_.push_back(e);
        pauseWhenFull(p);
    }

    static void XMLCALL end(void* data, const XML_Char* name) {
        Part& p = part(data);
        if (!p.pendingError_.isEmpty())
            return;
        const QByteArrayView local = localName(name);
        p.events_.push_back({Part::Kind::End, put(p, local), local.size(), 0, 0});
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
            if (last.kind == Part::Kind::Text && size_t(last.at + last.size) == p.arena_.size()) {
                p.arena_.append(s, size_t(len));
                last.size += len;
                return;
            }
        }
        p.events_.push_back({Part::Kind::Text, put(p, QByteArrayView(s, len)), len, 0, 0});
        pauseWhenFull(p);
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

WorkbookPackage::XmlPart::XmlPart(WorkbookPackage* package, QString name, zip_file* file)
    : package_(package), name_(std::move(name)), file_(file), readBytes_(chunkBytes) {
    parser_ = XML_ParserCreateNS(nullptr, nsSeparator);
    if (!parser_) {
        pendingError_ =
            QStringLiteral("not a workbook: cannot read ") + name_ + QStringLiteral(": out of memory");
        return;
    }
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, XmlHandlers::start, XmlHandlers::end);
    XML_SetCharacterDataHandler(parser_, XmlHandlers::text);
    // No DTD at all, so no entity of its own (an entity bomb is refused
    // before any is expanded) and nothing from outside the part.
    XML_SetStartDoctypeDeclHandler(parser_, XmlHandlers::doctype);
    XML_SetEntityDeclHandler(parser_, XmlHandlers::entity);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler(parser_, XmlHandlers::encoding, nullptr);
    events_.reserve(maxQueuedEvents + 4);
    attrs_.reserve(maxQueuedEvents * 4);
    arena_.reserve(size_t(chunkBytes) * 2);
}

WorkbookPackage::XmlPart::~XmlPart() {
    if (parser_)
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

bool WorkbookPackage::XmlPart::parseMore() {
    current_ = nullptr;
    events_.clear();
    attrs_.clear();
    arena_.clear();
    nextEvent_ = 0;
    while (events_.empty()) {
        if (!pendingError_.isEmpty())
            return false;
        XML_Status status;
        pausing_ = false;
        if (suspended_) {
            suspended_ = false;
            status = XML_ResumeParser(parser_);
        } else if (inputDone_) {
            return false;
        } else {
            void* buffer = XML_GetBuffer(parser_, int(readBytes_));
            if (!buffer) {
                pendingError_ = QStringLiteral("not a workbook: cannot read ") + name_ +
                                QStringLiteral(": out of memory");
                return false;
            }
            const zip_int64_t n = zip_fread(file_, buffer, zip_uint64_t(readBytes_));
            if (n < 0) {
                pendingError_ = QStringLiteral("not a workbook: cannot unpack ") + name_ +
                                QStringLiteral(": ") + QString::fromUtf8(zip_file_strerror(file_));
                return false;
            }
            unpacked_ += n;
            package_->budget_ -= n;
            if (unpacked_ > maxPartBytes) {
                pendingError_ =
                    QStringLiteral("workbook refused: ") + name_ + QStringLiteral(" unpacks beyond 64 MiB");
                pendingRefusal_ = true;
                return false;
            }
            if (package_->budget_ < 0) {
                pendingError_ = QStringLiteral("workbook refused: the package unpacks beyond 256 MiB");
                pendingRefusal_ = true;
                return false;
            }
            inputDone_ = n == 0;
            status = XML_ParseBuffer(parser_, int(n), inputDone_ ? XML_TRUE : XML_FALSE);
        }
        if (status == XML_STATUS_SUSPENDED) {
            suspended_ = true;
        } else if (status == XML_STATUS_ERROR && !rootEnded_ && pendingError_.isEmpty()) {
            pendingError_ = QStringLiteral("not a workbook: bad XML in ") + name_ + QStringLiteral(": ") +
                            QString::fromLatin1(XML_ErrorString(XML_GetErrorCode(parser_))) +
                            QStringLiteral(" (line ") + QString::number(XML_GetCurrentLineNumber(parser_)) +
                            u')';
        }
        // A token that spans reads is scanned again from its start at each
        // read (expat 2.5 has no deferral of its own): while reads bring no
        // event the next one is twice as long, so a long token costs about
        // twice its length, not its length squared.
        if (!suspended_)
            readBytes_ = events_.empty() ? std::min<qsizetype>(readBytes_ * 2, maxPartBytes) : chunkBytes;
    }
    return true;
}

bool WorkbookPackage::XmlPart::next() {
    if (!error_.isEmpty() || rootClosed_)
        return false;
    if (nextEvent_ >= events_.size() && !parseMore()) {
        if (!pendingError_.isEmpty())
            fail(pendingError_, pendingRefusal_);
        return false;
    }
    current_ = &events_[nextEvent_++];
    if (current_->kind == Kind::Start)
        ++depth_;
    else if (current_->kind == Kind::End && --depth_ == 0)
        rootClosed_ = true; // what follows the root holds nothing we read
    return true;
}

QByteArrayView WorkbookPackage::XmlPart::name() const {
    return current_ ? view(current_->at, current_->size) : QByteArrayView();
}

QByteArrayView WorkbookPackage::XmlPart::attr(QByteArrayView localName) const {
    if (!isStart())
        return {};
    const Span* a = attrs_.data() + current_->firstAttr;
    for (qsizetype i = 0; i < current_->attrCount; ++i, a += 2) {
        if (view(a->at, a->size) == localName)
            return view(a[1].at, a[1].size);
    }
    return {};
}

void WorkbookPackage::XmlPart::skip() {
    const int until = depth_ - 1;
    while (depth_ > until && next()) {
    }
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
