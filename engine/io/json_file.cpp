#include "engine/io/json_file.h"

#include "engine/io/file_io.h"
#include "engine/io/text_encoding.h"

namespace eng::io {

Result<eng::Json> ReadJsonFile(const std::filesystem::path& path, std::size_t maxBytes) {
    using R = Result<eng::Json>;
    Result<std::string> bytes = ReadFileBytes(path, maxBytes);
    if (!bytes) return R::Fail(bytes.error());
    Result<std::string> text = DecodeText(bytes.value(), TextEncoding::Utf8);
    if (!text) return R::Fail(path.string() + ": " + text.error());
    // No exceptions: a parse error becomes a discarded value, and the parser is run again only to
    // learn where it stopped.
    eng::Json doc = eng::Json::parse(text.value(), nullptr, false);
    if (doc.is_discarded()) {
        std::string where;
        try {
            [[maybe_unused]] eng::Json again = eng::Json::parse(text.value());
        } catch (const eng::Json::exception& e) {
            where = e.what();
        }
        return R::Fail(path.string() + ": not valid JSON" + (where.empty() ? "" : " (" + where + ")"));
    }
    return R::Ok(std::move(doc));
}

}  // namespace eng::io
