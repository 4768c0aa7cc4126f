// Liveries on vehicles: the in-game window lists the liveries of the model of the vehicle under
// control, repaints that vehicle only, counts "Repainted", and the random draw reaches every file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/runner/headless.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/liveries/Repaints.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/ui/WindowsUI.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_liveries/liveries_fixture.h"
#include "tests/support/log_lines.h"
#include "tests/support/succeeded.h"

namespace fs = std::filesystem;
using liveries_test::PngBytes;
using liveries_test::WriteAll;

namespace {

// Two trolleybuses of one model side by side (the first one driven) and one of another model.
const char* const kScene = R"({"scene": "LiveryTest", "objects": [
  {"template": "ZiU", "id": "driven", "name": "ZiU", "position": [0, 1, 0],
   "overrides": {"": {"components": {"Trolleybus": {"AI": false, "activeControl": true}}}}},
  {"template": "ZiU", "id": "neighbour", "name": "ZiU", "position": [6, 1, 0],
   "overrides": {"": {"components": {"Trolleybus": {"AI": false, "activeControl": false}}}}},
  {"template": "PAZ", "id": "other", "name": "PAZ", "position": [12, 1, 0],
   "overrides": {"": {"components": {"Trolleybus": {"AI": false, "activeControl": false}}}}},
  {"template": "GameServices", "id": "services"},
  {"template": "DrivingHUD", "id": "hud"}]})";

// Each test gets its own player folder holding the scene, settings, statistics and livery
// pictures. Pictures are normally written before Load, which starts the run and finds the three
// vehicles, the window and its opener; the test then works the window or the vehicles and looks at
// the materials they wear.
class Liveries : public ::testing::Test {
protected:
    void SetUp() override {
        // The game is set up once per process, however many tests use this fixture.
        static bool setUp = false;
        if (!setUp) game::SetupGame("test");
        setUp = true;
        eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        // The data folder must be set before the two reloads, so that settings and statistics are
        // read from this test's folder and not from the one before.
        eng::Paths::SetDataDir(files.data());
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
        WriteAll(files.root() / "scene.json", kScene);
    }
    void TearDown() override {
        // The world goes first, so whatever it still does while closing happens before settings
        // and statistics are reloaded.
        run_.reset();
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }
    void Load() {
        run_ = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene((files.root() / "scene.json").string())));
        run_->RunFrames(2);
        // Control is asked first because the driven vehicle is a ZiU too; tested by model first,
        // it could be taken for the neighbour.
        for (game::Trolleybus* t : world().FindObjectsOfType<game::Trolleybus>()) {
            if (t->activeControl)
                driven = t;
            else if (t->trollRepaints.VehicleName() == "ZiU")
                neighbour = t;
            else
                other = t;
        }
        ASSERT_TRUE(driven && neighbour && other);
        // The window starts closed, so the search has to include inactive objects.
        window = world().FindObjectOfType<game::Repaints>(true);
        opener = world().FindObjectOfType<game::RepaintsOpener>();
        ASSERT_TRUE(window && opener);
    }
    eng::World& world() { return run_->world(); }
    void AddLivery(const std::string& model, const std::string& name, eng::Color32 c) {
        // The picture is one flat colour, so a single pixel is enough to recognise it on a
        // vehicle.
        WriteAll(files.liveries() / model / (name + ".png"), PngBytes(16, 8, c));
    }
    // The materials every livery renderer of a vehicle wears.
    static std::set<const eng::Material*> Worn(const game::Trolleybus& t) {
        // Being a set, it has one element when all the renderers share one material. A missing
        // renderer adds a null entry and so shows up in the size.
        std::set<const eng::Material*> out;
        for (auto& r : t.trollRepaints.meshes) out.insert(r ? r->sharedMaterial().get() : nullptr);
        return out;
    }
    // Samples one pixel of the first renderer; a material without a 2D texture gives a default
    // colour instead of failing.
    static eng::Color32 WornColour(const game::Trolleybus& t) {
        auto tex = std::dynamic_pointer_cast<eng::Texture2D>(
            t.trollRepaints.meshes[0]->sharedMaterial()->mainTexture());
        return tex ? tex->GetPixel32(3, 3) : eng::Color32{};
    }
    int Repainted() { return game::StatisticSystem::GetInt("Repainted", 0); }

    // Declared before the run, so the folder outlives it when the fixture is destroyed.
    liveries_test::PlayerFiles files;
    trolleysim_test::LogLines log;
    std::unique_ptr<eng::HeadlessRun> run_;
    game::Trolleybus *driven = nullptr, *neighbour = nullptr, *other = nullptr;
    game::Repaints* window = nullptr;
    game::RepaintsOpener* opener = nullptr;
};

