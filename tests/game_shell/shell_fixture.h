#pragma once
// The game's own scenes run headless: one fresh world per test, a data folder of its own, the
// shipped content, and short-cuts to drive the interface as a player would (clicks by object path,
// keys) and to read the shell's part of the state dump.
#include <gtest/gtest.h>
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/runner/headless.h"
#include "engine/scene/scene_manager.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "tests/support/succeeded.h"

namespace shelltest {

inline const std::filesystem::path kContent = std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content";

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool setUp = false;
        if (!setUp) game::SetupGame("test"), setUp = true;
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        eng::Paths::SetContentDir(kContent);
        eng::Paths::SetDataDir(data_.path());
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
        run_ = std::make_unique<eng::HeadlessRun>();
    }
    void TearDown() override {
        run_.reset();
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }

    void Load(const std::string& scene) {
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene(scene)));
        run_->RunFrames(1);
    }
    // Timed input from now on, in the input script's own words ("0.5 click Menu/Home/Quit").
    void Script(const std::string& lines) {
        eng::InputScript extra;
        ASSERT_TRUE(trolleysim_test::Succeeded(extra.Parse(lines)));
        for (eng::InputEvent ev : extra.events()) {
            ev.time += run_->runTime();
            run_->input().Add(ev);
        }
    }
    void Click(const std::string& path) {
        Script("0 click " + path);
        run_->RunFrames(2);  // pressed in one frame, let go in the next
    }
    void Press(eng::Key k) {
        world().input().QueueKey(k, true);
        run_->RunFrames(1);
        world().input().QueueKey(k, false);
        run_->RunFrames(1);
    }
    // Runs frames until `done` holds; false when `seconds` of frames passed without it.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const int frames = static_cast<int>(seconds / run_->frameStep());
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            run_->RunFrames(1);
        }
        return done();
    }
    bool RunUntilScene(const std::string& name, double seconds = 10) {
        return RunUntil([&] { return ActiveScene() == name; }, seconds);
    }

    eng::HeadlessRun& run() { return *run_; }
    eng::World& world() { return run_->world(); }
    std::string ActiveScene() { return eng::SceneManager::Of(world()).activeSceneName(); }
    eng::Json Shell() { return run_->Dump()["shell"]; }
    std::vector<std::string> Panels() { return Shell()["panels"].get<std::vector<std::string>>(); }
    bool Shown(const std::string& panel) {
        for (auto& p : Panels())
            if (p == panel) return true;
        return false;
    }
    eng::SceneObject* Object(const std::string& path) { return world().FindByPath(path); }
    template <class T>
    T* Get(const std::string& path) {
        eng::SceneObject* o = Object(path);
        return o ? o->GetComponent<T>() : nullptr;
    }
    static int SceneNumber(const std::string& name) {
        eng::World probe;
        return eng::SceneManager::Of(probe).SceneIndex(name);
    }

    trolleysim_test::TempDir data_;
    trolleysim_test::LogLines log;
    std::unique_ptr<eng::HeadlessRun> run_;
};

}  // namespace shelltest
