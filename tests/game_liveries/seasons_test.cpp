// Seasons: trees take the season's picture a hundred a frame, the festive one over the holidays,
// and the snow spray runs behind the driven bus on winter maps only.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/runner/headless.h"
#include "game/liveries/TreeManager.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/shell/SceneFlow.h"
#include "game/vehicle/SnowTroll.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_liveries/liveries_fixture.h"
#include "tests/support/succeeded.h"

namespace fs = std::filesystem;

namespace {

// tm counts months from 0 and years from 1900, so At(12, 25) stores month 11 and day 25; the year
// is fixed at 2026. No mktime call normalises the result, so the weekday and the day of the year
// stay zero, and code given this value can rely on just the fields set here. A date without a time
// means noon.
std::tm At(int month, int day, int hour = 12, int min = 0, int sec = 0) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

// The rows sit tightly around both ends of the period. 23:59:59 on 24 December is still out and
// the next second is in; midnight at the start of 7 January is in and one second later is out, so
// that day adds no more than its first instant. 25 November and 3 February show that neither a
// matching day number nor an early month is enough.
TEST(TreeManagerDates, TheFestivePictureRunsFrom25DecemberTo7January) {
    const struct {
        std::tm when;
        bool festive;
    } cases[] = {
        {At(12, 24, 23, 59, 59), false},
        {At(12, 25, 0, 0, 0), true},
        {At(12, 31, 23, 0), true},
        {At(1, 1, 0, 0, 0), true},
        {At(1, 6, 18), true},
        {At(1, 7, 0, 0, 0), true},
        {At(1, 7, 0, 0, 1), false},
        {At(1, 8), false},
        {At(7, 1), false},
        {At(11, 25), false},
        {At(2, 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(game::TreeManager::IsFestive(c.when), c.festive)
            << c.when.tm_mon + 1 << "/" << c.when.tm_mday << " " << c.when.tm_hour << ":" << c.when.tm_min
            << ":" << c.when.tm_sec;

    // TextureFor needs no world or scene: it gets the season number and the date as arguments.
    // Season 1 keeps the autumn picture even on 25 December, so the festive one replaces the
    // winter picture alone.
    game::TreeManager m;
    m.autumn = "a.png";
    m.winter = "w.png";
    m.winter_ng = "ng.png";
    EXPECT_EQ(m.TextureFor(0, At(12, 25)), "");
    EXPECT_EQ(m.TextureFor(1, At(12, 25)), "a.png");
    EXPECT_EQ(m.TextureFor(2, At(12, 24)), "w.png");
    // useWinterNG is a side effect of TextureFor, which makes the order of these calls part of the
    // test. The call for 25 December sets the flag, and the call for 8 January on the same object
    // has to clear it again.
    EXPECT_FALSE(m.useWinterNG);
    EXPECT_EQ(m.TextureFor(2, At(12, 25)), "ng.png");
    EXPECT_TRUE(m.useWinterNG);
    EXPECT_EQ(m.TextureFor(2, At(1, 8)), "w.png");
    EXPECT_FALSE(m.useWinterNG);
}

// Each test gets its own temporary player folder and builds its scene from JSON text. Load writes
// the text to disk, starts a new headless run and loads it there; world() is valid only after
// that.
class Seasons : public ::testing::Test {
protected:
    void SetUp() override {
        // The game is set up once per process: the static flag is shared by all tests of this
        // fixture, while the settings below it are made again for each test.
        static bool setUp = false;
        if (!setUp) game::SetupGame("test");
        setUp = true;
        eng::Log::SetEchoMinimum(eng::LogLevel::Error);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        // The data folder is switched before the two reloads, so preferences and statistics start
        // over against this test's folder and not against that of the test before.
        eng::Paths::SetDataDir(files.data());
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }
    void TearDown() override {
        // The run goes first, so the world and its components are gone before the preferences and
        // statistics are reloaded.
        run_.reset();
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }
    // Takes a comma-separated list of JSON objects without the enclosing brackets. A second call
    // replaces the run, so pointers taken from the former world are no longer valid. The ASSERT
    // leaves this helper only; the calling test goes on.
    void Load(const std::string& objects) {
        liveries_test::WriteAll(files.root() / "scene.json",
                                R"({"scene": "SeasonTest", "objects": [)" + objects + "]}");
        run_ = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene((files.root() / "scene.json").string())));
    }
    // Returns one object with no trailing comma; callers put the separator in themselves when more
    // objects follow.
    static std::string Map(const char* season) {
        return std::string(R"({"name": "Map", "components": [{"type": "MapProperties", "season": ")") +
               season + R"("}]})";
    }
    eng::World& world() { return run_->world(); }

    liveries_test::PlayerFiles files;
    std::unique_ptr<eng::HeadlessRun> run_;
};

