#pragma once
// The thirteen vehicle models with what each must be, and a headless world to put them in.
#include <gtest/gtest.h>
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/runner/headless.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"

namespace vehicles {

// What the models stand for: body sizes from the content facts, doors, kind.
struct ModelFacts {
    const char* name;
    double length, width, height;  // m
    int doors;
    bool articulated = false;
    bool battery = false;
    bool towTruck = false;
    bool slow = false;  // the old streamlined one: pulls away slower and tops out lower
};

inline const std::vector<ModelFacts>& AllModels() {
    static const std::vector<ModelFacts> models = {
        {"ZiU-5", 11.6, 2.7, 3.3, 2},
        {"ZiU", 11.8, 2.5, 3.4, 3},
        {"UMZ", 11.9, 2.5, 3.4, 3},
        {"Skoda-14Tr", 11.3, 2.5, 3.4, 3},
        {"Megapolis", 12.4, 2.5, 3.4, 3, false, true},
        {"MTB-82", 11.0, 2.7, 3.3, 2, false, false, false, true},
        {"ELAZ", 11.9, 2.5, 3.4, 3},
        {"O405-GTZ", 18.0, 2.5, 3.2, 4, true},
        {"Ikarus", 16.5, 2.5, 3.2, 4, true},
        {"KTG-1", 9.5, 2.5, 3.0, 1, false, false, true},
        {"BKM_321", 12.0, 2.5, 3.4, 3, false, true},
        {"32100", 12.0, 2.5, 3.4, 3, false, true},
        {"PAZ", 7.0, 2.5, 2.9, 2},
    };
    return models;
}

inline void PrintTo(const ModelFacts& m, std::ostream* os) {
    *os << m.name;
}

// Test names may only hold letters, digits and underscores.
inline std::string TestName(const ::testing::TestParamInfo<ModelFacts>& info) {
    std::string s = info.param.name;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

inline void SetUpGameOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    game::SetupGame("test");
}

using TempDir = trolleysim_test::TempDir;

// A fresh headless world per test with its own data folder.
class HeadlessWorld {
public:
    HeadlessWorld() {
        SetUpGameOnce();
        eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        eng::Paths::SetDataDir(data_.path());
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
        run_ = std::make_unique<eng::HeadlessRun>();
    }
    ~HeadlessWorld() {
        run_.reset();
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }
    eng::HeadlessRun& run() { return *run_; }
    eng::World& world() { return run_->world(); }

private:
    TempDir data_;
    std::unique_ptr<eng::HeadlessRun> run_;
};

// The first object named `name` at or below `t`, depth first.
inline eng::Transform* FindDeep(eng::Transform& t, const std::string& name) {
    if (t.gameObject().name() == name) return &t;
    for (eng::Transform* c : t.children())
        if (eng::Transform* f = FindDeep(*c, name)) return f;
    return nullptr;
}

inline std::vector<eng::Transform*> FindAllDeep(eng::Transform& t, const std::string& name) {
    std::vector<eng::Transform*> out;
    if (t.gameObject().name() == name) out.push_back(&t);
    for (eng::Transform* c : t.children())
        for (eng::Transform* f : FindAllDeep(*c, name)) out.push_back(f);
    return out;
}

}  // namespace vehicles
