#pragma once
// Shared pieces of the localisation and log tests: throw-away data/content/download folders and a
// recorder of log records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "tests/support/log_lines.h"

namespace testing_support {

namespace fs = std::filesystem;

using LogRecorder = trolleysim_test::LogLines;

// Fresh data, content and download folders under the system temp folder, removed afterwards.
class TempFolders {
public:
    TempFolders() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("trolleysim_loc_" + std::to_string(rd()) + std::to_string(rd()));
        data = root / "data";
        content = root / "content";
        download = root / "download";
        fs::create_directories(content / "Localization");
        eng::Paths::SetDataDir(data);
        eng::Paths::SetContentDir(content);
        eng::Paths::SetDownloadDir(download);
    }
    ~TempFolders() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void WriteContent(const std::string& relative, std::string_view bytes) const {
        fs::path p = content / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path root, data, content, download;
};

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A language table from (key, text) rows; texts are written as given (markup allowed).
inline std::string Table(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<localization>\n";
    for (auto& [k, v] : rows) xml += "  <entry key=\"" + k + "\">" + v + "</entry>\n";
    return xml + "</localization>\n";
}

}  // namespace testing_support