TEST_F(Seasons, TreesTakeThePictureAHundredAFrameOnTheirOwnMaterials) {
    // 250 trees with a renderer, one without, one switched off.
    std::string trees;
    for (int i = 0; i < 250; ++i)
        trees += std::string(i ? "," : "") +
                 R"({"name": "Tree", "components": [{"type": "MeshFilter", "mesh": )" +
                 R"({"primitive": "Sphere"}}, {"type": "MeshRenderer", "materials": [{"name": "crown"}]}, )" +
                 R"({"type": "Tree"}]})";
    trees += R"(, {"name": "Bare", "components": [{"type": "Tree"}]})";
    trees +=
        R"(, {"name": "Off", "active": false, "components": [{"type": "MeshFilter", "mesh": {"primitive": "Sphere"}},)"
        R"( {"type": "MeshRenderer", "materials": [{"name": "crown"}]}, {"type": "Tree"}]})";
    Load(Map("Autumn") + R"(, {"name": "Trees", "components": [{"type": "TreeManager", "autumn": )" +
         R"("textures/trees/autumn.png", "winter": "textures/trees/winter.png", )"
         R"("winter_ng": "textures/trees/winter_ng.png"}], "children": [)" +
         trees + "]}");
    auto* manager = world().FindObjectOfType<game::TreeManager>();
    ASSERT_TRUE(manager);
    // The material and its texture are noted before the first tree is set, so the last check can
    // tell whether the manager changed the shared material instead of giving each renderer its
    // own.
    auto shared = eng::RenderAssets::FindMaterial("crown");
    ASSERT_TRUE(shared);
    const auto sharedTexture = shared->mainTexture();
    run_->Run(0.45);
    EXPECT_EQ(manager->treesDone(), 0) << "half a second passes first";
    std::vector<int> done;
    // Records the counter once per frame from the first non-zero value. It ends at 251, which is
    // 250 trees plus the one without a renderer; the inactive tree is not counted. The limit of 40
    // frames keeps a manager that never finishes from hanging the test.
    for (int i = 0; i < 40 && (done.empty() || done.back() < 251); ++i) {
        run_->RunFrames(1);
        if (manager->treesDone() > 0) done.push_back(manager->treesDone());
    }
    // Tree 0, then 100 a frame (the tree without a renderer counts as set and is skipped).
    ASSERT_GE(done.size(), 4u);
    EXPECT_EQ(done[0], 1);
    EXPECT_EQ(done[1], 101);
    EXPECT_EQ(done[2], 201);
    EXPECT_EQ(done[3], 251);
    int dressed = 0;
    // The argument true brings in inactive trees too, so the one switched off is examined and
    // would raise the count to 251 if it had been given a material. The bare tree drops out on its
    // null renderer.
    for (game::Tree* t : world().FindObjectsOfType<game::Tree>(true)) {
        auto* r = t->GetComponent<eng::MeshRenderer>();
        if (!r || !r->hasInstancedMaterial()) continue;
        ++dressed;
        EXPECT_EQ(r->material()->mainTexture()->name.empty(), false);
    }
    EXPECT_EQ(dressed, 250) << "every active tree with a renderer, not the one switched off";
    EXPECT_EQ(shared->mainTexture(), sharedTexture) << "the shared material is untouched";
}

TEST_F(Seasons, ATreeShownLaterTakesTheSeasonsPictureWhenItAppears) {
    // A vegetation layer the player's level hides at first, raised later in the pause menu.
    const std::string tree =
        R"({"name": "Tree", "components": [{"type": "MeshFilter", "mesh": )"
        R"({"primitive": "Sphere"}}, {"type": "MeshRenderer", "materials": [{"name": "crown"}]}, )"
        R"({"type": "Tree"}]})";
    Load(Map("Winter") + R"(, {"name": "Trees", "components": [{"type": "TreeManager", "autumn": )" +
         R"("textures/trees/autumn.png", "winter": "textures/trees/winter.png", )"
         R"("winter_ng": "textures/trees/winter_ng.png"}], "children": [)" +
         tree + R"(, {"name": "High", "active": false, "children": [)" + tree + "]}]}");
    // One second is well past the half-second wait, so the manager has its picture and the visible
    // tree is done before the hidden layer is raised.
    run_->Run(1.0);
    auto* manager = world().FindObjectOfType<game::TreeManager>();
    ASSERT_TRUE(manager && manager->seasonTexture());
    eng::SceneObject* high = world().FindByPath("Trees/High");
    ASSERT_TRUE(high);
    auto* hidden = high->transform().Find("Tree")->gameObject().GetComponent<eng::MeshRenderer>();
    EXPECT_FALSE(hidden->hasInstancedMaterial()) << "not dressed while hidden";
    high->SetActive(true);
    // A single frame has to be enough: the manager's pass over the trees is over by now, so a tree
    // that appears later must get the picture without waiting for another one.
    run_->RunFrames(1);
    ASSERT_TRUE(hidden->hasInstancedMaterial());
    EXPECT_EQ(hidden->material()->mainTexture(), manager->seasonTexture());
}

