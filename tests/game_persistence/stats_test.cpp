// The statistics screen's text for known counts, the favourite model, and play time counting on
// game time over the minute and the hour.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/runner/headless.h"
#include "engine/ui/text.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/GameConfig.h"
#include "game/persistence/StatisticSystem.h"
#include "game/persistence/Stats.h"
#include "game/shell/GameSetup.h"
#include "game/shell/MenuScreens.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"

namespace {

using game::StatisticSystem;
using game::StatsModel;

// Gives each test its own temporary data directory and a fresh world, while taking content from
// the source tree. PlayTime builds on it to count game time.
class StatsScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The test framework creates a new fixture object for each test, so a static flag is
        // needed to run SetupGame just once per process.
        static bool setUp = false;
        if (!setUp) game::SetupGame("test");
        setUp = true;
        // Both directories are set before the reloads, so that the stores and the configuration
        // are read from the new places.
        eng::Paths::SetDataDir(data.path());
        eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
        game::FilePrefs::ReloadForTests();
        game::GameConfig::ReloadForTests();
        StatisticSystem::ReloadForTests();
        // The language tables live in the world the screen runs in.
        world = std::make_unique<eng::World>();
    }
    void TearDown() override {
        // The stores are global and outlive the fixture, so they are reloaded to keep this test's
        // counts from reaching the next one.
        world.reset();
        game::FilePrefs::ReloadForTests();
        StatisticSystem::ReloadForTests();
    }
    // Expected texts are built from the same tables as the screen, so the tests do not depend on
    // the wording of a language. It needs a living world, because the tables are in it.
    static std::string L(std::string_view key) {
        return game::LocalizationManager::Instance().GetLocalizedValue(key);
    }
    trolleysim_test::TempDir data;
    std::unique_ptr<eng::World> world;
};

// The total adds up shown models only: 12.345 + 3 + 0 gives 15.35, without the 100 km of PAZ. PAZ
// was also driven farthest, yet ZiU-682 is the favourite, because a hidden model does not compete.
TEST_F(StatsScreen, ShowsTheStoredCountsWithTwoDigitTimeAndTwoDecimals) {
    StatisticSystem::SetInt("Hour", 1);
    StatisticSystem::SetInt("Minute", 5);
    StatisticSystem::SetInt("Repainted", 3);
    StatisticSystem::SetInt("Passengers", 42);
    StatisticSystem::SetFloat("Probeg_ZiU", 12.345f);
    StatisticSystem::SetFloat("Probeg_UMZ", 3);
    StatisticSystem::SetFloat("Probeg_PAZ", 100);  // a model the screen does not show
    // The fields are the name shown, the ending of the Probeg_ key, and whether the model is
    // shown. Ikarus has no stored mileage and must still get a line, with 0.00.
    const std::vector<StatsModel> models = {{"ZiU-682", "ZiU", true},
                                            {"UMZ T1", "UMZ", true},
                                            {"PAZ", "PAZ", false},
                                            {"Ikarus 280", "Ikarus", true}};
    const std::string km = L(game::keys::kKm);
    const std::string want = L(game::keys::kTimeInGame) + ": 01:05\n\n" +             //
                             L(game::keys::kFavouriteTrolleybus) + ": ZiU-682\n" +    //
                             L(game::keys::kTotalMileage) + ": 15.35 " + km + "\n" +  //
                             L(game::keys::kTrolleybusesRepainted) + ": 3\n" +        //
                             L(game::keys::kPassengersCarried) + ": 42\n\n" +         //
                             L(game::keys::kMileage) + " ZiU-682: 12.35 " + km + "\n" +
                             L(game::keys::kMileage) + " UMZ T1: 3.00 " + km + "\n" +
                             L(game::keys::kMileage) + " Ikarus 280: 0.00 " + km + "\n";
    EXPECT_EQ(game::StatisticsText(models), want);
    // Long play: the hours are not cut to two digits.
    StatisticSystem::SetInt("Hour", 123);
    // The leading colon and space pin the start of the hours, so extra digits in front would not
    // match.
    EXPECT_NE(game::StatisticsText(models).find(": 123:05\n"), std::string::npos);
}

// A later model must be strictly ahead to win: with 5, 9, 9 the second takes the lead and the
// third, being equal, does not replace it. With nothing driven the first model is named, but if
// that one is hidden the name stays empty and does not pass to the next.
TEST_F(StatsScreen, TheFavouriteIsTheFarthestDrivenAndTheEarlierOnATie) {
    struct Case {
        const char* what;
        std::vector<float> km;
        std::vector<bool> enabled;
        std::string favourite;
    } cases[] = {
        {"one ahead", {1, 7, 2}, {true, true, true}, "B"},
        {"a tie keeps the earlier", {5, 9, 9}, {true, true, true}, "B"},
        {"a tie at the front", {4, 4, 1}, {true, true, true}, "A"},
        {"nothing driven: the first", {0, 0, 0}, {true, true, true}, "A"},
        {"a hidden model never wins", {1, 2, 50}, {true, true, false}, "B"},
        {"nothing driven and the first hidden", {0, 0, 0}, {false, true, true}, ""},
    };
    const char* names[] = {"A", "B", "C"};
    const char* templates[] = {"ZiU", "UMZ", "PAZ"};
    for (const Case& c : cases) {
        std::vector<StatsModel> models;
        for (int i = 0; i < 3; ++i) {
            // All three mileages are overwritten for each case, zeros included, so nothing carries
            // over from the case before.
            StatisticSystem::SetFloat(std::string("Probeg_") + templates[i], c.km[static_cast<size_t>(i)]);
            models.push_back({names[i], templates[i], c.enabled[static_cast<size_t>(i)]});
        }
        const std::string text = game::StatisticsText(models);
        // The closing line break makes the match exact, which matters for the empty name: any name
        // after the colon would fail it.
        EXPECT_NE(text.find(L(game::keys::kFavouriteTrolleybus) + ": " + c.favourite + "\n"),
                  std::string::npos)
            << c.what << "\n"
            << text;
    }
}

