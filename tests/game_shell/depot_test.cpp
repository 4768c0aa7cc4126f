// The depot viewer: stepping through every model both ways, the facts shown, the circling camera on
// its band, the liveries offered for the model shown (and only shown: nothing stored or counted),
// the camera speed slider and the music.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/liveries/Depo.h"
#include "game/liveries/LiveryFolders.h"
#include "game/persistence/StatisticSystem.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_liveries/liveries_fixture.h"
#include "tests/game_shell/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

// Drives the depot scene through its buttons, slider and dropdown, or by calling Depo directly,
// and compares what it shows with its model table. Each test begins with Open, which loads the
// scene and finds the Depo the checks work on. Most steps then change the shown model through
// trollIndex and Switch, and read the spawned bus, the facts text or the livery list back from the
// same Depo. Files a test needs in the livery folder are written before Open.
class DepotTest : public shelltest::ShellTest {
protected:
    void Open() {
        Load("Depot");
        depo = world().FindObjectOfType<game::Depo>();
        ASSERT_NE(depo, nullptr);
        run_->RunFrames(2);
    }
    // Gives an empty string while no model is spawned, so a comparison fails cleanly instead of
    // dereferencing null.
    std::string Shown() const { return depo->spawnedTroll ? depo->spawnedTroll->name() : ""; }
    game::Depo* depo = nullptr;
};

TEST_F(DepotTest, StepsThroughEveryModelBothWaysAndAroundTheEnds) {
    Open();
    const size_t n = depo->trollDepoInfo.size();
    // The indices and the "/13" text below rest on this count, so adding a model means changing
    // them too.
    ASSERT_EQ(n, 13u);
    EXPECT_EQ(Shown(), depo->trollDepoInfo[0].trollTemplate);
    Click("DepotUI/DepotHome/Previous");
    EXPECT_EQ(depo->trollIndex, 12) << "from the first back to the last";
    EXPECT_EQ(Shown(), depo->trollDepoInfo[12].trollTemplate);
    Click("DepotUI/DepotHome/Next");
    EXPECT_EQ(depo->trollIndex, 0) << "from the last on to the first";
    std::set<std::string> seen;
    // Each pass checks model i and then steps on, so the last Switch(1) goes from 12 round to 0.
    for (size_t i = 0; i < n; ++i) {
        seen.insert(Shown());
        ASSERT_NE(depo->trolleybus.get(), nullptr) << Shown();
        EXPECT_EQ(world().FindObjectsOfType<game::Trolleybus>().size(), 1u) << "one model at a time";
        const std::string facts = depo->text->text;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: for i = 0 the text must begin with "(1/13)" and a line break.
        EXPECT_EQ(facts.rfind("(" + std::to_string(i + 1) + "/13)\n", 0), 0u) << facts;
        EXPECT_NE(facts.find(": " + depo->trollDepoInfo[i].trollName + "\n"), std::string::npos) << facts;
        depo->Switch(1);
        run_->RunFrames(1);
    }
    // The set drops repeats, so a model shown twice in place of another would make it smaller than
    // n.
    EXPECT_EQ(seen.size(), n);
    EXPECT_EQ(depo->trollIndex, 0);
}

TEST_F(DepotTest, FactsComeFromTheModelTable) {
    Open();
    // A battery model says so, a wires-only one does not; top speeds are the table's km/h.
    int withBattery = 0;
    for (size_t i = 0; i < depo->trollDepoInfo.size(); ++i) {
        const auto& row = depo->trollDepoInfo[i];
        EXPECT_GT(row.maxSpeed, 20) << row.trollName;
        EXPECT_LT(row.maxSpeed, 90) << row.trollName;
        EXPECT_GT(row.size.z, 5) << "its length aims the camera";
        depo->trollIndex = static_cast<int>(i);
        // A step of 0 shows the model at the index just set, without moving on.
        depo->Switch(0);
        run_->RunFrames(1);
        const bool battery = depo->trolleybus->HasBattery();
        // The table's text is compared with the spawned bus itself, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(row.AX, battery ? "есть" : "нет") << row.trollName;
        withBattery += battery;
    }
    // Together the two bounds require both kinds of model in the table; otherwise the comparison
    // above would exercise just one of its texts.
    EXPECT_GT(withBattery, 0);
    EXPECT_LT(withBattery, 13);
}

