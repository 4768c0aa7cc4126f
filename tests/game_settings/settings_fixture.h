#pragma once
// Each settings test gets a data folder of its own and a settings store as a fresh process has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/paths.h"
#include "game/persistence/FilePrefs.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

namespace settingstest {

inline constexpr float kFrame = 1.0f / 60.0f;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Paths::SetDataDir(dir.path() / "data");
        eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
        game::FilePrefs::ReloadForTests();
    }
    void TearDown() override { game::FilePrefs::ReloadForTests(); }
    // What a restart of the game does to the store: the file is read again.
    static void Restart() { game::FilePrefs::ReloadForTests(); }
    // The settings file as the player might have edited it, read at the next restart.
    void WriteSettingsFile(const std::string& utf8Xml) {
        std::filesystem::create_directories(dir.path() / "data");
        std::ofstream(dir.path() / "data" / "Settings.xml", std::ios::binary) << utf8Xml;
        Restart();
    }

    trolleysim_test::TempDir dir;
    trolleysim_test::LogLines log;
};

}  // namespace settingstest
