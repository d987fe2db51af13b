// SPDX-License-Identifier: MIT
#include "ui/course/xml_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brimbell {

namespace {

using Scan = XmlScanner::Scan;

// Byte classes. Names are ASCII only here: the rest of what XML allows in
// names is the full parser's.
constexpr quint8 nameStart = 1;
// The classes are separate bits, so one table entry can hold several at once: a letter is both
// nameStart and nameChar, a tab both space and valueSpecial.
constexpr quint8 nameChar = 2;
constexpr quint8 space = 4;
constexpr quint8 textSpecial = 8;   // ends a plain run of text
constexpr quint8 valueSpecial = 16; // ends a plain run of an attribute value

// Built at compile time and indexed by the unsigned byte. A colon is in no class, so qname has to
// handle it by itself, and '>' is absent from textSpecial because it may stand alone in a text.
constexpr std::array<quint8, 256> classes = [] {
    std::array<quint8, 256> t{};
    for (int c = 0; c < 256; ++c) {
        quint8 k = 0;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            k |= nameStart | nameChar;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            k |= nameChar;
        // A carriage return is deliberately not a space here. Inside a tag it matches nothing the
        // callers expect, so they give up instead of having to normalise line ends.
        if (c == ' ' || c == '\t' || c == '\n')
            k |= space;
        if (c == '<' || c == '&' || c == ']' || (c < 0x20 && c != '\t' && c != '\n') || c >= 0x80)
            k |= textSpecial;
        // Tab and line feed stop a value run, though not a text run, because value() must rewrite
        // them to spaces. Both quote characters stop it too; value() then tells the closing one
        // from the other.
        if (c == '<' || c == '&' || c == '"' || c == '\'' || c < 0x20 || c >= 0x80)
            k |= valueSpecial;
        t[size_t(c)] = k;
    }
    return t;
}();

// The cast matters where char is signed: a byte of 0x80 or more would otherwise give a negative
// index.
inline bool is(char c, quint8 k) {
    return classes[uchar(c)] & k;
}

// More attributes than this on one element are left to the full parser (the
// duplicate check here compares each with each).
constexpr size_t maxAttributes = 64;

// startTag gives up on a declaration that binds any prefix, or the default namespace, to this URI
// or the next one.
constexpr QByteArrayView xmlNamespace("http://www.w3.org/XML/1998/namespace");
constexpr QByteArrayView xmlnsNamespace("http://www.w3.org/2000/xmlns/");

// The length of the UTF-8 sequence at p (2 to 4 bytes): 0 when it is none
// an XML parser takes (overlong, a surrogate, beyond U+10FFFF, U+FFFE or
// U+FFFF), -1 when it runs past end.
int utf8Sequence(const char* p, const char* end) {
    const uchar c = uchar(*p);
    int n;
    // lo and hi bound the second byte alone, which is where overlong forms, surrogates and values
    // beyond U+10FFFF show. E0 narrows it to A0..BF, ED to 80..9F; the later bytes take the full
    // 80..BF.
    uchar lo = 0x80;
    uchar hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    const qsizetype avail = end - p;
    // Bytes that are present are judged before the end is reported, so a sequence that is already
    // wrong is not waited for: E0 80 at the end of data gives 0, while E0 A0 gives -1.
    for (int k = 1; k < n; ++k) {
        if (k >= avail)
            return -1;
        const uchar b = uchar(p[k]);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
            return 0;
    }
    if (c == 0xEF && uchar(p[1]) == 0xBF && uchar(p[2]) >= 0xBE)
        return 0;
    return n;
}

// Applied to the value of a numeric reference. &#13; passes, although a literal carriage return
// stops the scanner; &#0; and &#xD800; do not.
bool isXmlChar(char32_t v) {
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
           (v >= 0x10000 && v <= 0x10FFFF);
}

// Expects a value that passed isXmlChar, or one of the five named characters; it checks nothing
// itself. U+20AC takes the three-byte branch: E0|2, 80|02, 80|2C, giving E2 82 AC.
void appendUtf8(std::string& out, char32_t v) {
    if (v < 0x80) {
        out += char(v);
    } else if (v < 0x800) {
        out += char(0xC0 | (v >> 6));
        out += char(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        out += char(0xE0 | (v >> 12));
        out += char(0x80 | ((v >> 6) & 0x3F));
        out += char(0x80 | (v & 0x3F));
    } else {
        out += char(0xF0 | (v >> 18));
        out += char(0x80 | ((v >> 12) & 0x3F));
        out += char(0x80 | ((v >> 6) & 0x3F));
        out += char(0x80 | (v & 0x3F));
    }
}

// The reference at p (at its '&'): its length with the ';', 0 when it is
// none a parser without a DTD takes, -1 when it runs past end.
int reference(const char* p, const char* end, char32_t* out) {
    const qsizetype avail = end - p;
    if (avail < 2)
        return -1;
    if (p[1] != '#') {
        static constexpr std::pair<QByteArrayView, char> named[] = {
            {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
        // Compares as many bytes as there are. "&am" at the end of data matches the start of
        // "amp;" and gives -1, so the caller can wait for more, while "&ax" matches no name and
        // gives 0.
        for (const auto& [name, c] : named) {
            const qsizetype have = std::min(avail - 1, name.size());
            if (std::memcmp(p + 1, name.data(), size_t(have)) != 0)
                continue;
            if (have < name.size())
                return -1;
            *out = char32_t(uchar(c));
            // The name already counts its ';', so the one added is for the '&': "&lt;" gives 4.
            return int(name.size() + 1);
        }
        return 0;
    }
    qsizetype i = 2;
    if (i >= avail)
        return -1;
    // Just the lower-case x marks a hexadecimal reference. "&#X41;" is read as decimal and fails
    // at the X.
    const bool hex = p[i] == 'x';
    if (hex)
        ++i;
    char32_t v = 0;
    int digits = 0;
    for (;; ++i) {
        if (i >= avail)
            return -1;
        const char c = p[i];
        char32_t d;
        if (c >= '0' && c <= '9')
            d = char32_t(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = char32_t(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = char32_t(c - 'A' + 10);
        else if (c == ';')
            break;
        else
            return 0;
        // Longer ones (leading zeros) are the full parser's.
        if (++digits > 8)
            return 0;
        // With at most eight digits this cannot overflow 32 bits: the largest values are
        // 0xFFFFFFFF and 99999999. isXmlChar then rejects what is out of range.
        v = v * (hex ? 16 : 10) + d;
    }
    if (digits == 0 || !isXmlChar(v))
        return 0;
    *out = v;
    // i stands at the ';' here, so "&#65;" has i = 4 and gives 5.
    return int(i + 1);
}

// A qualified name from *pos: ASCII, at most one colon with a name on each
// side. *colon is its offset, or -1.
Scan qname(const char* data, qsizetype size, qsizetype* pos, qsizetype* colon) {
    // Works on a copy, so *pos moves on Ok alone. A name that touches the end of data gives More,
    // since its next byte might still belong to it; after Ok, data[*pos] can therefore be read
    // without a bounds check.
    qsizetype i = *pos;
    *colon = -1;
    if (i >= size)
        return Scan::More;
    if (!is(data[i], nameStart))
        return Scan::Bad;
    ++i;
    for (;;) {
        while (i < size && is(data[i], nameChar))
            ++i;
        if (i >= size)
            return Scan::More;
        if (data[i] != ':')
            break;
        if (*colon >= 0)
            return Scan::Bad;
        *colon = i++;
        if (i >= size)
            return Scan::More;
        if (!is(data[i], nameStart))
            return Scan::Bad;
        ++i;
    }
    // A byte beyond ASCII here could continue the name, so stopping in front of it would cut the
    // name short.
    if (uchar(data[i]) >= 0x80)
        return Scan::Bad;
    *pos = i;
    return Scan::Ok;
}

qsizetype skipSpaces(const char* data, qsizetype size, qsizetype i) {
    while (i < size && is(data[i], space))
        ++i;
    return i;
}

// `word` at *i, or a part of it at the end of data.
Scan expect(const char* data, qsizetype size, qsizetype* i, QByteArrayView word) {
    // Needs *i <= size. With no bytes left nothing is compared and the answer is More; *i moves
    // past the word on Ok and otherwise stays, which lets callers try another word at the same
    // place.
    const qsizetype have = std::min(size - *i, word.size());
    if (std::memcmp(data + *i, word.data(), size_t(have)) != 0)
        return Scan::Bad;
    if (have < word.size())
        return Scan::More;
    *i += have;
    return Scan::Ok;
}

// `= "value"` of the XML declaration's pseudo-attributes.
Scan pseudoValue(const char* data, qsizetype size, qsizetype* pos, QByteArrayView* value) {
    qsizetype i = skipSpaces(data, size, *pos);
    if (i >= size)
        return Scan::More;
    if (data[i] != '=')
        return Scan::Bad;
    i = skipSpaces(data, size, i + 1);
    if (i >= size)
        return Scan::More;
    const char quote = data[i];
    if (quote != '"' && quote != '\'')
        return Scan::Bad;
    const qsizetype from = ++i;
    // The limit of 32 bytes makes an unclosed quote Bad after a short look, instead of asking for
    // more data without end. The longest value accepted is 32 bytes.
    while (i < size && data[i] != quote && i - from < 32)
        ++i;
    if (i >= size)
        return Scan::More;
    if (data[i] != quote)
        return Scan::Bad;
    *value = QByteArrayView(data + from, i - from);
    *pos = i + 1;
    return Scan::Ok;
}

// `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>` from *pos, the
// encoding and standalone optional. Anything else in it is the full parser's.
Scan declaration(const char* data, qsizetype size, qsizetype* pos) {
    struct Pseudo {
        QByteArrayView name;
        bool required;
        bool (*accepts)(QByteArrayView);
    };
    // The order of the entries is the order required in the declaration, and their first letters
    // differ, which is how the loop below tells a left-out entry from a present one.
    static constexpr Pseudo pseudos[] = {
        {"version", true, [](QByteArrayView v) { return v == "1.0"; }},
        {"encoding", false,
         [](QByteArrayView v) { return v.size() == 5 && qstrnicmp(v.data(), "UTF-8", 5) == 0; }},
        {"standalone", false, [](QByteArrayView v) { return v == "yes" || v == "no"; }},
    };
    // Steps over "<?xml", which the caller has already matched.
    qsizetype i = *pos + 5;
    for (const Pseudo& p : pseudos) {
        // Each stands after spaces, in this order.
        const qsizetype at = skipSpaces(data, size, i);
        if (at >= size)
            return Scan::More;
        // For an absent optional entry i stays in front of the spaces, so the next entry still
        // finds its separator. Something like "<?xml-a" has no space after "<?xml" and fails on
        // the required version.
        if (at == i || data[at] != p.name[0]) {
            if (p.required)
                return Scan::Bad;
            continue;
        }
        i = at;
        QByteArrayView v;
        Scan s = expect(data, size, &i, p.name);
        if (s == Scan::Ok)
            s = pseudoValue(data, size, &i, &v);
        if (s != Scan::Ok)
            return s;
        if (!p.accepts(v))
            return Scan::Bad;
    }
    i = skipSpaces(data, size, i);
    if (i >= size)
        return Scan::More;
    const Scan s = expect(data, size, &i, "?>");
    if (s == Scan::Ok)
        *pos = i;
    return s;
}

} // namespace

// Makes the scanner ready for a new document and keeps maxDepth_. raw_ and decoded_ need no
// clearing here, as startTag and text clear them before use.
void XmlScanner::reset() {
    state_ = State::Prologue;
    pendingEnd_ = false;
    name_ = {};
    attrs_.clear();
    names_.clear();
    namesEnd_ = 0;
    open_.clear();
    bindings_.clear();
}

// Matches the local name, whatever the prefix; startTag refuses an element with two equal local
// names, so there is at most one match. An absent attribute and an empty one both give an empty
// view. The view points into the caller's data or decoded_, so copy it before the next token.
QByteArrayView XmlScanner::attr(QByteArrayView localName) const {
    for (const Attribute& a : attrs_) {
        if (a.name == localName)
            return a.value;
    }
    return {};
}

// Levels count from 1, the root, up to the number of open elements; others are out of bounds. The
// name includes its prefix, and the view points into names_, which the next start tag may
// reallocate.
QByteArrayView XmlScanner::openName(int level) const {
    const Open& o = open_[size_t(level - 1)];
    return QByteArrayView(names_.data() + o.at, o.size);
}

void XmlScanner::pop() {
    // Copied, not referenced, because pop_back ends the stored entry's life.
    const Open o = open_.back();
    open_.pop_back();
    // localAt and at are both offsets into names_. With "sheet" and then "x:row" open, at is 5,
    // size 5 and localAt 7, so the view covers 5 + 5 - 7 = 3 bytes: "row".
    name_ = QByteArrayView(names_.data() + o.localAt, o.at + o.size - o.localAt);
    // The name stays until the next start tag, so the End's name lives on.
    namesEnd_ = o.at;
    // bindingCount was taken before the element added its own declarations, so this drops exactly
    // those and the outer ones hold again.
    bindings_.erase(bindings_.begin() + qsizetype(o.bindingCount), bindings_.end());
    attrs_.clear();
    if (open_.empty())
        state_ = State::Done;
}

// Closes the innermost element without reading an end tag. Clearing pendingEnd_ matters for an
// empty element: otherwise next() would report its End afterwards and pop the parent as well.
void XmlScanner::closeElement() {
    pendingEnd_ = false;
    if (!open_.empty())
        pop();
}

// Asks whether a prefix is declared, not for which namespace. Finding any entry is enough, because
// startTag refuses declarations that would unbind a prefix.
bool XmlScanner::bound(QByteArrayView prefix) const {
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
        if (QByteArrayView(b->prefix) == prefix)
            return true;
    }
    return false;
}

// *at moves only when a token is returned. After More the caller passes the same position with
// more data, and the token is scanned again from its first byte. After Stop *at still marks where
// scanning gave up. With final set, data that ends too early gives Stop.
XmlScanner::Token XmlScanner::next(const char* data, qsizetype size, qsizetype* at, bool final) {
    // Must come before the other tests: an empty element has its Start reported already, and its
    // End takes no bytes, so it is due even when data is used up.
    if (pendingEnd_) {
        pendingEnd_ = false;
        pop();
        return Token::End;
    }
    if (state_ == State::Prologue)
        return prologue(data, size, at, final);
    if (state_ == State::Done)
        return Token::Stop;
    const qsizetype i = *at;
    if (i >= size)
        return final ? Token::Stop : Token::More;
    if (data[i] != '<')
        return text(data, size, at, final);
    if (i + 1 >= size)
        return final ? Token::Stop : Token::More;
    if (data[i + 1] == '/')
        return endTag(data, size, at, final);
    if (is(data[i + 1], nameStart))
        return startTag(data, size, at, final);
    return Token::Stop; // a comment, CDATA, an instruction, or broken
}

XmlScanner::Token XmlScanner::prologue(const char* data, qsizetype size, qsizetype* at, bool final) {
    const Token cut = final ? Token::Stop : Token::More;
    // Scans from offset 0, not from *at, so data must begin at the start of the document until the
    // root's start tag has been returned.
    qsizetype i = 0;
    // On Bad there is no byte order mark and i stays 0; on Ok it is 3. More means that the data so
    // far is just a beginning of the mark, or empty.
    if (expect(data, size, &i, "\xEF\xBB\xBF") == Scan::More)
        return cut;
    const Scan s = expect(data, size, &i, "<?xml");
    if (s == Scan::More)
        return cut;
    if (s == Scan::Ok) {
        // declaration() expects to begin at the '<', so the five matched bytes are given back.
        i -= 5;
        const Scan d = declaration(data, size, &i);
        if (d != Scan::Ok)
            return d == Scan::More ? cut : Token::Stop;
    }
    i = skipSpaces(data, size, i);
    if (i + 1 >= size)
        return cut;
    // Whatever stands before the root besides spaces, such as a DOCTYPE or a comment, ends the
    // scan here.
    if (data[i] != '<' || !is(data[i + 1], nameStart))
        return Token::Stop;
    qsizetype tagAt = i;
    const Token t = startTag(data, size, &tagAt, final);
    if (t == Token::Start)
        *at = tagAt;
    return t;
}

// *pos must be inside data. The result is an offset and a size, not a view, because later values
// of the same tag append to decoded_ and may move its buffer.
XmlScanner::Scan XmlScanner::value(const char* data, qsizetype size, qsizetype* pos, Piece* out) {
    qsizetype i = *pos;
    const char quote = data[i];
    if (quote != '"' && quote != '\'')
        return Scan::Bad;
    const qsizetype from = ++i;
    qsizetype copiedTo = from;
    qsizetype decodedAt = -1;
    for (;;) {
        while (i < size && !is(data[i], valueSpecial))
            ++i;
        if (i >= size)
            return Scan::More;
        const char c = data[i];
        if (c == quote)
            break;
        if (c == '"' || c == '\'') {
            ++i;
        } else if (c == '&' || c == '\t' || c == '\n') {
            // Tabs and line feeds become spaces, as for any attribute
            // without a declared type.
            if (decodedAt < 0)
                decodedAt = qsizetype(decoded_.size());
            // Copies the plain run before this character, then its replacement. For "a&amp;b" with
            // decoded_ empty, "a" and "&" go in here and "b" after the loop, giving offset 0 and
            // size 3. A value without such characters is not copied at all.
            decoded_.append(data + copiedTo, size_t(i - copiedTo));
            if (c == '&') {
                char32_t ch;
                const int n = reference(data + i, data + size, &ch);
                if (n <= 0)
                    return n < 0 ? Scan::More : Scan::Bad;
                // Appended as it is, so a tab written as &#9; stays a tab, unlike a literal one.
                appendUtf8(decoded_, ch);
                i += n;
            } else {
                decoded_ += ' ';
                ++i;
            }
            copiedTo = i;
        } else if (uchar(c) >= 0x80) {
            const int n = utf8Sequence(data + i, data + size);
            if (n <= 0)
                return n < 0 ? Scan::More : Scan::Bad;
            i += n;
        } else {
            return Scan::Bad; // '<', a carriage return or a control character
        }
    }
    if (decodedAt >= 0) {
        decoded_.append(data + copiedTo, size_t(i - copiedTo));
        *out = {decodedAt, qsizetype(decoded_.size()) - decodedAt, true};
    } else {
        *out = {from, i - from, false};
    }
    *pos = i + 1;
    return Scan::Ok;
}

// Works in two passes: the first splits the tag into raw_, the second resolves prefixes, since a
// declaration may follow the names that use it. The element is put on open_ after every check has
// passed, so More or Stop leaves the stack of elements and its bindings as they were.
XmlScanner::Token XmlScanner::startTag(const char* data, qsizetype size, qsizetype* at, bool final) {
    const Token cut = final ? Token::Stop : Token::More;
    const qsizetype nameAt = *at + 1;
    qsizetype i = nameAt;
    qsizetype nameColon;
    Scan s = qname(data, size, &i, &nameColon);
    if (s != Scan::Ok)
        return s == Scan::More ? cut : Token::Stop;
    const QByteArrayView qualified(data + nameAt, i - nameAt);
    raw_.clear();
    decoded_.clear();
    bool empty = false;
    for (;;) {
        const qsizetype before = i;
        i = skipSpaces(data, size, i);
        if (i >= size)
            return cut;
        if (data[i] == '>') {
            ++i;
            break;
        }
        if (data[i] == '/') {
            if (i + 1 >= size)
                return cut;
            if (data[i + 1] != '>')
                return Token::Stop;
            i += 2;
            empty = true;
            break;
        }
        // Attributes stand apart by spaces.
        if (i == before || raw_.size() >= maxAttributes)
            return Token::Stop;
        RawAttribute a;
        a.nameAt = i;
        s = qname(data, size, &i, &a.colon);
        if (s != Scan::Ok)
            return s == Scan::More ? cut : Token::Stop;
        a.nameSize = i - a.nameAt;
        i = skipSpaces(data, size, i);
        if (i >= size)
            return cut;
        if (data[i] != '=')
            return Token::Stop;
        i = skipSpaces(data, size, i + 1);
        if (i >= size)
            return cut;
        s = value(data, size, &i, &a.value);
        if (s != Scan::Ok)
            return s == Scan::More ? cut : Token::Stop;
        raw_.push_back(a);
    }

    // The root has depth 1, so at most maxDepth_ elements can be open at once.
    const int depth = int(open_.size()) + 1;
    if (depth > maxDepth_)
        return Token::Stop;
    // Views into decoded_ are made from here on, when all values are read and its buffer no longer
    // grows.
    auto valueOf = [&](const Piece& p) {
        return p.decoded ? QByteArrayView(decoded_.data() + p.at, p.size)
                         : QByteArrayView(data + p.at, p.size);
    };
    // The element's own declarations first: they hold for its names too.
    const size_t firstNew = bindings_.size();
    auto giveUp = [&] {
        bindings_.erase(bindings_.begin() + qsizetype(firstNew), bindings_.end());
        attrs_.clear();
        return Token::Stop;
    };
    for (const RawAttribute& a : raw_) {
        const QByteArrayView name(data + a.nameAt, a.nameSize);
        QByteArrayView prefix;
        if (a.colon < 0) {
            if (name != "xmlns")
                continue;
        } else if (name.first(a.colon - a.nameAt) == "xmlns") {
            // colon and nameAt are offsets into data, so their difference is the place within the
            // name: for "xmlns:r" at 10 the colon is at 15, and slicing at 6 leaves "r". For plain
            // xmlns the prefix stays empty.
            prefix = name.sliced(a.colon - a.nameAt + 1);
        } else {
            continue;
        }
        const QByteArrayView uri = valueOf(a.value);
        if (prefix == "xml" || prefix == "xmlns" || (!prefix.isEmpty() && uri.isEmpty()) ||
            uri == xmlNamespace || uri == xmlnsNamespace)
            return giveUp();
        // Looks at this element's own declarations alone. Redeclaring an outer element's prefix is
        // allowed, declaring one twice in a tag is not.
        for (size_t k = firstNew; k < bindings_.size(); ++k) {
            if (QByteArrayView(bindings_[k].prefix) == prefix)
                return giveUp();
        }
        // Copied into strings, because a binding lasts until its element ends, while decoded_ is
        // reused by the next token.
        bindings_.push_back({depth, std::string(prefix.data(), size_t(prefix.size())),
                             std::string(uri.data(), size_t(uri.size()))});
    }
    attrs_.clear();
    for (const RawAttribute& a : raw_) {
        const QByteArrayView name(data + a.nameAt, a.nameSize);
        QByteArrayView local = name;
        if (a.colon >= 0) {
            const QByteArrayView prefix = name.first(a.colon - a.nameAt);
            if (prefix == "xmlns")
                continue;
            // xml is bound without a declaration, so xml:space passes and is stored as "space".
            if (prefix != "xml" && !bound(prefix))
                return giveUp();
            local = name.sliced(a.colon - a.nameAt + 1);
        } else if (name == "xmlns") {
            continue;
        }
        // Two of one local name may be one name to a namespace-aware
        // parser (two prefixes, one namespace): the full parser decides.
        for (const Attribute& other : attrs_) {
            // Prefixes are not compared, so id beside r:id stops the scan too. In return attr()
            // can look up a local name without ambiguity.
            if (other.name == local)
                return giveUp();
        }
        attrs_.push_back({local, valueOf(a.value)});
    }
    qsizetype localAt = 0;
    if (nameColon >= 0) {
        const QByteArrayView prefix = qualified.first(nameColon - nameAt);
        if (prefix == "xml" || prefix == "xmlns" || !bound(prefix))
            return giveUp();
        localAt = nameColon - nameAt + 1;
    } else if (qualified == "xmlns") {
        return giveUp();
    }

    // Drops the name that pop() left behind for the End token, so that names_ ends at namesEnd_
    // and the offsets stored next are right.
    names_.resize(size_t(namesEnd_));
    names_.append(qualified.data(), size_t(qualified.size()));
    open_.push_back({namesEnd_, qualified.size(), namesEnd_ + localAt, firstNew});
    namesEnd_ += qualified.size();
    // On a Start the name is a view into the caller's data, on an End one into names_; either is
    // good until the next token.
    name_ = qualified.sliced(localAt);
    pendingEnd_ = empty;
    state_ = State::Content;
    *at = i;
    return Token::Start;
}

XmlScanner::Token XmlScanner::endTag(const char* data, qsizetype size, qsizetype* at, bool final) {
    const Token cut = final ? Token::Stop : Token::More;
    // There is an open element here: startTag enters Content after pushing one, and pop() leaves
    // that state when the last is gone.
    const Open& o = open_.back();
    qsizetype i = *at + 2;
    // Waits for the name and one byte after it, which the checks below read.
    if (size - i < o.size + 1)
        return cut;
    // Compares the name as written, prefix included, so an end tag with another prefix does not
    // match, even for the same namespace.
    if (std::memcmp(data + i, names_.data() + o.at, size_t(o.size)) != 0)
        return Token::Stop;
    i += o.size;
    // Without this "</rows>" would pass its first three letters as the end of "row".
    if (is(data[i], nameChar) || data[i] == ':' || uchar(data[i]) >= 0x80)
        return Token::Stop;
    i = skipSpaces(data, size, i);
    if (i >= size)
        return cut;
    if (data[i] != '>')
        return Token::Stop;
    *at = i + 1;
    pop();
    return Token::End;
}

// Returns the whole text up to the next tag as one token, white space included, and not in parts:
// a text that reaches the end of data gives More, or Stop when final.
XmlScanner::Token XmlScanner::text(const char* data, qsizetype size, qsizetype* at, bool final) {
    const Token cut = final ? Token::Stop : Token::More;
    const qsizetype from = *at;
    qsizetype i = from;
    qsizetype copiedTo = from;
    bool decoding = false;
    for (;;) {
        while (i < size && !is(data[i], textSpecial))
            ++i;
        if (i >= size)
            return cut;
        const char c = data[i];
        if (c == '<') {
            // A text goes on through comments, CDATA and instructions: one
            // of those is the full parser's, and so is the whole text.
            if (i + 1 >= size)
                return cut;
            if (data[i + 1] != '/' && !is(data[i + 1], nameStart))
                return Token::Stop;
            break;
        }
        if (c == '&') {
            char32_t ch;
            const int n = reference(data + i, data + size, &ch);
            if (n == 0)
                return Token::Stop;
            if (n < 0)
                return cut;
            // decoded_ is cleared at the first reference, so a text without any stays a view into
            // the caller's data.
            if (!decoding) {
                decoded_.clear();
                decoding = true;
            }
            decoded_.append(data + copiedTo, size_t(i - copiedTo));
            appendUtf8(decoded_, ch);
            i += n;
            copiedTo = i;
        } else if (c == ']') {
            // "]]>" may not stand in a text.
            if (size - i < 3) {
                // Two more bytes are needed to rule out "]]>". When no more will come, the bracket
                // is passed over as plain text.
                if (!final)
                    return Token::More;
                ++i;
            } else if (data[i + 1] == ']' && data[i + 2] == '>') {
                return Token::Stop;
            } else {
                // Moves by one byte, not two, so that in "]]]>" the check is made again at the
                // second bracket and finds the forbidden end.
                ++i;
            }
        } else if (uchar(c) >= 0x80) {
            const int n = utf8Sequence(data + i, data + size);
            if (n == 0)
                return Token::Stop;
            if (n < 0)
                return cut;
            i += n;
        } else {
            return Token::Stop; // a carriage return or a control character
        }
    }
    if (decoding) {
        decoded_.append(data + copiedTo, size_t(i - copiedTo));
        // For a Text token name_ holds the text itself. This view lasts until decoded_ is used
        // again by a later start tag or text.
        name_ = QByteArrayView(decoded_.data(), qsizetype(decoded_.size()));
    } else {
        name_ = QByteArrayView(data + from, i - from);
    }
    // Attributes belong to the Start token; their views may point into decoded_, which this text
    // may have overwritten.
    attrs_.clear();
    *at = i;
    return Token::Text;
}

} // namespace brimbell