TEST_F(Liveries, EveryModelTemplateNamesItsLiveryRenderersAndFolder) {
    Load();
    // The neighbour is left out because it comes from the same template as the driven vehicle.
    for (game::Trolleybus* t : {driven, other}) {
        SCOPED_TRACE(t->trollRepaints.VehicleName());
        EXPECT_EQ(t->trollRepaints.folderName, t->trollRepaints.VehicleName());
        ASSERT_GE(t->trollRepaints.meshes.size(), 2u);  // the body and at least one door leaf
        const eng::Material* body = t->trollRepaints.meshes[0]->sharedMaterial().get();
        for (auto& r : t->trollRepaints.meshes) {
            ASSERT_TRUE(r);
            // Compares pointers: the parts must wear the very same material, not equal copies of
            // it.
            EXPECT_EQ(r->sharedMaterial().get(), body);
        }
    }
}

TEST_F(Liveries, TheWindowListsTheOwnLookAndThePngFilesOfTheDrivenModel) {
    // Written in reverse order, so the list below shows sorting by name and not the order of
    // creation.
    AddLivery("ZiU", "b_city", {20, 120, 200, 255});
    AddLivery("ZiU", "a_advert", {230, 200, 20, 255});
    WriteAll(files.liveries() / "ZiU" / "notes.txt", "not a livery");
    WriteAll(files.liveries() / "ZiU" / "broken.png", "not a picture");
    // A readable picture in another model's folder, which must not appear in the ZiU's list.
    AddLivery("PAZ", "other_model", {0, 0, 0, 255});
    Load();
    EXPECT_FALSE(window->gameObject().activeSelf());  // starts closed
    opener->Toggle();
    ASSERT_TRUE(window->gameObject().activeSelf());
    EXPECT_EQ(window->currentTroll, "ZiU");
    // The own look takes entry 0 and the pictures follow, so entry 1 shows textures[0]. That is
    // why there are three options but two textures.
    ASSERT_EQ(window->options.size(), 3u);
    EXPECT_EQ(window->options[1], "a_advert");
    EXPECT_EQ(window->options[2], "b_city");
    EXPECT_EQ(window->textures.size(), 2u);
    ASSERT_EQ(window->entries().size(), 3u);
    EXPECT_EQ(window->entries()[1]->name(), "a_advert");
    ASSERT_TRUE(window->text);
    EXPECT_NE(window->text->text.find((files.liveries() / "ZiU").string()), std::string::npos)
        << window->text->text;
    // The broken picture is named in the log and the others still list.
    bool named = false;
    for (auto& m : log.AtLeast(eng::LogLevel::Warning)) named |= m.find("broken.png") != std::string::npos;
    EXPECT_TRUE(named);

    // Closing must drop both the pictures and the list entries, since the next opening builds them
    // again.
    opener->Toggle();
    EXPECT_FALSE(window->gameObject().activeSelf());
    EXPECT_TRUE(window->textures.empty());
    EXPECT_TRUE(window->entries().empty());
}

