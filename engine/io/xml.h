#pragma once
// The XML of our files: an indented writer that produces exactly our layouts, and a guarded reader
// for documents that come from outside (no DTD, no entity expansion, a size cap).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/result.h"

namespace eng::io {

// An XML 1.0 name without a colon (what a plain element name may be).
bool IsValidElementName(std::string_view name);

// Valid UTF-8 whose every character XML 1.0 can hold (no control characters other than tab, line
// feed and carriage return, no U+FFFE/U+FFFF).
bool IsValidXmlText(std::string_view utf8);

// Writes one document into memory. Layout: the declaration on the first line, one element per
// line, `indent` per nesting level, `newline` between lines and none after the last; an element
// without content is written as `<name attr="v" />`, one with text only as `<name>text</name>`.
// Attribute values escape & < > " and tab, line feed and carriage return (as &#x9; &#xA; &#xD;), so
// that they read back unchanged. The first invalid name or text makes Finish() fail.
class XmlWriter {
public:
    struct Options {
        std::string encodingName = "utf-8";  // what the declaration says; the bytes are the caller's
        std::string newline = "\n";
        std::string indent = "  ";
    };

    explicit XmlWriter(Options options);

    void StartElement(std::string_view name);
    void Attribute(std::string_view name, std::string_view value);
    // The whole content of the current element (mixed content is not part of our formats).
    void Text(std::string_view text);
    void EndElement();

    // Closes what is still open and returns the UTF-8 text of the document.
    Result<std::string> Finish();

private:
    struct Open {
        std::string name;
        bool hasChildren = false;
        bool hasText = false;
    };
    void CloseStartTag();
    void Fail(std::string message);

    Options options_;
    std::string out_;
    std::vector<Open> stack_;
    bool startTagOpen_ = false;
    bool rootWritten_ = false;
    std::string error_;
};

// One element that carries a "value" attribute.
struct XmlValueElement {
    std::string name;
    std::string value;
    bool operator==(const XmlValueElement&) const = default;
};

// The key/value layout of the settings and statistics files: the declaration naming
// `encodingName`, the root element, and under it one empty element per entry, named by its name,
// with the single attribute "value". Lines end with "\n". With no entries the root is `<root />`.
Result<std::string> WriteValueDocument(std::string_view rootName,
                                       const std::vector<XmlValueElement>& elements,
                                       std::string_view encodingName);

inline constexpr std::size_t kDefaultMaxXmlBytes = 4 * 1024 * 1024;

// What a guarded read found: every element with a "value" attribute, at any depth, the root
// included, in document order. When the document is not well-formed (or has a DTD, or is too
// large), `error` says where and why, and `elements` holds those whose start tag was complete
// before the fault.
struct XmlValueRead {
    std::vector<XmlValueElement> elements;
    std::string error;
    bool ok() const { return error.empty(); }
};

XmlValueRead ReadValueElements(std::string_view utf8Document, std::size_t maxBytes = kDefaultMaxXmlBytes);

// One element of a document read as a tree: its name (with its prefix, if any), its attributes, its
// own text (character data and CDATA sections joined) and its child elements in document order.
struct XmlElement {
    std::string name;
    std::vector<XmlValueElement> attributes;
    std::string text;
    std::vector<XmlElement> children;

    // The first child of that name, or nullptr.
    const XmlElement* Child(std::string_view childName) const;
};

// How deep a tree from outside may nest; deeper documents are refused rather than walked.
inline constexpr int kMaxXmlDepth = 64;

// Reads a whole document from outside as a tree, with the same guards as ReadValueElements (size
// cap, no DTD and so no entities beyond the predefined five, one root, no attribute given twice)
// plus the depth cap. Fails with where and why; nothing is kept of a faulty document.
Result<XmlElement> ReadXmlTree(std::string_view utf8Document, std::size_t maxBytes = kDefaultMaxXmlBytes);

// Bytes of an XML file to UTF-8 text: a byte-order mark selects the encoding; without one, the
// first characters tell UTF-16 ("<" followed or preceded by a zero byte) from UTF-8.
Result<std::string> DecodeXmlBytes(std::string_view bytes);

}  // namespace eng::io
