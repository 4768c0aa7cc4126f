/*
 * Puts the engine's shared content folder, templates and log listeners into a known state around a
 * scene test. The fixture collects logged errors while the test runs, and a TempContent made
 * inside it swaps in files of its own until its scope ends. Two helpers search lists of strings,
 * such as the recorded lifecycle events.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/scene/scene_file.h"
#include "tests/engine_scene/test_components.h"

namespace scenetest {

inline std::filesystem::path DataDir() {
    return std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "tests/engine_scene/data";
}

// Content folder = the fixtures; registered test components; empty event list.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Paths::SetContentDir(DataDir());
        eng::Templates::Clear();
        RegisterTestComponents();
        Events().clear();
        eng::Log::SetEcho(false);
        listener_ = eng::Log::AddListener([this](const eng::LogRecord& r) {
            if (r.level == eng::LogLevel::Error || r.level == eng::LogLevel::Exception)
                errors_.push_back(r.message);
        });
    }
    void TearDown() override {
        // The listener captures this fixture, so it must go before the fixture does.
        eng::Log::RemoveListener(listener_);
        eng::Templates::Clear();
    }
    std::vector<std::string> errors_;

private:
    eng::LogListenerId listener_ = 0;
};

// A content folder of its own, filled with the given files ("scenes/X.json" -> text).
using Files = std::map<std::string, std::string>;

class TempContent {
public:
    explicit TempContent(const Files& files) {
        static int n = 0;
        // Process id plus counter keeps parallel runs and several instances in one run apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("engine_scene_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        std::filesystem::remove_all(dir_);
        for (auto& [name, text] : files) {
            std::filesystem::path p = dir_ / name;
            std::filesystem::create_directories(p.parent_path());
            // The temporary stream closes at the end of the statement, so the text is written out
            // before anything loads it.
            std::ofstream(p) << text;
        }
        eng::Paths::SetContentDir(dir_);
        eng::Templates::Clear();
    }
    TempContent(const TempContent&) = delete;
    TempContent& operator=(const TempContent&) = delete;
    // Puts back the fixture folder, not whichever folder was set before. The error code keeps a
    // failed removal from throwing here.
    ~TempContent() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        eng::Paths::SetContentDir(DataDir());
        eng::Templates::Clear();
    }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

private:
    std::filesystem::path dir_;
};

// Counts entries that start with the prefix; an empty prefix counts them all.
inline size_t Count(const std::vector<std::string>& v, const std::string& prefix) {
    size_t n = 0;
    for (auto& s : v)
        if (s.rfind(prefix, 0) == 0) ++n;
    return n;
}

// First exact match or -1, so an Awake entry needs its peer and value parts too.
inline ptrdiff_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == s) return static_cast<ptrdiff_t>(i);
    return -1;
}

}  // namespace scenetest