TEST_F(Liveries, ChoosingALiveryRepaintsOnlyTheDrivenVehicleAndCountsIt) {
    AddLivery("ZiU", "blue", {20, 40, 220, 255});
    AddLivery("ZiU", "green", {20, 200, 40, 255});
    Load();
    // Kept for comparison: the material all ZiUs share, which a repaint must leave alone.
    const auto ownLook = Worn(*driven);
    ASSERT_EQ(ownLook.size(), 1u);
    const eng::Material* shared = *ownLook.begin();
    const auto sharedTexture = shared->mainTexture();
    const eng::Color32 ownColour = WornColour(*driven);
    opener->Toggle();

    // Entry 1 is "blue", the first file name in order; entry 2 is "green".
    window->Choose(1);
    EXPECT_EQ(driven->trollRepaints.repaintName, "blue");
    EXPECT_EQ(WornColour(*driven), (eng::Color32{20, 40, 220, 255}));
    const auto repainted = Worn(*driven);
    ASSERT_EQ(repainted.size(), 1u);
    const eng::Material* own = *repainted.begin();
    // A material of its own is what keeps the paint off the neighbour: changing the shared one
    // would recolour both.
    EXPECT_NE(own, shared);
    // The recipe: white, matte, no highlights or reflections.
    EXPECT_EQ(own->shader()->name(), "Standard");
    EXPECT_EQ(own->color(), eng::Color::white());
    EXPECT_EQ(own->GetFloat("_Glossiness"), 0);
    EXPECT_TRUE(own->IsKeywordEnabled("_SPECULARHIGHLIGHTS_OFF"));
    EXPECT_TRUE(own->IsKeywordEnabled("_GLOSSYREFLECTIONS_OFF"));
    EXPECT_EQ(Repainted(), 1);
    // Its neighbour of the same model and the model's shared material are untouched.
    EXPECT_EQ(Worn(*neighbour), ownLook);
    EXPECT_EQ(shared->mainTexture(), sharedTexture);
    EXPECT_EQ(WornColour(*neighbour), ownColour);

    // Choosing the same livery again still counts, so the total goes from 1 to 3 while the
    // material stays the same.
    window->Choose(2);
    window->Choose(2);
    EXPECT_EQ(WornColour(*driven), (eng::Color32{20, 200, 40, 255}));
    EXPECT_EQ(Worn(*driven), repainted) << "one livery material per vehicle, reused";
    EXPECT_EQ(Repainted(), 3);

    // Entry 0 gives back the shared material and clears the saved name; going back isn't counted
    // as a repaint.
    window->Choose(0);
    EXPECT_EQ(Worn(*driven), ownLook);
    EXPECT_EQ(driven->trollRepaints.repaintName, "");
    EXPECT_EQ(driven->trollRepaints.shownLivery(), nullptr);
    EXPECT_EQ(Repainted(), 3);
    EXPECT_EQ(game::StatisticSystem::GetInt("Repainted", 0), 3);
}

TEST_F(Liveries, PicturesAreFreedOnceNothingShowsThem) {
    AddLivery("ZiU", "blue", {20, 40, 220, 255});
    AddLivery("ZiU", "green", {20, 200, 40, 255});
    Load();
    opener->Toggle();
    // Weak pointers watch the pictures without keeping them alive, so expiry shows that the last
    // real owner has let go.
    std::weak_ptr<eng::Texture2D> blue = window->textures[0], green = window->textures[1];
    window->Choose(1);
    opener->Toggle();  // closing the window drops what it loaded
    EXPECT_TRUE(green.expired()) << "the unused picture is freed with the window";
    EXPECT_FALSE(blue.expired()) << "the vehicle still wears this one";

    // The vehicle is now the only owner of the first blue picture. Going back to the own look
    // releases it, and closing drops whatever the window loaded this time.
    opener->Toggle();
    window->Choose(0);
    opener->Toggle();
    EXPECT_TRUE(blue.expired()) << "back to the own look, no one holds the livery";
}