// Play time on a world of its own: frames of game time, so the test does not wait.
class PlayTime : public StatsScreen {
protected:
    // The time is stored before the component is created, so the counter has it to start from.
    void Start(int hour, int minute) {
        StatisticSystem::SetInt("Hour", hour);
        StatisticSystem::SetInt("Minute", minute);
        counter = world->CreateObject("PlayTime")->AddComponent<game::GameTimeStat>();
    }
    // Steps of 0.25 s are exact in binary, so their sums do not drift around the minute boundary;
    // a minute is 240 frames.
    void Play(float seconds) { world->RunFor(seconds, 0.25f); }
    // Points into the world's object and must not be used after the world is reset.
    game::GameTimeStat* counter = nullptr;
};

// Total play time runs 59.5, 60.5, then 120.5 s. The first minute completes in the second stretch,
// giving 2:59, and the next rolls over to 3:00.
TEST_F(PlayTime, AMinuteOfPlayIsStoredAndTheSixtiethMakesAnHour) {
    Start(2, 58);
    Play(59.5f);
    EXPECT_EQ(StatisticSystem::GetInt("Minute"), 58);  // the minute is not complete yet
    Play(1.0f);
    EXPECT_EQ(StatisticSystem::GetInt("Minute"), 59);
    EXPECT_EQ(StatisticSystem::GetInt("Hour"), 2);
    Play(60.0f);
    EXPECT_EQ(StatisticSystem::GetInt("Hour"), 3);
    EXPECT_EQ(StatisticSystem::GetInt("Minute"), 0);
    // The component's own fields must agree with the store, not just the saved values.
    EXPECT_EQ(counter->hour, 3);
    EXPECT_EQ(counter->minute, 0);
    // And a new process reads them back.
    StatisticSystem::ReloadForTests();
    EXPECT_EQ(StatisticSystem::GetInt("Hour"), 3);
}

TEST_F(PlayTime, PausedTimeIsNotPlayTimeAndAnUnfinishedMinuteIsNotKept) {
    Start(0, 10);
    Play(30);
    eng::Time::SetTimeScale(0);
    world->RunFor(0, 0.25f);
    for (int i = 0; i < 400; ++i) world->Frame(0.25f);  // 100 s of real time while paused
    // Time scale is global, so it has to be restored for the rest of this test and for later ones.
    eng::Time::SetTimeScale(1);
    EXPECT_EQ(StatisticSystem::GetInt("Minute"), 10);
    // 30 + 29 is 59 s, one short of a minute. Had the 100 paused seconds counted, the minute would
    // have moved on already.
    Play(29);
    EXPECT_EQ(StatisticSystem::GetInt("Minute"), 10);
    // The object switched off and on again (a new map): the 59 seconds so far are gone.
    counter->gameObject().SetActive(false);
    counter->gameObject().SetActive(true);
    // Had the earlier 59 s survived the switch, this would make 118 and complete a minute.
    // Starting from zero it is 59 again, and the 1.5 s below bring it to 60.5.
    Play(59);
    EXPECT_EQ(StatisticSystem::GetInt("Minute"), 10);
    Play(1.5f);
    EXPECT_EQ(StatisticSystem::GetInt("Minute"), 11);
}

TEST_F(StatsScreen, TheMainMenuOpensTheScreenWithTheStoresFigures) {
    StatisticSystem::SetInt("Passengers", 1234);
    StatisticSystem::SetFloat("Probeg_Megapolis", 77.5f);
    // The run brings its own world, so the fixture's is removed first; from here L() reads the
    // tables of the run's world.
    world.reset();
    eng::HeadlessRun run;
    ASSERT_TRUE(trolleysim_test::Succeeded(run.LoadScene("Menu")));
    run.RunFrames(2);
    auto* screens = run.world().FindObjectOfType<game::MenuScreens>();
    ASSERT_NE(screens, nullptr);
    screens->Open("Stats");
    run.RunFrames(2);
    EXPECT_EQ(screens->openScreen(), "Stats");
    auto* stats = run.world().FindObjectOfType<game::Stats>();
    ASSERT_NE(stats, nullptr);
    // The text is dereferenced next, so a missing one must stop the test here.
    ASSERT_TRUE(stats->text);
    const std::string& shown = stats->text->text;
    EXPECT_EQ(shown, game::StatisticsText(stats->trolleybusProperties));
    // Megapolis is the only model with stored mileage, so it must be the favourite.
    EXPECT_NE(shown.find(L(game::keys::kFavouriteTrolleybus) + ": Megapolis\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(": 1234\n"), std::string::npos) << shown;
    // The number of models set up in the Menu scene; adding or removing one there means changing
    // it here.
    EXPECT_EQ(stats->trolleybusProperties.size(), 13u);
}

}  // namespace
