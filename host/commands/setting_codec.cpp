// SPDX-License-Identifier: MIT
#include "host/commands/setting_codec.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <limits>

namespace brimbell {

namespace {

// What the record readers need to know of one top-level member.
struct Member {
    QString key;
    // Index of the key's opening quote, used to place a duplicate-key message; valuePos places the
    // wrong-type messages.
    qsizetype keyPos = 0;
    qsizetype valuePos = 0;
    // Tells which field below holds the value. Fraction, Null, Array and Object have none: their
    // spelling is checked and the content dropped.
    enum class Kind { String, Integer, Fraction, Bool, Null, Array, Object } kind = Kind::Null;
    QString text;             // String
    bool integerFits = false; // Integer: fits a signed 64-bit integer
    qint64 integer = 0;
    bool boolean = false;
};

// A small strict JSON reader: it keeps the top-level members in order,
// duplicates included (a generic JSON library would merge those silently),
// and tells integers from fractions by their spelling.
class Reader {
public:
    explicit Reader(const QString& text) : s_(text) {}

    // Takes the whole text as one object. Members are appended as they are read, so after a
    // failure the list may hold those that came before the bad spot.
    bool readObject(QList<Member>* members, QString* error) {
        skipWs();
        if (!peek(u'{'))
            return fail(QStringLiteral("expected a JSON object"), error);
        ++i_;
        skipWs();
        if (peek(u'}')) {
            ++i_;
        } else {
            for (;;) {
                skipWs();
                Member m;
                m.keyPos = i_;
                if (!peek(u'"'))
                    return fail(QStringLiteral("expected a key in double quotes"), error);
                if (!readString(&m.key, error))
                    return false;
                skipWs();
                if (!peek(u':'))
                    return fail(QStringLiteral("expected ':' after a key"), error);
                ++i_;
                skipWs();
                m.valuePos = i_;
                if (!readValue(&m, 0, error))
                    return false;
                members->append(m);
                skipWs();
                if (peek(u',')) {
                    ++i_;
                    // The next round insists on a quoted key, so a trailing comma as in {"a":1,}
                    // is refused at the brace.
                    continue;
                }
                if (peek(u'}')) {
                    ++i_;
                    break;
                }
                return fail(QStringLiteral("expected ',' or '}'"), error);
            }
        }
        skipWs();
        // Only white space may follow the closing brace; {"a":1} x fails here, with the position
        // of the x.
        if (i_ != s_.size())
            return fail(QStringLiteral("trailing characters after the object"), error);
        return true;
    }

