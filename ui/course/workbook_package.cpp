// SPDX-License-Identifier: MIT
#include "ui/course/workbook_package.h"

#include <algorithm>
#include <cstring>
#include <zip.h>

namespace brimbell {

namespace {

constexpr qsizetype chunkBytes = 16 * 1024;
// What the reader gets at a time. A restart after skipRaw hands it the rest
// of the bytes last fed once more, so this bounds the work done twice.
constexpr qsizetype sliceBytes = 4 * 1024;

// Eight bytes at a time while they are ASCII, as parts nearly always are.
bool asciiWord(const char* p) {
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080ULL) == 0;
}

// UTF-16 units that UTF-8 bytes decode to: one per lead byte, two for the
// four-byte sequences.
qint64 utf16Units(const char* data, qsizetype size) {
    qint64 n = 0;
    qsizetype i = 0;
    for (; i + 8 <= size && asciiWord(data + i); i += 8)
        n += 8;
    for (; i < size; ++i) {
        const uchar b = uchar(data[i]);
        n += (b & 0xc0) != 0x80;
        n += b >= 0xf0;
    }
    return n;
}

// The byte index in data where `units` UTF-16 units end; -1 when beyond.
qsizetype byteIndexOfUnits(const QByteArray& data, qint64 units) {
    qint64 n = 0;
    qsizetype i = 0;
    for (; i + 8 <= data.size() && n + 8 <= units && asciiWord(data.constData() + i); i += 8)
        n += 8;
    for (; i < data.size() && n < units; ++i) {
        const uchar b = uchar(data[i]);
        n += (b & 0xc0) != 0x80;
        n += b >= 0xf0;
    }
    // Step over the continuation bytes of the last character.
    while (i < data.size() && (uchar(data[i]) & 0xc0) == 0x80)
        ++i;
    return n < units ? -1 : i;
}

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

WorkbookPackage::XmlPart::XmlPart(WorkbookPackage* package, QString name, zip_file* file)
    : package_(package), name_(std::move(name)), file_(file) {
    // Only the five predefined entities: a part that declares its own (an
    // entity bomb) is refused at its DTD before any is expanded.
    xml_.setNamespaceProcessing(true);
}

WorkbookPackage::XmlPart::~XmlPart() {
    if (file_)
        zip_fclose(file_);
}

bool WorkbookPackage::XmlPart::fail(const QString& why, bool refusal) {
    if (error_.isEmpty()) {
        error_ = why;
        refused_ = refusal;
    }
    xml_.raiseError(why);
    return false;
}

QByteArray WorkbookPackage::XmlPart::readChunk() {
    if (atEnd_ || !error_.isEmpty())
        return {};
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    const zip_int64_t n = zip_fread(file_, chunk.data(), zip_uint64_t(chunk.size()));
    if (n < 0) {
        fail(QStringLiteral("not a workbook: cannot unpack ") + name_ + QStringLiteral(": ") +
             QString::fromUtf8(zip_file_strerror(file_)));
        return {};
    }
    if (n == 0) {
        atEnd_ = true;
        return {};
    }
    unpacked_ += n;
    package_->budget_ -= n;
    if (unpacked_ > maxPartBytes) {
        fail(QStringLiteral("workbook refused: ") + name_ + QStringLiteral(" unpacks beyond 64 MiB"), true);
        return {};
    }
    if (package_->budget_ < 0) {
        fail(QStringLiteral("workbook refused: the package unpacks beyond 256 MiB"), true);
        return {};
    }
    chunk.truncate(qsizetype(n));
    return chunk;
}

QByteArray WorkbookPackage::XmlPart::nextRaw() {
    if (pendingAt_ >= pending_.size()) {
        pending_ = readChunk();
        pendingAt_ = 0;
        if (pending_.isEmpty())
            return {};
    }
    const qsizetype n = std::min(sliceBytes, pending_.size() - pendingAt_);
    QByteArray out = pendingAt_ == 0 && n == pending_.size() ? pending_ : pending_.sliced(pendingAt_, n);
    pendingAt_ += n;
    if (pendingAt_ >= pending_.size()) {
        pending_.clear();
        pendingAt_ = 0;
    }
    return out;
}

bool WorkbookPackage::XmlPart::feed() {
    QByteArray chunk = nextRaw();
    if (chunk.isEmpty())
        return false;
    charsBefore_ += utf16Units(buffer_.constData(), buffer_.size());
    buffer_ = std::move(chunk);
    xml_.addData(buffer_);
    return true;
}

bool WorkbookPackage::XmlPart::skipRaw(const QString& qualifiedName, const QStringList& ancestors) {
    if (!error_.isEmpty() || rootName_.isEmpty())
        return false;
    const QStringView encoding = xml_.documentEncoding();
    if (!encoding.isEmpty() && encoding.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray marker = "</" + qualifiedName.toUtf8();
    // Where the reader stands in the bytes fed last: what lies before was parsed.
    const qint64 consumed = xml_.characterOffset() - charsBefore_;
    const qsizetype from = consumed < 0 ? -1 : byteIndexOfUnits(buffer_, consumed);
    if (from < 0)
        return false;
    // Searched in place in the bytes fed last, then piece by piece with a
    // little overlap for an end tag split between two.
    QByteArray window;
    QByteArrayView view = QByteArrayView(buffer_).sliced(from);
    qsizetype restAt = -1;
    for (;;) {
        for (qsizetype at = view.indexOf(marker); at >= 0; at = view.indexOf(marker, at + 1)) {
            qsizetype k = at + marker.size();
            while (k < view.size() &&
                   (view[k] == ' ' || view[k] == '\t' || view[k] == '\n' || view[k] == '\r'))
                ++k;
            if (k >= view.size())
                break; // undecided: wait for more bytes
            if (view[k] == '>') {
                restAt = k + 1;
                break;
            }
        }
        if (restAt >= 0)
            break;
        const QByteArray chunk = nextRaw();
        if (chunk.isEmpty()) {
            if (error_.isEmpty())
                fail(QStringLiteral("not a workbook: bad XML in ") + name_ + QStringLiteral(": ") +
                     qualifiedName + QStringLiteral(" does not end"));
            return true;
        }
        window = view.last(std::min<qsizetype>(view.size(), marker.size() + 64)).toByteArray() + chunk;
        view = window;
    }
    restartWith(view.sliced(restAt), ancestors);
    return true;
}

// Reopens the elements still open, with the namespaces in scope, and goes on
// with `rest`, the bytes after a skipped end tag.
void WorkbookPackage::XmlPart::restartWith(QByteArrayView rest, const QStringList& ancestors) {
    if (head_.isEmpty() || headAncestors_ != ancestors) {
        head_ = "<" + rootName_.toUtf8();
        for (const QXmlStreamNamespaceDeclaration& ns : std::as_const(namespaces_)) {
            head_ +=
                ns.prefix().isEmpty() ? QByteArray(" xmlns=\"") : " xmlns:" + ns.prefix().toUtf8() + "=\"";
            head_ += ns.namespaceUri().toString().toHtmlEscaped().toUtf8() + '"';
        }
        head_ += '>';
        for (const QString& a : ancestors)
            head_ += '<' + a.toUtf8() + '>';
        headAncestors_ = ancestors;
    }
    QByteArray restarted;
    restarted.reserve(head_.size() + rest.size());
    restarted += head_;
    restarted += rest;
    xml_.clear();
    xml_.setNamespaceProcessing(true);
    buffer_ = std::move(restarted);
    charsBefore_ = 0;
    xml_.addData(buffer_);
    const int target = 1 + int(ancestors.size());
    depth_ = 0;
    rootClosed_ = false;
    while (depth_ < target && next()) {
    }
}

bool WorkbookPackage::XmlPart::next() {
    if (!error_.isEmpty() || rootClosed_)
        return false;
    for (;;) {
        const QXmlStreamReader::TokenType t = xml_.readNext();
        switch (t) {
        case QXmlStreamReader::Invalid:
            if (!error_.isEmpty())
                return false;
            if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                if (feed())
                    continue;
                if (!error_.isEmpty())
                    return false;
            }
            return fail(QStringLiteral("not a workbook: bad XML in ") + name_ + QStringLiteral(": ") +
                        xml_.errorString());
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("workbook refused: ") + name_ +
                            QStringLiteral(" declares a DTD or entities"),
                        true);
        case QXmlStreamReader::StartElement:
            if (depth_ == 0 && rootName_.isEmpty()) {
                rootName_ = xml_.qualifiedName().toString();
                head_.clear();
            }
            if (depth_ < 2) {
                const QXmlStreamNamespaceDeclarations declared = xml_.namespaceDeclarations();
                for (const QXmlStreamNamespaceDeclaration& ns : declared) {
                    if (!namespaces_.contains(ns)) {
                        namespaces_.append(ns);
                        head_.clear();
                    }
                }
            }
            if (++depth_ > maxXmlDepth)
                return fail(QStringLiteral("workbook refused: ") + name_ +
                                QStringLiteral(" nests deeper than 256 levels"),
                            true);
            return true;
        case QXmlStreamReader::EndElement:
            if (--depth_ == 0)
                rootClosed_ = true; // what follows the root holds nothing we read
            return true;
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            return true;
        }
    }
}

QStringView WorkbookPackage::XmlPart::attr(const QXmlStreamAttributes& attributes,
                                           QLatin1StringView localName) {
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == localName)
            return a.value();
    }
    return {};
}

void WorkbookPackage::XmlPart::skip() {
    const int until = depth_ - 1;
    while (depth_ > until && next()) {
    }
}

QString WorkbookPackage::XmlPart::text() {
    QString out;
    const int until = depth_ - 1;
    while (depth_ > until && next()) {
        if (xml_.tokenType() == QXmlStreamReader::Characters)
            out += xml_.text();
    }
    return out;
}

QStringView WorkbookPackage::XmlPart::text(TextBuffer& storage) {
    storage.clear();
    const int until = depth_ - 1;
    while (depth_ > until && next()) {
        if (xml_.tokenType() == QXmlStreamReader::Characters) {
            const QStringView piece = xml_.text();
            storage.append(piece.utf16(), piece.size());
        }
    }
    return QStringView(storage.constData(), storage.size());
}

QString WorkbookPackage::XmlPart::error() const {
    return error_;
}

} // namespace brimbell
