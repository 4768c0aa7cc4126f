#pragma once
// Small helpers shared by the io and persistence tests: a private folder per test, a log recorder,
// and raw file access that does not go through the code under test.
#include <unistd.h>
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace testsupport {

using TempDir = trolleysim_test::TempDir;

class LogRecorder {
public:
    LogRecorder() {
        id_ = eng::Log::AddListener([this](const eng::LogRecord& r) { records.push_back(r); });
    }
    ~LogRecorder() { eng::Log::RemoveListener(id_); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    int Count(eng::LogLevel level) const {
        int n = 0;
        for (const auto& r : records) n += r.level == level;
        return n;
    }
    std::vector<std::string> Messages(eng::LogLevel level) const {
        std::vector<std::string> out;
        for (const auto& r : records) {
            if (r.level == level) out.push_back(r.message);
        }
        return out;
    }
    void Clear() { records.clear(); }

    std::vector<eng::LogRecord> records;

private:
    eng::LogListenerId id_ = 0;
};

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// UTF-16LE bytes of a UTF-16 literal, written out by hand so that tests do not trust the encoder.
inline std::string Utf16LeBytes(std::u16string_view text, bool withBom = true) {
    std::string out = withBom ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

inline std::vector<std::string> FileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string FromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return out;
}

}  // namespace testsupport
