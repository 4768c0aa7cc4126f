#pragma once
// What every harness shares: one private scratch folder per fuzzing process for the data and content
// folders the loaders read, and a quiet log (the loaders log every refusal; that is expected here).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/log.h"

namespace fuzz {

inline const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "trolleysim-fuzz-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) abort();
        eng::Log::SetEcho(false);
        return std::filesystem::path(buf.data());
    }();
    return dir;
}

// A fresh, empty folder under the scratch folder (what was there from the last input is removed).
inline std::filesystem::path CleanFolder(std::string_view name) {
    std::filesystem::path p = Scratch() / std::string(name);
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
    std::filesystem::create_directories(p, ec);
    return p;
}

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The game's own content folder (templates, the statistics key), found from this source tree.
inline std::filesystem::path ShippedContent() {
    return std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content";
}

}  // namespace fuzz
