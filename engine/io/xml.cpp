#include "engine/io/xml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <limits>

#include "engine/io/text_encoding.h"

namespace eng::io {
namespace {

// XML 1.0 (fifth edition) NameStartChar without ':'.
bool IsNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// "prefix:local" or a plain name, as attribute names such as "xmlns:xsi" need.
bool IsValidQualifiedName(std::string_view name) {
    std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return IsValidElementName(name);
    return IsValidElementName(name.substr(0, colon)) && IsValidElementName(name.substr(colon + 1));
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            case '\t':
                out += attribute ? "&#x9;" : "\t";
                break;
            case '\n':
                out += attribute ? "&#xA;" : "\n";
                break;
            case '\r':
                out += "&#xD;";
                break;
            default:
                out += c;
        }
    }
}

// An XML processor reads every CR LF and lone CR as LF before parsing; doing it here (instead of
// letting pugixml do it in place) keeps pugixml's offsets equal to offsets in our own buffer.
std::string NormalizeLineEnds(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += '\n';
            if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Where the start tag that begins at nameOffset ends (just past '>'), or npos when it never does.
std::size_t StartTagEnd(std::string_view text, std::size_t nameOffset) {
    char quote = 0;
    for (std::size_t i = nameOffset; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

struct Fault {
    std::size_t offset = std::numeric_limits<std::size_t>::max();
    std::string message;
    void Note(std::size_t at, std::string what) {
        if (at < offset) offset = at, message = std::move(what);
    }
    bool any() const { return !message.empty(); }
};

std::size_t NodeOffset(const pugi::xml_node& n) {
    std::ptrdiff_t o = n.offset_debug();
    return o < 0 ? 0 : static_cast<std::size_t>(o);
}

// Faults pugixml does not report: a DTD, more than one root, an attribute given twice. (Stray text
// outside the root is dropped by pugixml without a word; it carries no values, so that is harmless.)
void FindStructuralFaults(const pugi::xml_document& doc, Fault& fault) {
    int roots = 0;
    for (pugi::xml_node child : doc.children()) {
        switch (child.type()) {
            case pugi::node_doctype:
                fault.Note(NodeOffset(child), "a DTD is not allowed");
                break;
            case pugi::node_element:
                if (++roots == 2) fault.Note(NodeOffset(child), "more than one root element");
                break;
            default:
                break;
        }
    }
    // Walk every element without recursion: the nesting depth of an outside file is not ours.
    pugi::xml_node n = doc.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
                    if (std::string_view(a.name()) == b.name()) {
                        fault.Note(NodeOffset(n), std::string("attribute \"") + a.name() + "\" given twice");
                    }
                }
            }
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) n = n.parent();
        if (n) n = n.next_sibling();
    }
}

