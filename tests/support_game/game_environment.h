#pragma once
// The game set up once for a whole test program that loads scenes, as the app does at start:
// its component types, languages and templates registered, warnings and errors only in the log, no
// sound card, content from the source tree and a data folder of the program's own, removed at the
// end. A program registers it with
//
//     const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new trolleysim_test::GameEnvironment);
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "game/shell/GameSetup.h"
#include "tests/support/temp_dir.h"

namespace trolleysim_test {

class GameEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        game::SetupGame("test");
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
        data_.emplace();
        eng::Paths::SetDataDir(data_->path());
    }
    void TearDown() override { data_.reset(); }

private:
    std::optional<TempDir> data_;
};

}  // namespace trolleysim_test
