#pragma once
// Read access to the shipped, read-only files of the content folder ("Localization/English.xml").
//
// Every read of a shipped file goes through here, so that a packaged build can serve these files
// from an archive instead of the folder without touching its callers. Paths are relative, with '/'
// between components; a path that is absolute or climbs out of the content folder is refused, since
// parts of such paths come from the player's settings.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

class ContentError : public std::runtime_error {
public:
    explicit ContentError(const std::string& what) : std::runtime_error(what) {}
};

class Content {
public:
    // Shipped files are small; anything larger is damage, not content.
    static constexpr std::size_t kMaxFileBytes = 32u << 20;

    // The full path of a shipped file, for messages and tools. Throws ContentError for a path that
    // is empty, absolute, holds a backslash or a ".." component.
    static std::filesystem::path PathOf(std::string_view relativePath);

    // The whole file as bytes, unchanged. Throws ContentError, saying why, when the path is refused
    // or the file is missing, not a regular file, unreadable or larger than kMaxFileBytes.
    static std::string ReadFile(std::string_view relativePath);

    // Whether a readable regular file is there (false for a refused path).
    static bool Exists(std::string_view relativePath);
};

// A shipped XML table, flattened to what tables need: the root's name and, in document order, the
// root's direct child elements with their attributes and whole text content (the text of every
// descendant joined, entities decoded, markup dropped).
struct XmlRow {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    int line = 0;  // of the start tag, 1-based, for messages

    // The attribute's value, or nullptr when the element does not carry it.
    const std::string* Attribute(std::string_view attributeName) const;
};

struct XmlRows {
    std::string rootName;
    std::vector<XmlRow> rows;
};

// Parses a UTF-8 document (without byte-order mark). A DTD is refused, so no entity beyond the five
// predefined ones and character references is ever expanded. Throws ContentError saying where and
// why when the document is not well-formed, has a DTD, or is larger than maxBytes.
XmlRows ParseXmlRows(std::string_view utf8Document, std::size_t maxBytes = Content::kMaxFileBytes);

}  // namespace eng
