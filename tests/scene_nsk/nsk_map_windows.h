/*
 * Starts NSK headless afresh for each test and finds the objects the window tests steer. SetUp
 * points the game at a temporary data folder, loads the scene, runs two frames and only then looks
 * up the switcher, spawner and route menu. The helpers drive that one world through queued keys
 * and counted frames, so a test sees an effect only after frames have run. The three raw pointers
 * belong to the loaded world and end with run_.
 */
#pragma once
// NSK loaded headless for the tests of its spawner and route windows: the switcher, the two windows'
// logic, a data folder of the test's own and the log.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/runner/headless.h"
#include "game/cameras/Switcher.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/GameSetup.h"
#include "game/stops/RoutesMenu.h"
#include "game/traffic/Spawner.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/support/log_lines.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"

namespace nsktest {

class NskWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is shared by all tests of the process, so SetupGame runs once however many
        // fixtures are built.
        static bool setUp = false;
        if (!setUp) game::SetupGame("test");
        setUp = true;
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        eng::Paths::SetDataDir(data_.path());
        game::FilePrefs::ReloadForTests();
        run_ = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("NSK")));
        run_->RunFrames(2);
        switcher = world().FindObjectOfType<game::Switcher>();
        spawner = world().FindObjectOfType<game::SpawnerRemover>(true);
        menu = world().FindObjectOfType<game::RoutesMenu>(true);
        ASSERT_NE(switcher, nullptr);
        ASSERT_NE(spawner, nullptr);
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override {
        run_.reset();
        game::FilePrefs::ReloadForTests();
    }

    eng::World& world() { return run_->world(); }
    void Frames(int n) { run_->RunFrames(n); }
    // A press lasts one frame and its release another, so each tap moves the world on by two
    // frames.
    void Tap(eng::Key k) {
        world().input().QueueKey(k, true);
        Frames(1);
        world().input().QueueKey(k, false);
        Frames(1);
    }
    static eng::SceneObject* RootOf(game::Trolleybus& t) {
        return t.thisTrollRoot ? t.thisTrollRoot.get() : &t.gameObject();
    }
    std::string CurrentName() {
        game::Trolleybus* t = switcher->current();
        return t ? RootOf(*t)->name() : std::string("(none)");
    }
    // Hands control to the vehicle at `index` as the switcher does.
    void ControlIndex(int index) {
        while (switcher->currentTroll != index) switcher->Switch();
        Frames(1);
    }
    int Controlled() const {
        int n = 0;
        // The null test guards empty list entries, which count as 0, as does a vehicle without
        // control.
        for (auto& r : switcher->trolls) n += r && r->activeControl ? 1 : 0;
        return n;
    }

    // Declared before run_, so the folder is destroyed after the run that uses it.
    trolleysim_test::TempDir data_;
    std::unique_ptr<eng::HeadlessRun> run_;
    game::Switcher* switcher = nullptr;
    game::SpawnerRemover* spawner = nullptr;
    game::RoutesMenu* menu = nullptr;
};

}  // namespace nsktest
