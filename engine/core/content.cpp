/*
 * Turns relative names into paths under the content folder, reads those files whole and flattens
 * XML text into rows. ReadFile and Exists both go through PathOf, so a name is checked before the
 * disk is touched. ParseXmlRows works only on text already in memory, such as the bytes ReadFile
 * returned. Refusals and failures are thrown as ContentError, and no state is kept between calls.
 */
#include "engine/core/content.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <pugixml.hpp>

#include "engine/core/paths.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

void CheckRelative(std::string_view rel) {
    auto refuse = [&](const char* why) {
        throw ContentError("content path '" + std::string(rel) + "' refused: " + why);
    };
    if (rel.empty()) refuse("empty");
    if (rel.front() == '/') refuse("absolute");
    if (rel.find('\\') != std::string_view::npos) refuse("backslash");
    // System calls read a path only up to its first NUL, so the path opened would differ from the
    // one checked here.
    if (rel.find('\0') != std::string_view::npos) refuse("NUL character");
    // Whole components are compared: "a/../b" is refused at its second one, while "..a" passes.
    // The last component sets end to size(), so start becomes size() + 1 and the loop ends; a
    // trailing '/' just adds one empty component.
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        if (rel.substr(start, end - start) == "..") refuse("leaves the content folder");
        start = end + 1;
    }
}

int LineAt(std::string_view text, std::ptrdiff_t offset) {
    if (offset < 0) return 1;
    size_t end = std::min(text.size(), static_cast<size_t>(offset));
    int line = 1;
    for (size_t i = 0; i < end; ++i)
        if (text[i] == '\n') ++line;
    return line;
}

// Being noreturn, it lets the refusing cases of the switch in ParseXmlRows go without a break.
[[noreturn]] void Malformed(std::string_view text, std::ptrdiff_t offset, const std::string& why) {
    throw ContentError("malformed XML at line " + std::to_string(LineAt(text, offset)) + ": " + why);
}

// Text of every descendant in document order, without recursion: nesting depth is the file's choice.
std::string TextContent(const pugi::xml_node& element) {
    std::string out;
    pugi::xml_node n = element.first_child();
    while (n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
        if (n.type() == pugi::node_element && n.first_child()) {
            // Down first, then sideways, then up: "<r>a<b>c</b>d</r>" gives "acd". An element
            // without children skips this step and moves on to its sibling.
            n = n.first_child();
            continue;
        }
        while (n && n != element && !n.next_sibling()) n = n.parent();
        // Back at the starting element the walk must stop, or it would go on into the next row's
        // text.
        if (!n || n == element) break;
        n = n.next_sibling();
    }
    return out;
}

}  // namespace

const std::string* XmlRow::Attribute(std::string_view attributeName) const {
    for (auto& [k, v] : attributes)
        if (k == attributeName) return &v;
    return nullptr;
}

XmlRows ParseXmlRows(std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes)
        throw ContentError("XML document larger than " + std::to_string(maxBytes) + " bytes");
    // parse_doctype only so that a DTD can be seen and refused.
    const unsigned flags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                           pugi::parse_eol | pugi::parse_doctype;
    pugi::xml_document doc;
    // Naming the encoding stops pugixml from guessing one and converting the text, so its offsets
    // remain byte positions in text, as LineAt needs.
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
    if (!parsed) Malformed(text, parsed.offset, parsed.description());

    pugi::xml_node root;
    for (pugi::xml_node child : doc.children()) {
        switch (child.type()) {
            case pugi::node_doctype:
                Malformed(text, child.offset_debug(), "a DTD is not allowed");
            case pugi::node_pcdata:
            case pugi::node_cdata:
                Malformed(text, child.offset_debug(), "text outside the root element");
            case pugi::node_element:
                if (root) Malformed(text, child.offset_debug(), "more than one root element");
                root = child;
                break;
            default:
                break;
        }
    }
    if (!root) throw ContentError("malformed XML: no root element");

    XmlRows out;
    out.rootName = root.name();
    for (pugi::xml_node child : root.children()) {
        // Text placed directly under the root belongs to no row and is dropped.
        if (child.type() != pugi::node_element) continue;
        XmlRow row;
        row.name = child.name();
        row.line = LineAt(text, child.offset_debug());
        for (pugi::xml_attribute a : child.attributes()) {
            // pugixml keeps a repeated attribute; XML says the document is not well-formed.
            if (row.Attribute(a.name())) {
                Malformed(text, child.offset_debug(),
                          std::string("attribute \"") + a.name() + "\" given twice");
            }
            row.attributes.emplace_back(a.name(), a.value());
        }
        row.text = TextContent(child);
        out.rows.push_back(std::move(row));
    }
    return out;
}

fs::path Content::PathOf(std::string_view relativePath) {
    CheckRelative(relativePath);
    // The check has to come first: with an absolute right-hand side, operator/ would discard the
    // content folder.
    return Paths::ContentDir() / fs::path(std::string(relativePath));
}

std::string Content::ReadFile(std::string_view relativePath) {
    const fs::path path = PathOf(relativePath);
    // The error_code overloads keep filesystem_error from escaping, so callers have only
    // ContentError to handle for these lookups.
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) throw ContentError("file not found: " + path.string());
    if (!fs::is_regular_file(status)) throw ContentError("not a regular file: " + path.string());
    const auto size = fs::file_size(path, ec);
    if (ec) throw ContentError("cannot read " + path.string() + ": " + ec.message());
    // Tested before the buffer is allocated; a file of exactly kMaxFileBytes is still accepted.
    if (size > kMaxFileBytes) throw ContentError("file too large: " + path.string());

    std::ifstream in(path, std::ios::binary);
    if (!in) throw ContentError("cannot open " + path.string() + ": " + std::strerror(errno));
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The file may have shrunk since we asked its size; keep what was really there.
    bytes.resize(static_cast<size_t>(in.gcount()));
    // A short read sets eofbit and failbit but not badbit, so a file that shrank is returned as it
    // is and only a failed read throws.
    if (in.bad()) throw ContentError("cannot read " + path.string());
    return bytes;
}

bool Content::Exists(std::string_view relativePath) {
    try {
        std::error_code ec;
        return fs::is_regular_file(PathOf(relativePath), ec);
    } catch (const ContentError&) {
        return false;
    }
}

}  // namespace eng