std::string LineAndColumn(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line, column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Copies an element and what is below it; false when the tree nests deeper than kMaxXmlDepth.
bool CopyTree(const pugi::xml_node& from, XmlElement& to, int depth) {
    if (depth > kMaxXmlDepth) return false;
    to.name = from.name();
    for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute())
        to.attributes.push_back({a.name(), a.value()});
    for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata:
                to.text += c.value();
                break;
            case pugi::node_element:
                to.children.emplace_back();
                if (!CopyTree(c, to.children.back(), depth + 1)) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

const XmlElement* XmlElement::Child(std::string_view childName) const {
    for (const XmlElement& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

Result<XmlElement> ReadXmlTree(std::string_view utf8Document, std::size_t maxBytes) {
    using R = Result<XmlElement>;
    if (utf8Document.size() > maxBytes)
        return R::Fail("the document is larger than " + std::to_string(maxBytes) + " bytes");
    const std::string text = NormalizeLineEnds(utf8Document);
    const unsigned flags =
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_doctype;
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
    Fault fault;
    if (!parsed) {
        std::size_t at = parsed.offset < 0 ? 0 : static_cast<std::size_t>(parsed.offset);
        fault.Note(at, parsed.description());
    }
    FindStructuralFaults(doc, fault);
    if (fault.any()) return R::Fail(fault.message + " at " + LineAndColumn(text, fault.offset));
    pugi::xml_node root = doc.document_element();
    if (!root) return R::Fail("the document has no root element");
    XmlElement tree;
    if (!CopyTree(root, tree, 1))
        return R::Fail("elements nest deeper than " + std::to_string(kMaxXmlDepth) + " levels");
    return R::Ok(std::move(tree));
}

bool IsValidElementName(std::string_view name) {
    if (name.empty()) return false;
    std::size_t pos = 0;
    char32_t c;
    bool first = true;
    while (pos < name.size()) {
        if (!NextCodePoint(name, pos, c)) return false;
        if (first ? !IsNameStart(c) : !IsNameChar(c)) return false;
        first = false;
    }
    return true;
}

bool IsValidXmlText(std::string_view utf8) {
    std::size_t pos = 0;
    char32_t c;
    while (pos < utf8.size()) {
        if (!NextCodePoint(utf8, pos, c) || !IsXmlChar(c)) return false;
    }
    return true;
}

XmlWriter::XmlWriter(Options options) : options_(std::move(options)) {
    out_ = "<?xml version=\"1.0\" encoding=\"" + options_.encodingName + "\"?>";
}

void XmlWriter::Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

void XmlWriter::CloseStartTag() {
    if (startTagOpen_) {
        out_ += '>';
        startTagOpen_ = false;
    }
}

void XmlWriter::StartElement(std::string_view name) {
    if (!IsValidQualifiedName(name)) Fail("\"" + std::string(name) + "\" is not a valid element name");
    if (stack_.empty() && rootWritten_) Fail("a document has only one root element");
    if (!stack_.empty()) {
        if (stack_.back().hasText) Fail("an element with text cannot also hold elements");
        stack_.back().hasChildren = true;
    }
    CloseStartTag();
    out_ += options_.newline;
    for (std::size_t i = 0; i < stack_.size(); ++i) out_ += options_.indent;
    out_ += '<';
    out_ += name;
    stack_.push_back({std::string(name)});
    startTagOpen_ = true;
    rootWritten_ = true;
}

void XmlWriter::Attribute(std::string_view name, std::string_view value) {
    if (!startTagOpen_) return Fail("an attribute must follow its element's start");
    if (!IsValidQualifiedName(name))
        return Fail("\"" + std::string(name) + "\" is not a valid attribute name");
    if (!IsValidXmlText(value)) {
        return Fail("the value of \"" + std::string(name) + "\" holds characters XML cannot store");
    }
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendEscaped(out_, value, true);
    out_ += '"';
}

void XmlWriter::Text(std::string_view text) {
    if (stack_.empty()) return Fail("text must be inside an element");
    if (stack_.back().hasChildren) return Fail("an element with elements cannot also hold text");
    if (!IsValidXmlText(text)) return Fail("text holds characters XML cannot store");
    CloseStartTag();
    AppendEscaped(out_, text, false);
    stack_.back().hasText = true;
}

void XmlWriter::EndElement() {
    if (stack_.empty()) return Fail("no element is open");
    Open e = std::move(stack_.back());
    stack_.pop_back();
    if (startTagOpen_) {
        out_ += " />";
        startTagOpen_ = false;
        return;
    }
    if (e.hasChildren) {
        out_ += options_.newline;
        for (std::size_t i = 0; i < stack_.size(); ++i) out_ += options_.indent;
    }
    out_ += "</" + e.name + ">";
}

Result<std::string> XmlWriter::Finish() {
    while (!stack_.empty()) EndElement();
    if (!rootWritten_) Fail("a document needs a root element");
    if (!error_.empty()) return Result<std::string>::Fail(error_);
    return Result<std::string>::Ok(out_);
}

Result<std::string> WriteValueDocument(std::string_view rootName,
                                       const std::vector<XmlValueElement>& elements,
                                       std::string_view encodingName) {
    XmlWriter w({std::string(encodingName), "\n", "  "});
    w.StartElement(rootName);
    for (const auto& e : elements) {
        // Keys are plain names: a prefix would need a namespace declaration the layout does not have.
        if (!IsValidElementName(e.name)) {
            return Result<std::string>::Fail("\"" + e.name + "\" is not a valid element name");
        }
        w.StartElement(e.name);
        w.Attribute("value", e.value);
        w.EndElement();
    }
    w.EndElement();
    return w.Finish();
}

XmlValueRead ReadValueElements(std::string_view utf8Document, std::size_t maxBytes) {
    XmlValueRead result;
    if (utf8Document.size() > maxBytes) {
        result.error = "the document is larger than " + std::to_string(maxBytes) + " bytes";
        return result;
    }
    const std::string text = NormalizeLineEnds(utf8Document);

    // No parse_eol (done above) and parse_doctype only so that a DTD can be seen and refused;
    // pugixml never expands entities beyond the five predefined ones and character references.
    const unsigned flags =
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_doctype;
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);

    Fault fault;
    if (!parsed) {
        std::size_t at = parsed.offset < 0 ? 0 : static_cast<std::size_t>(parsed.offset);
        fault.Note(at, parsed.description());
    }
    FindStructuralFaults(doc, fault);

    for (pugi::xml_node n = doc.first_child(); n;) {
        if (n.type() == pugi::node_element) {
            std::size_t end = StartTagEnd(text, NodeOffset(n));
            bool complete = end != std::string_view::npos && (!fault.any() || end <= fault.offset);
            if (!complete) break;  // document order: everything after this is past the fault too
            if (pugi::xml_attribute value = n.attribute("value"); value && *n.name()) {
                result.elements.push_back({n.name(), value.value()});
            }
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) n = n.parent();
        if (n) n = n.next_sibling();
    }
    if (fault.any()) result.error = fault.message + " at " + LineAndColumn(text, fault.offset);
    return result;
}

Result<std::string> DecodeXmlBytes(std::string_view bytes) {
    TextEncoding encoding = TextEncoding::Utf8;
    std::size_t bomSize = 0;
    if (!DetectBom(bytes, encoding, bomSize) && bytes.size() >= 2) {
        if (bytes[0] == '<' && bytes[1] == '\0') encoding = TextEncoding::Utf16Le;
        if (bytes[0] == '\0' && bytes[1] == '<') encoding = TextEncoding::Utf16Be;
    }
    return DecodeText(bytes, encoding);
}

}  // namespace eng::io