TEST_F(Seasons, ASummerMapLeavesTheTreesAlone) {
    Load(Map("Summer") +
         R"(, {"name": "Trees", "components": [{"type": "TreeManager", "autumn": "a.png", )"
         R"("winter": "textures/trees/winter.png", "winter_ng": "textures/trees/winter_ng.png"}],)"
         R"( "children": [{"name": "Tree", "components": [{"type": "MeshFilter", "mesh": )"
         R"({"primitive": "Sphere"}}, {"type": "MeshRenderer", "materials": [{"name": "crown2"}]}, )"
         R"({"type": "Tree"}]}]})");
    // Two seconds are four times the wait before the first tree, so a counter still at 0 means the
    // work was never begun, not that it is late.
    run_->Run(2);
    auto* r = world().FindObjectOfType<game::Tree>()->GetComponent<eng::MeshRenderer>();
    EXPECT_FALSE(r->hasInstancedMaterial());
    EXPECT_EQ(world().FindObjectOfType<game::TreeManager>()->treesDone(), 0);
}

// Two buses 8 units apart, of which only the first is driven, with the AI off in both. The ground
// box is 1 high and centred at -0.5, so its top lies at height 0. The text starts without a comma,
// so callers add one after a map.
const char* const kBuses = R"(
  {"template": "ZiU", "id": "a", "name": "ZiU", "position": [0, 1, 0],
   "overrides": {"": {"components": {"Trolleybus": {"AI": false, "activeControl": true}}}}},
  {"template": "ZiU", "id": "b", "name": "ZiU", "position": [8, 1, 0],
   "overrides": {"": {"components": {"Trolleybus": {"AI": false, "activeControl": false}}}}},
  {"name": "Ground", "components": [{"type": "BoxCollider", "center": [0, -0.5, 0], "size": [200, 1, 200]}]})";

TEST_F(Seasons, SnowSprayFollowsTheDrivenBusOnWinterMapsOnly) {
    Load(Map("Winter") + "," + kBuses);
    run_->RunFrames(3);
    auto sprays = world().FindObjectsOfType<game::SnowTroll>();
    ASSERT_EQ(sprays.size(), 2u);
    // Gives the state of the first spray whose bus has the wanted activeControl. The size check
    // above makes sure there are two sprays to choose from.
    auto playing = [&](bool driven) {
        for (game::SnowTroll* s : sprays)
            if (s->trolleybus->activeControl == driven) return s->effect->isPlaying();
        return false;
    };
    EXPECT_TRUE(playing(true));
    EXPECT_FALSE(playing(false));
    // The player takes the other bus: the sprays swap in the next physics step.
    game::SnowTroll* first = sprays[0];
    game::SnowTroll* second = sprays[1];
    // The order in which the sprays are found is not relied on: the flag is read from the bus and
    // both are set from the saved value. If the first was driven, it becomes false and the second
    // true.
    const bool firstDriven = first->trolleybus->activeControl;
    first->trolleybus->activeControl = !firstDriven;
    second->trolleybus->activeControl = firstDriven;
    run_->RunFrames(3);
    EXPECT_EQ(first->effect->isPlaying(), !firstDriven);
    EXPECT_EQ(second->effect->isPlaying(), firstDriven);
}

TEST_F(Seasons, OtherSeasonsAndScenesWithoutAMapRemoveTheSpray) {
    // The separating comma is part of the map text, so the last case leaves a scene of buses and
    // ground without MapProperties. Every pass loads a new run.
    for (std::string map : {Map("Summer") + ",", Map("Autumn") + ",", std::string()}) {
        SCOPED_TRACE(map);
        Load(map + kBuses);
        run_->RunFrames(2);
        // Inactive objects are searched as well, so a spray that was merely hidden would fail
        // here; it has to be gone.
        EXPECT_TRUE(world().FindObjectsOfType<game::SnowTroll>(true).empty());
        for (game::Trolleybus* t : world().FindObjectsOfType<game::Trolleybus>())
            EXPECT_TRUE(t->thisTrollRoot) << "only the spray goes, not the bus";
    }
}

}  // namespace