TEST_F(Liveries, TheWindowIsDraggedByItsTitleAndItsCloseButtonDropsThePictures) {
    AddLivery("ZiU", "blue", {20, 40, 220, 255});
    Load();
    opener->Toggle();
    ASSERT_EQ(window->textures.size(), 1u);
    std::weak_ptr<eng::Texture2D> blue = window->textures[0];
    auto* rect = window->GetComponent<eng::RectTransform>();
    ASSERT_NE(window->GetComponent<game::WindowsUI>(), nullptr);
    eng::SceneObject* title =
        window->transform().Find("TitleBar") ? &window->transform().Find("TitleBar")->gameObject() : nullptr;
    ASSERT_NE(title, nullptr);
    // Grab the title bar and pull the window 200 px left and 100 px down.
    const eng::Rect t = title->GetComponent<eng::RectTransform>()->screenRect();
    // A point near the left end of the title bar, which keeps the press clear of the close button.
    const eng::Vector2 grab{t.x + 40, t.y + t.height / 2};
    const eng::Vector2 before = rect->anchoredPosition;
    world().input().SetMousePosition(grab);
    world().input().QueueMouseButton(0, true);
    // The press gets a frame of its own before the pointer moves, so the grab offset is taken at
    // the starting point.
    run_->RunFrames(1);
    // Four steps of 50 px left and 25 px down make 200 and 100. Screen y grows upwards, so down is
    // negative.
    for (int i = 1; i <= 4; ++i) {
        world().input().SetMousePosition(
            {grab.x - 50.0f * static_cast<float>(i), grab.y - 25.0f * static_cast<float>(i)});
        run_->RunFrames(1);
    }
    world().input().QueueMouseButton(0, false);
    run_->RunFrames(1);
    const eng::Vector2 moved = rect->anchoredPosition - before;
    // Canvas units: the HUD scales 1280 x 720, the size headless runs have.
    EXPECT_NEAR(moved.x, -200, 1);
    EXPECT_NEAR(moved.y, -100, 1);
    EXPECT_TRUE(window->gameObject().activeSelf()) << "dragging does not choose or close";
    EXPECT_EQ(Repainted(), 0);

    // Press and release come in separate frames at the centre of the button, as a real click does.
    eng::SceneObject* close = &window->transform().Find("TitleBar/Close")->gameObject();
    const eng::Rect c = close->GetComponent<eng::RectTransform>()->screenRect();
    world().input().SetMousePosition({c.x + c.width / 2, c.y + c.height / 2});
    world().input().QueueMouseButton(0, true);
    run_->RunFrames(1);
    world().input().QueueMouseButton(0, false);
    run_->RunFrames(1);
    EXPECT_FALSE(window->gameObject().activeSelf());
    EXPECT_TRUE(blue.expired()) << "closed by its button, the window's pictures go too";
    opener->Toggle();
    EXPECT_TRUE(window->gameObject().activeSelf()) << "R opens it again, where it was left";
    // Still measured from the position before the drag: closing and opening again must not put the
    // window back.
    EXPECT_NEAR((rect->anchoredPosition - before).x, -200, 1);
}

TEST_F(Liveries, ModelsWithoutARowOrWithoutLiveriesSayWhy) {
    AddLivery("ZiU", "blue", {20, 40, 220, 255});
    Load();
    // No row for the driven model: the error text stays, the list is empty, applying does nothing.
    window->repaintProperties.erase(window->repaintProperties.begin() + 1);  // "ZiU"
    ASSERT_EQ(window->RowFor("ZiU"), nullptr);
    const auto ownLook = Worn(*driven);
    opener->Toggle();
    EXPECT_TRUE(window->options.empty());
    EXPECT_EQ(window->text->text,
              game::LocalizationManager::Instance().GetLocalizedValue("ошибкасистемыперекрасок"));
    // An index beyond the empty list must leave the vehicle as it is.
    window->Choose(1);
    EXPECT_EQ(Worn(*driven), ownLook);
    // Closed in between because the list and its text are made anew on opening.
    opener->Toggle();

    // The row is back with its last field false. The folder still holds "blue", yet only the own
    // look is listed and the text gives a different reason.
    window->repaintProperties.push_back({"ZiU", "ZiU", false});
    opener->Toggle();
    EXPECT_EQ(window->options.size(), 1u);
    EXPECT_EQ(window->text->text,
              game::LocalizationManager::Instance().GetLocalizedValue("троллейбуснеподдерживаетперекраски"));
}

