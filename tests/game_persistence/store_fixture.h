#pragma once
// Each test gets its own data and content folders and stores that behave as in a fresh process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/file_io.h"
#include "engine/core/paths.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/GameConfig.h"
#include "game/persistence/StatisticSystem.h"
#include "tests/engine_io/test_support.h"

namespace testsupport {

// A 24-character key of the tests' own, so that a test can write a file with another one.
inline const std::string kTestKey = "TestKey0123456789+/abcde";

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = root.path() / "data";
        content = root.path() / "content";
        std::filesystem::create_directories(content);
        WriteConfig("{\"statisticsKey\": \"" + kTestKey + "\"}");
        eng::Paths::SetDataDir(data);
        eng::Paths::SetContentDir(content);
        NewProcess();
    }
    void TearDown() override {
        eng::io::SetAtomicWriteFaultForTests(eng::io::AtomicWriteFault::None);
        NewProcess();
    }
    // What a restart of the game does to the stores.
    static void NewProcess() {
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
        game::GameConfig::ReloadForTests();
    }
    void WriteConfig(const std::string& json) { WriteAll(content / "game.json", json); }

    TempDir root;
    std::filesystem::path data;
    std::filesystem::path content;
    LogRecorder log;
};

}  // namespace testsupport
