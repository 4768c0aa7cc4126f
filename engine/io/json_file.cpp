/*
 * Reads the file's bytes, decodes them to UTF-8 and parses the result, stopping at the first stage
 * that fails and returning its message.
 */
#include "engine/io/json_file.h"

#include "engine/core/file_io.h"
#include "engine/core/json_parse.h"
#include "engine/io/text_encoding.h"

namespace eng::io {

Result<eng::Json> ReadJsonFile(const std::filesystem::path& path, std::size_t maxBytes) {
    using R = Result<eng::Json>;
    Result<std::string> bytes = ReadFileBytes(path, maxBytes);
    if (!bytes) return R::Fail(bytes.error());
    // UTF-8 is only the assumption for text without a byte-order mark; a UTF-16 mark switches the
    // decoding.
    Result<std::string> text = DecodeText(bytes.value(), TextEncoding::Utf8);
    if (!text) return R::Fail(path.string() + ": " + text.error());
    Result<eng::Json> doc = eng::ParseJsonText(text.value(), /*comments=*/false);
    if (!doc) return R::Fail(path.string() + ": not valid JSON (" + doc.error() + ")");
    return doc;
}

}  // namespace eng::io
