#pragma once
// Scene-level tests: a headless run of a content scene with its own data folder, the game set up
// once per process, and the stores fresh as in a new process for every test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "engine/input/input.h"
#include "engine/runner/headless.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/GameConfig.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/stops/Passenger.h"
#include "game/stops/Stop.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/engine_io/test_support.h"
#include "tests/support/succeeded.h"

namespace scenetest {

inline const std::filesystem::path kContent = std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content";
inline const std::filesystem::path kStopStreet = kContent / "scenes" / "StopStreet.json";

class SceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool once = [] {
            game::SetupGame("test");
            eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
            return true;
        }();
        (void)once;
    }
    void SetUp() override {
        data = tmp.path() / "data";
        eng::Paths::SetDataDir(data);
        eng::Paths::SetContentDir(kContent);
        NewProcess();
        run = std::make_unique<eng::HeadlessRun>();
    }
    void TearDown() override {
        run.reset();
        NewProcess();
    }
    static void NewProcess() {
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
        game::GameConfig::ReloadForTests();
    }

    // Loads a scene file; a scene that does not load fails the test.
    void Load(const std::filesystem::path& file = kStopStreet) {
        ASSERT_TRUE(trolleysim_test::Succeeded(run->LoadScene(file.string())));
        run->RunFrames(1);  // the components' starts
    }
    // StopStreet with a change to its JSON (a field of one object, say), written to the test's folder.
    void LoadChanged(const std::function<void(eng::Json&)>& change) {
        std::ifstream in(kStopStreet);
        eng::Json doc = eng::Json::parse(in, nullptr, true, true);
        change(doc);
        const std::filesystem::path out = tmp.path() / "StopStreetChanged.json";
        std::ofstream(out) << doc.dump();
        Load(out);
    }
    // The scene object of the top-level entry named `name` in a scene document.
    static eng::Json& Entry(eng::Json& doc, const std::string& name) {
        for (auto& o : doc["objects"])
            if (o.value("name", "") == name) return o;
        throw std::runtime_error("no entry " + name);
    }

    eng::World& world() { return run->world(); }
    double now() const { return run->time(); }

    game::Trolleybus& Bus(const std::string& name) {
        for (game::Trolleybus* t : world().FindObjectsOfType<game::Trolleybus>())
            if (t->gameObject().name() == name) return *t;
        throw std::runtime_error("no trolleybus " + name);
    }
    game::Trolleybus& Ai() { return Bus("TrolleybusAI"); }
    game::Trolleybus& Player() { return Bus("Trolleybus"); }
    game::Stop& StopNamed(const std::string& name) {
        for (game::Stop* s : world().FindObjectsOfType<game::Stop>())
            if (s->gameObject().name() == name) return *s;
        throw std::runtime_error("no stop " + name);
    }
    eng::SceneObject& Child(game::Trolleybus& t, const std::string& path) {
        eng::Transform* tr = t.transform().Find(path);
        if (!tr) throw std::runtime_error("no child " + path);
        return tr->gameObject();
    }

    // Runs frames until `done` holds (true) or `seconds` of game time have passed (false).
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const double end = now() + seconds;
        while (now() < end) {
            if (done()) return true;
            run->RunFrames(1);
        }
        return done();
    }
    void Key(eng::Key k, bool down) { world().input().QueueKey(k, down); }
    // A key press of one frame.
    void Press(eng::Key k) {
        Key(k, true);
        run->RunFrames(1);
        Key(k, false);
        run->RunFrames(1);
    }
    void Throttle(float v) { world().input().SetAxis("Vertical", v); }

    testsupport::TempDir tmp;
    std::filesystem::path data;
    std::unique_ptr<eng::HeadlessRun> run;
    testsupport::LogRecorder log;
};

}  // namespace scenetest
