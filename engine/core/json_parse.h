#pragma once
// The one way outside JSON text becomes a document: every failure the JSON library can raise while
// parsing (bad syntax, a number outside the range of double, nesting deeper than anything the game
// writes) comes back as a message instead of an exception, so that no loader can be ended by one
// it did not expect. Header-only (as is engine/core/result.h) so that the content tools, which do not
// link the engine, use it too.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/result.h"

namespace eng {

// Scene files nest a few levels per object; the deepest file the game ships is far below this, and
// a cap keeps every recursive walk over a document (building, templates, dumps) off the stack's end.
constexpr int kMaxJsonDepth = 128;

// Parses text into a document, or says why it is not one (without the file's name, which the
// caller adds). comments: whether // and /* */ comments are allowed.
template <class JsonType = nlohmann::ordered_json>
Result<JsonType> ParseJsonText(std::string_view text, bool comments, int maxDepth = kMaxJsonDepth) {
    struct TooDeep {};
    typename JsonType::parser_callback_t guard = [maxDepth](int depth, typename JsonType::parse_event_t,
                                                            JsonType&) {
        if (depth > maxDepth) throw TooDeep{};
        return true;
    };
    // The library's messages start with "[json.exception.<kind>.<id>] "; the rest is what a reader
    // needs.
    auto plain = [](const char* what) {
        std::string s = what;
        if (auto p = s.find("] "); s.rfind("[json.exception", 0) == 0 && p != std::string::npos)
            s = s.substr(p + 2);
        return s;
    };
    try {
        return Result<JsonType>::Ok(
            JsonType::parse(text.begin(), text.end(), guard, /*allow_exceptions=*/true, comments));
    } catch (const TooDeep&) {
        return Result<JsonType>::Fail("JSON nested deeper than " + std::to_string(maxDepth) + " levels");
    } catch (const typename JsonType::parse_error& e) {
        return Result<JsonType>::Fail("JSON syntax error: " + plain(e.what()));
    } catch (const typename JsonType::exception& e) {
        return Result<JsonType>::Fail("JSON error: " + plain(e.what()));
    }
}

}  // namespace eng
