// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <string>
#include <vector>

namespace brimbell {

// A scanner for the plain XML spreadsheet programs write, much cheaper than
// a general parser: elements, attributes, texts, the five predefined
// entities and character references, namespaces, all in UTF-8. It is not a
// parser of its own: whatever it is not sure of (comments, CDATA sections,
// processing instructions, a DOCTYPE, a declared encoding other than UTF-8,
// carriage returns, names beyond ASCII, anything broken, nesting beyond the
// limit) it leaves alone, stopping before it, and a full XML parser takes
// over from there with the open elements and their namespace declarations
// reopened. What the scanner accepts, the full parser accepts with the same
// events; anything else is the full parser's to accept, report or refuse.
class XmlScanner {
public:
    enum class Token : quint8 {
        Start,
        End,
        Text,
        More, // the token runs on past the bytes given: call again with more
        Stop, // what stands here is for the full parser
    };
    // How far a piece of a token got.
    enum class Scan : quint8 { Ok, More, Bad };
    struct Attribute {
        QByteArrayView name; // local name
        QByteArrayView value;
    };
    // A namespace declaration on an open element; an empty prefix is the
    // default namespace.
    struct Binding {
        int depth;
        std::string prefix;
        std::string uri;
    };

    explicit XmlScanner(int maxDepth) : maxDepth_(maxDepth) {}
    // Ready for another document (its memory kept).
    void reset();

    // The next token of data[*at, size). final: no bytes follow. Start, End
    // and Text move *at past the token (the End of an empty element takes no
    // bytes). More (never when final) and Stop leave *at where the token
    // starts; More wants data from *at on kept and more bytes after it.
    // While inPrologue(), *at stays 0 and the start is scanned again.
    Token next(const char* data, qsizetype size, qsizetype* at, bool final);

    // The element's local name, or the text (references resolved); valid
    // until the next call, and while data is.
    QByteArrayView name() const { return name_; }
    int attributeCount() const { return int(attrs_.size()); }
    const Attribute& attribute(int i) const { return attrs_[size_t(i)]; }
    QByteArrayView attr(QByteArrayView localName) const;

    int depth() const { return int(open_.size()); }
    bool inPrologue() const { return state_ == State::Prologue; }
    // The qualified name of the open element at level (1 to depth()).
    QByteArrayView openName(int level) const;
    const std::vector<Binding>& bindings() const { return bindings_; }
    // Closes the innermost open element as if its end tag had been read
    // (the caller passed over the rest of it).
    void closeElement();

private:
    enum class State : quint8 { Prologue, Content, Done };
    struct Open {
        qsizetype at;        // in names_
        qsizetype size;      // the qualified name's
        qsizetype localAt;   // where its local part starts
        size_t bindingCount; // bindings_ before the element's own
    };
    // Where a value's bytes are: in data, or in the decoded bytes.
    struct Piece {
        qsizetype at;
        qsizetype size;
        bool decoded;
    };
    struct RawAttribute {
        qsizetype nameAt;
        qsizetype nameSize;
        qsizetype colon; // offset of ':' in the name, or -1
        Piece value;
    };
    Token startTag(const char* data, qsizetype size, qsizetype* at, bool final);
    Token endTag(const char* data, qsizetype size, qsizetype* at, bool final);
    Token text(const char* data, qsizetype size, qsizetype* at, bool final);
    Token prologue(const char* data, qsizetype size, qsizetype* at, bool final);
    Scan value(const char* data, qsizetype size, qsizetype* i, Piece* out);
    bool bound(QByteArrayView prefix) const;
    void pop();

    int maxDepth_;
    State state_ = State::Prologue;
    bool pendingEnd_ = false; // an empty element's End is due
    QByteArrayView name_;
    std::vector<Attribute> attrs_;
    std::vector<RawAttribute> raw_;
    std::string decoded_;
    std::string names_; // the open elements' qualified names, one after another
    qsizetype namesEnd_ = 0;
    std::vector<Open> open_;
    std::vector<Binding> bindings_;
};

} // namespace brimbell