TEST_F(DepotTest, TheCameraRidesItsBandSlowerTheFartherItIs) {
    Open();
    // 2.7 counts as 2 whole steps, giving 20; rounding to the nearest step would give 30.
    depo->UpdateSpeed(2.7f);
    EXPECT_FLOAT_EQ(depo->rotationSpeed, 20) << "whole slider steps, ten each";
    auto* slider = world().FindByPath("DepotUI/DepotHome/Facts/Speed")->GetComponent<eng::Slider>();
    slider->SetValue(12);
    EXPECT_FLOAT_EQ(depo->rotationSpeed, 120) << "the slider is wired";
    eng::Transform& pivot = depo->cameraPivot->transform();
    float nearest = 1e9f, farthest = 0;
    float nearTurn = 0, farTurn = 0;
    for (int i = 0; i < 600; ++i) {
        const float before = pivot.eulerAngles().y;
        run_->RunFrames(1);
        // DeltaAngle takes the short way round, so a turn from 359 to 1 degree counts as 2, not
        // 358.
        const float turned = std::abs(eng::mathf::DeltaAngle(before, pivot.eulerAngles().y));
        const eng::Vector3 c = depo->cameraTransform->transform().position();
        // Horizontal distance from the scene's origin; the camera's height is left out.
        const float d = std::hypot(c.x, c.z);
        // Speed is inversely proportional to distance: at 120, a distance of 13 gives about 9.2
        // and 16 gives 7.5. That ratio of about 1.23 is why the later check can ask for a factor
        // of 1.15.
        EXPECT_NEAR(depo->speed * depo->dist, depo->rotationSpeed, 0.01f);
        // The comma keeps both assignments under the if, so the turn recorded belongs to the same
        // frame as the distance.
        if (d < nearest) nearest = d, nearTurn = turned;
        if (d > farthest) farthest = d, farTurn = turned;
    }
    EXPECT_NEAR(nearest, 13, 0.5f) << "the band's sides";
    EXPECT_NEAR(farthest, 16, 0.5f) << "its ends, off the bus's nose and tail";
    EXPECT_GT(nearTurn, farTurn * 1.15f) << "nearer turns faster";
    // The camera looks at the near side of the model, level.
    const eng::Vector3 f = depo->cameraTransform->transform().forward();
    EXPECT_NEAR(f.y, 0, 0.01f);
}

TEST_F(DepotTest, LiveriesAreOfferedShownAndNeitherStoredNorCounted) {
    namespace lt = liveries_test;
    const fs::path folder = game::LiveryRoot(data_.path()) / "ZiU";
    lt::WriteAll(folder / "red.png", lt::PngBytes(64, 32, {220, 0, 0, 255}));
    lt::WriteAll(folder / "blue.png", lt::PngBytes(64, 32, {0, 0, 220, 255}));
    lt::WriteAll(folder / "notes.txt", "not a livery");
    Open();
    const int ziu = [&] {
        for (size_t i = 0; i < depo->trollDepoInfo.size(); ++i)
            if (depo->trollDepoInfo[i].trollTemplate == "ZiU") return static_cast<int>(i);
        // No such model gives -1, which the ASSERT below catches before it is used as an index.
        return -1;
    }();
    ASSERT_GE(ziu, 0);
    EXPECT_EQ(depo->repaintOptions().size(), 1u) << "a model without liveries: its own look only";
    depo->trollIndex = ziu;
    depo->Switch(0);
    // The model's own look at index 0 plus the two PNG files; the text file is not offered. Blue
    // comes before red although red was written first.
    ASSERT_EQ(depo->repaintOptions().size(), 3u);
    EXPECT_EQ(depo->repaintOptions()[1], "blue");
    EXPECT_EQ(depo->repaintOptions()[2], "red");
    auto* dropdown = world().FindByPath("DepotUI/DepotHome/Facts/Liveries")->GetComponent<eng::Dropdown>();
    dropdown->SetValue(2);
    const eng::Texture2D* worn = depo->trolleybus->trollRepaints.shownLivery();
    ASSERT_NE(worn, nullptr);
    // Option 2 is red, whose red channel is 220; the blue livery would give 0 here.
    EXPECT_EQ(worn->GetPixel32(10, 10).r, 220);
    EXPECT_TRUE(depo->trolleybus->trollRepaints.repaintName.empty()) << "not kept";
    EXPECT_EQ(game::StatisticSystem::GetInt("Repainted", 0), 0) << "not counted";
    dropdown->SetValue(0);
    EXPECT_EQ(depo->trolleybus->trollRepaints.shownLivery(), nullptr) << "own look again";
    depo->Switch(1);
    EXPECT_EQ(dropdown->value(), 0) << "the next model starts in its own look";
}

TEST_F(DepotTest, MusicTogglesAndTheLoadingNoteGoesAfterThreeSeconds) {
    Open();
    EXPECT_TRUE(depo->loadingAnim->activeSelf());
    eng::AudioSource* music = depo->music.get();
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->isPlaying());
    // The same button pauses and resumes, and the source must be paused, not merely silent.
    Click("DepotUI/DepotHome/Facts/Music");
    EXPECT_TRUE(music->isPaused());
    Click("DepotUI/DepotHome/Facts/Music");
    EXPECT_FALSE(music->isPaused());
    EXPECT_TRUE(music->isPlaying());
    // 3.5 seconds is an upper limit for the wait; the expectation after it decides whether the
    // note really went.
    RunUntil([&] { return !depo->loadingAnim->activeSelf(); }, 3.5);
    EXPECT_FALSE(depo->loadingAnim->activeSelf());
}

}  // namespace