    QString position(qsizetype at) const {
        qsizetype line = 1;
        qsizetype column = 1;
        for (qsizetype k = 0; k < at && k < s_.size(); ++k) {
            if (s_.at(k) == u'\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return QStringLiteral("line %1 column %2").arg(line).arg(column);
    }

private:
    // Bounds the recursion of readValue, so deeply nested input ends in an error and not in an
    // exhausted stack. The value of a top-level member has depth 0, and depth 128 is still
    // accepted.
    static constexpr int maxDepth = 128;

    // The end of the text is tested first, so callers may peek at any time and get false there.
    bool peek(char16_t c) const { return i_ < s_.size() && s_.at(i_) == c; }

    void skipWs() {
        while (i_ < s_.size()) {
            const char16_t c = s_.at(i_).unicode();
            // JSON allows just these four as white space. QChar::isSpace would also let through
            // others, such as the no-break space.
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                break;
            ++i_;
        }
    }

    // Returns false so that a caller can report and leave in one statement. The position is
    // wherever i_ stands, so where i_ is moved before a check decides what the message points at.
    bool fail(const QString& what, QString* error) const {
        *error = what % u" at " % position(i_);
        return false;
    }

    static int hexValue(char16_t c) {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    // Expects i_ just behind the "u" and moves it only after four good digits, so an error points
    // at the first of them. For 00e9 the value runs 0, 0, 14 and 14 * 16 + 9 = 233.
    bool readHex4(char16_t* out, QString* error) {
        if (i_ + 4 > s_.size())
            return fail(QStringLiteral("incomplete \\u escape"), error);
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hexValue(s_.at(i_ + k).unicode());
            if (h < 0)
                return fail(QStringLiteral("invalid \\u escape"), error);
            v = v * 16 + h;
        }
        i_ += 4;
        *out = char16_t(v);
        return true;
    }

    // Called with i_ on the opening quote and leaves it behind the closing one. The text is
    // collected in a local, so out is unchanged when reading fails.
    bool readString(QString* out, QString* error) {
        ++i_; // opening quote
        QString result;
        for (;;) {
            if (i_ >= s_.size())
                return fail(QStringLiteral("unterminated text"), error);
            const QChar c = s_.at(i_);
            if (c == u'"') {
                ++i_;
                break;
            }
            // Strict JSON wants control characters escaped, so a raw line break or tab inside a
            // text is an error.
            if (c.unicode() < 0x20)
                return fail(QStringLiteral("control character in a text"), error);
            if (c != u'\\') {
                result += c;
                ++i_;
                continue;
            }
            ++i_;
            if (i_ >= s_.size())
                return fail(QStringLiteral("unterminated text"), error);
            const char16_t e = s_.at(i_).unicode();
            ++i_;
            switch (e) {
            case u'"':
                result += u'"';
                break;
            case u'\\':
                result += u'\\';
                break;
            case u'/':
                result += u'/';
                break;
            case u'b':
                result += u'\b';
                break;
            case u'f':
                result += u'\f';
                break;
            case u'n':
                result += u'\n';
                break;
            case u'r':
                result += u'\r';
                break;
            case u't':
                result += u'\t';
                break;
            case u'u': {
                char16_t unit = 0;
                if (!readHex4(&unit, error))
                    return false;
                // A low surrogate is only valid as the second half of a pair, and that half is
                // read in the branch below; one met here has no partner.
                if (QChar::isLowSurrogate(unit))
                    return fail(QStringLiteral("lone surrogate in a \\u escape"), error);
                if (QChar::isHighSurrogate(unit)) {
                    char16_t low = 0;
                    if (i_ + 1 >= s_.size() || s_.at(i_) != u'\\' || s_.at(i_ + 1) != u'u')
                        return fail(QStringLiteral("lone surrogate in a \\u escape"), error);
                    i_ += 2;
                    if (!readHex4(&low, error))
                        return false;
                    if (!QChar::isLowSurrogate(low))
                        return fail(QStringLiteral("lone surrogate in a \\u escape"), error);
                    result += QChar(unit);
                    result += QChar(low);
                } else {
                    result += QChar(unit);
                }
                break;
            }
            default:
                // i_ has already passed the character after the backslash; stepping back makes the
                // message point at it.
                --i_;
                return fail(QStringLiteral("invalid escape in a text"), error);
            }
        }
        *out = result;
        return true;
    }

    bool isDigit(qsizetype at) const { return at < s_.size() && s_.at(at) >= u'0' && s_.at(at) <= u'9'; }

    // Checks the spelling against the JSON grammar first and works out a value only for integers,
    // from the digits between start and intEnd.
    bool readNumber(Member* m, QString* error) {
        const qsizetype start = i_;
        bool negative = false;
        if (peek(u'-')) {
            negative = true;
            ++i_;
        }
        if (!isDigit(i_))
            return fail(QStringLiteral("invalid number"), error);
        // A leading zero must be the only digit of the integer part: 0, -0 and 0.5 pass, 012 is
        // refused.
        if (s_.at(i_) == u'0') {
            ++i_;
            if (isDigit(i_))
                return fail(QStringLiteral("invalid number (leading zero)"), error);
        } else {
            while (isDigit(i_))
                ++i_;
        }
        const qsizetype intEnd = i_;
        bool fraction = false;
        if (peek(u'.')) {
            fraction = true;
            ++i_;
            if (!isDigit(i_))
                return fail(QStringLiteral("invalid number"), error);
            while (isDigit(i_))
                ++i_;
        }
        if (peek(u'e') || peek(u'E')) {
            // An exponent makes the number a fraction whatever its value, so 1e3 is refused where
            // an integer is required, just like 1000.0.
            fraction = true;
            ++i_;
            if (peek(u'+') || peek(u'-'))
                ++i_;
            if (!isDigit(i_))
                return fail(QStringLiteral("invalid number"), error);
            while (isDigit(i_))
                ++i_;
        }
        if (fraction) {
            m->kind = Member::Kind::Fraction;
            return true;
        }
        m->kind = Member::Kind::Integer;
        // Accumulate as a negative number so the 64-bit minimum fits.
        qint64 v = 0;
        bool fits = true;
        for (qsizetype k = negative ? start + 1 : start; k < intEnd; ++k) {
            const int d = s_.at(k).unicode() - u'0';
            // Tests before multiplying, as signed overflow is undefined. The division rounds
            // towards zero: with v at -922337203685477580, the digit 8 gives a limit of
            // -922337203685477580 and still fits, reaching the 64-bit minimum; the digit 9 gives
            // -922337203685477579, v lies below it, and the number does not fit.
            if (v < (std::numeric_limits<qint64>::min() + d) / 10) {
                fits = false;
                break;
            }
            v = v * 10 - d;
        }
        if (fits && !negative) {
            // 9223372036854775808 without a sign gets as far as the minimum, which has no positive
            // counterpart in 64 bits, so negating it would overflow.
            if (v == std::numeric_limits<qint64>::min())
                fits = false;
            else
                v = -v;
        }
        // A number that is too large is still valid JSON and does not stop the parse; it is
        // refused later, by int32(), if its key is asked for.
        m->integerFits = fits;
        m->integer = fits ? v : 0;
        return true;
    }

    bool readLiteral(const char16_t* word, QString* error) {
        const QString w = QString::fromUtf16(word);
        // mid() stops at the end of the text, so a word cut short simply compares unequal. What
        // follows the word is left to the caller: "truex" passes here and then fails where a comma
        // or closing bracket is expected.
        if (s_.mid(i_, w.size()) != w)
            return fail(QStringLiteral("expected a value"), error);
        i_ += w.size();
        return true;
    }

    // Chooses the kind by the first character, reads one complete value and leaves i_ right behind
    // it. Arrays and objects call this again for their contents, one level deeper, so nested text
    // is checked as strictly as the top level although nothing of it is kept.
    bool readValue(Member* m, int depth, QString* error) {
        if (depth > maxDepth)
            return fail(QStringLiteral("nesting too deep"), error);
        if (i_ >= s_.size())
            return fail(QStringLiteral("expected a value"), error);
        const char16_t c = s_.at(i_).unicode();
        switch (c) {
        case u'"':
            m->kind = Member::Kind::String;
            return readString(&m->text, error);
        case u't':
            m->kind = Member::Kind::Bool;
            m->boolean = true;
            return readLiteral(u"true", error);
        case u'f':
            m->kind = Member::Kind::Bool;
            m->boolean = false;
            return readLiteral(u"false", error);
        case u'n':
            m->kind = Member::Kind::Null;
            return readLiteral(u"null", error);
        case u'[': {
            m->kind = Member::Kind::Array;
            ++i_;
            skipWs();
            if (peek(u']')) {
                ++i_;
                return true;
            }
            for (;;) {
                skipWs();
                // Receives the element so that its syntax gets checked, and is then thrown away.
                Member inner;
                if (!readValue(&inner, depth + 1, error))
                    return false;
                skipWs();
                if (peek(u',')) {
                    ++i_;
                    continue;
                }
                if (peek(u']')) {
                    ++i_;
                    return true;
                }
                return fail(QStringLiteral("expected ',' or ']'"), error);
            }
        }
        case u'{': {
            m->kind = Member::Kind::Object;
            ++i_;
            skipWs();
            if (peek(u'}')) {
                ++i_;
                return true;
            }
            for (;;) {
                skipWs();
                if (!peek(u'"'))
                    return fail(QStringLiteral("expected a key in double quotes"), error);
                // Nested keys are read but not recorded, so the duplicate check, which sees only
                // top-level members, does not cover them.
                QString key;
                if (!readString(&key, error))
                    return false;
                skipWs();
                if (!peek(u':'))
                    return fail(QStringLiteral("expected ':' after a key"), error);
                ++i_;
                skipWs();
                Member inner;
                if (!readValue(&inner, depth + 1, error))
                    return false;
                skipWs();
                if (peek(u',')) {
                    ++i_;
                    continue;
                }
                if (peek(u'}')) {
                    ++i_;
                    return true;
                }
                return fail(QStringLiteral("expected ',' or '}'"), error);
            }
        }
        default:
            if (c == u'-' || (c >= u'0' && c <= u'9'))
                return readNumber(m, error);
            return fail(QStringLiteral("expected a value"), error);
        }
    }

    // Held by reference and read again by position() after parsing, so the caller's text has to
    // outlive the reader.
    const QString& s_;
    qsizetype i_ = 0;
};

// Collects the members of one record, checking kinds, duplicates and
// required keys.
class RecordReader {
public:
    // Parses the text at once, and the getters then work on the collected members. ok() has to be
    // asked first, since members_ may be incomplete after a failure. error is written without a
    // null test and kept, so it must be valid for as long as this object is used.
    RecordReader(const QString& text, QString* error) : reader_(text), error_(error) {
        ok_ = reader_.readObject(&members_, error);
        if (!ok_)
            return;
        // Serves as a set; the stored 0 has no meaning. Members are visited in text order, so the
        // message points at the second occurrence of the key.
        QHash<QString, qsizetype> seen;
        for (const Member& m : members_) {
            if (seen.contains(m.key)) {
                *error_ = QStringLiteral("duplicate key \"%1\" at %2").arg(m.key, reader_.position(m.keyPos));
                ok_ = false;
                return;
            }
            seen.insert(m.key, 0);
        }
    }

    bool ok() const { return ok_; }

    // Returns a pointer into members_, which is not changed after construction, so it stays valid
    // as long as this object does.
    const Member* find(const QString& key) const {
        for (const Member& m : members_) {
            if (m.key == key)
                return &m;
        }
        return nullptr;
    }

    bool int32(const QString& key, qint32* out) {
        const Member* m = required(key);
        if (!m)
            return false;
        // integerFits has to be part of the test: a number too large for 64 bits is stored as 0,
        // which would otherwise pass the range check.
        if (m->kind != Member::Kind::Integer || !m->integerFits ||
            m->integer < std::numeric_limits<qint32>::min() ||
            m->integer > std::numeric_limits<qint32>::max()) {
            return wrongType(*m, QStringLiteral("a signed 32-bit integer"));
        }
        *out = qint32(m->integer);
        return true;
    }

    bool text(const QString& key, QString* out) {
        const Member* m = required(key);
        if (!m)
            return false;
        if (m->kind != Member::Kind::String)
            return wrongType(*m, QStringLiteral("a text"));
        *out = m->text;
        return true;
    }

    // optionalDefault: when set, a missing key takes this value.
    bool boolean(const QString& key, bool* out, std::optional<bool> optionalDefault = std::nullopt) {
        // The default stands in for an absent key only. A key that is present with null or another
        // kind still fails below.
        if (optionalDefault && !find(key)) {
            *out = *optionalDefault;
            return true;
        }
        const Member* m = required(key);
        if (!m)
            return false;
        if (m->kind != Member::Kind::Bool)
            return wrongType(*m, QStringLiteral("a boolean"));
        *out = m->boolean;
        return true;
    }

private:
    const Member* required(const QString& key) {
        const Member* m = find(key);
        if (!m)
            *error_ = QStringLiteral("missing key \"%1\"").arg(key);
        return m;
    }

    bool wrongType(const Member& m, const QString& expected) {
        *error_ =
            QStringLiteral("key \"%1\" must be %2 at %3").arg(m.key, expected, reader_.position(m.valuePos));
        return false;
    }

    Reader reader_;
    QString* error_;
    QList<Member> members_;
    bool ok_ = false;
};

// Writes a text as a JSON string that readString accepts. Quotes, backslashes and characters below
// 0x20 are escaped; everything else, non-ASCII letters included, goes out as it is.
QString jsonString(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\b':
            out += u"\\b";
            break;
        case u'\f':
            out += u"\\f";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// Quotes a text for debugForm. The result is not meant as JSON: a null character becomes \0, and
// other control characters take a form with braces that readString would refuse.
QString debugString(const QString& s) {
    QString out;
    out += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\0':
            out += u"\\0";
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

using Field = std::pair<QString, QString>; // key, JSON value

// The order of this list is the order of the keys in both the file form and the compact form. Each
// second part is finished JSON, which is why lang is quoted here while numbers and booleans go in
// bare. The keys must match those parseRender asks for, or a written record could not be read
// back.
QList<Field> fields(const RenderSetting& s) {
    return {
        {QStringLiteral("delayMindMin"), QString::number(s.delayMindMin)},
        {QStringLiteral("lang"), jsonString(s.lang)},
        {QStringLiteral("runWithSystem"), boolText(s.runWithSystem)},
        {QStringLiteral("miniWithRun"), boolText(s.miniWithRun)},
        {QStringLiteral("turnonAfterEdit"), boolText(s.turnonAfterEdit)},
        {QStringLiteral("showSidebar"), boolText(s.showSidebar)},
    };
}

QList<Field> fields(const MainSetting& s) {
    return {
        {QStringLiteral("width"), QString::number(s.width)},
        {QStringLiteral("height"), QString::number(s.height)},
    };
}

// Puts each field on its own line, indented by two spaces, with no line feed after the closing
// brace.
QByteArray pretty(const QList<Field>& fs) {
    QString out = QStringLiteral("{\n");
    for (qsizetype i = 0; i < fs.size(); ++i) {
        out += u"  " % jsonString(fs.at(i).first) % u": " % fs.at(i).second;
        // The last field gets no comma, since the reader above refuses a trailing one.
        if (i + 1 < fs.size())
            out += u',';
        out += u'\n';
    }
    out += u'}';
    return out.toUtf8();
}

// Joins the same fields without any white space, as in {"width":800,"height":600}.
QString compact(const QList<Field>& fs) {
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < fs.size(); ++i) {
        if (i > 0)
            out += u',';
        out += jsonString(fs.at(i).first) % u':' % fs.at(i).second;
    }
    out += u'}';
    return out;
}

} // namespace

// Gives a complete record or nothing. Keys that are not asked for have to be valid JSON and free
// of duplicates, but are otherwise ignored.
std::optional<RenderSetting> SettingCodec::parseRender(const QString& text, QString* error) {
    QString ignored;
    // The record reader writes through this pointer unconditionally, so a caller who wants no
    // message gets a local text in its place.
    if (!error)
        error = &ignored;
    RecordReader r(text, error);
    if (!r.ok())
        return std::nullopt;
    RenderSetting s;
    // The chain stops at the first key that fails, so error describes that one and is not
    // overwritten by a later one. Only showSidebar may be absent, and then counts as true.
    if (!r.int32(QStringLiteral("delayMindMin"), &s.delayMindMin) ||
        !r.text(QStringLiteral("lang"), &s.lang) ||
        !r.boolean(QStringLiteral("runWithSystem"), &s.runWithSystem) ||
        !r.boolean(QStringLiteral("miniWithRun"), &s.miniWithRun) ||
        !r.boolean(QStringLiteral("turnonAfterEdit"), &s.turnonAfterEdit) ||
        !r.boolean(QStringLiteral("showSidebar"), &s.showSidebar, true)) {
        return std::nullopt;
    }
    return s;
}

// Works like parseRender, but both keys are required and neither has a default.
std::optional<MainSetting> SettingCodec::parseMain(const QString& text, QString* error) {
    QString ignored;
    if (!error)
        error = &ignored;
    RecordReader r(text, error);
    if (!r.ok())
        return std::nullopt;
    MainSetting s;
    if (!r.int32(QStringLiteral("width"), &s.width) || !r.int32(QStringLiteral("height"), &s.height))
        return std::nullopt;
    return s;
}

QByteArray SettingCodec::fileForm(const RenderSetting& s) {
    return pretty(fields(s));
}

QByteArray SettingCodec::fileForm(const MainSetting& s) {
    return pretty(fields(s));
}

QString SettingCodec::compactForm(const RenderSetting& s) {
    return compact(fields(s));
}

QString SettingCodec::compactForm(const MainSetting& s) {
    return compact(fields(s));
}

// Spells the field names with underscores and leaves them unquoted, so this text cannot be fed
// back to parseRender.
QString SettingCodec::debugForm(const RenderSetting& s) {
    return u"RenderSetting { delay_mind_min: " % QString::number(s.delayMindMin) % u", lang: " %
           debugString(s.lang) % u", run_with_system: " % boolText(s.runWithSystem) % u", mini_with_run: " %
           boolText(s.miniWithRun) % u", turnon_after_edit: " % boolText(s.turnonAfterEdit) %
           u", show_sidebar: " % boolText(s.showSidebar) % u" }";
}

QString SettingCodec::debugForm(const MainSetting& s) {
    return u"MainSetting { width: " % QString::number(s.width) % u", height: " % QString::number(s.height) %
           u" }";
}

std::optional<QString> SettingCodec::decodeUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of bytes an error at once; otherwise the
    // decoder would hold it back, waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The decoder puts replacement characters where bytes are invalid, so the text is dropped as a
    // whole and not passed on altered.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace brimbell