TEST_F(Liveries, RandomLiveriesReachTheOwnLookAndEveryFile) {
    const std::map<std::string, eng::Color32> files_ = {
        {"one", {200, 10, 10, 255}}, {"two", {10, 200, 10, 255}}, {"three", {10, 10, 200, 255}}};
    for (auto& [name, c] : files_) AddLivery("ZiU", name, c);
    // Set before Load, so the setting already holds when the vehicles first wake.
    game::FilePrefs::SetInt("ApplyRandomRepaints", 1);
    // A fixed seed makes the draws repeatable, so the test can't fail by chance on one run and
    // pass on the next.
    eng::Random::Seed(7);
    Load();
    std::set<std::string> seen;
    // Switching the root off and on makes a new draw. Forty draws over four outcomes leave ample
    // room for each to turn up.
    for (int i = 0; i < 40; ++i) {
        driven->thisTrollRoot->SetActive(false);
        driven->thisTrollRoot->SetActive(true);
        const eng::Texture2D* shown = driven->trollRepaints.shownLivery();
        // No shown livery stands for the own look, which is one of the outcomes of the draw.
        seen.insert(shown ? shown->name : "own look");
        // A random livery is not the saved one.
        EXPECT_EQ(driven->trollRepaints.repaintName, "");
    }
    EXPECT_EQ(seen, (std::set<std::string>{"own look", "one", "three", "two"}));
    // A single file is drawn too (not only kept as the own look).
    fs::remove(files.liveries() / "ZiU" / "two.png");
    // Removed while the game runs: later draws must go by what the folder holds now and not by a
    // list kept from loading.
    fs::remove(files.liveries() / "ZiU" / "three.png");
    seen.clear();
    for (int i = 0; i < 30; ++i) {
        driven->thisTrollRoot->SetActive(false);
        driven->thisTrollRoot->SetActive(true);
        const eng::Texture2D* shown = driven->trollRepaints.shownLivery();
        seen.insert(shown ? shown->name : "own look");
    }
    // One file still leaves two outcomes, and both must occur.
    EXPECT_EQ(seen, (std::set<std::string>{"own look", "one"}));
}

TEST_F(Liveries, RandomLiveriesOffOrAnEmptyFolderLeaveTheLook) {
    AddLivery("ZiU", "one", {200, 10, 10, 255});
    Load();  // setting absent
    EXPECT_EQ(driven->trollRepaints.shownLivery(), nullptr);
    EXPECT_FALSE(driven->trollRepaints.applyRandomRepaint);
    // The first run ends before the setting changes; the second Load then starts with it on and
    // finds the vehicles again.
    run_.reset();

    game::FilePrefs::SetInt("ApplyRandomRepaints", 1);
    // Clears what the first run logged, so the message looked for below must come from the second.
    log.lines.clear();
    Load();
    // PAZ has no liveries: its own look stays and the log says where it looked.
    EXPECT_EQ(other->trollRepaints.shownLivery(), nullptr);
    // The whole message is compared, including the model and the folder, because it tells the
    // player where to put liveries.
    bool said = false;
    for (auto& r : log.lines)
        said |= r.level == eng::LogLevel::Info &&
                r.message ==
                    "Включены случайные перекраски, но для троллейбуса PAZ не найдено перекрасок по пути: " +
                        (files.liveries() / "PAZ").string();
    EXPECT_TRUE(said);
}

}  // namespace
