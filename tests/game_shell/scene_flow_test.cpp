// The scene list and moving between its scenes: the shell scenes load clean and show their first
// panel, the buttons lead to the scenes they name, the map chooser follows its list, and `Scenes`
// buttons fade, wait and load, logging what they do.
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "game/localization/LocalizationManager.h"
#include "game/shell/Fade.h"
#include "game/shell/MenuScreens.h"
#include "game/shell/PauseMenu.h"
#include "game/shell/SceneFlow.h"
#include "tests/game_shell/shell_fixture.h"

namespace {

using shelltest::ShellTest;

struct SceneCase {
    const char* scene;
    const char* firstPanel;  // shown once the scene runs (and its intro, if any, was skipped)
    bool intro;
};

class ShellScenes : public ShellTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(ShellScenes, LoadWithoutComplaintAndShowTheirFirstPanel) {
    const SceneCase& c = GetParam();
    Load(c.scene);
    run().Run(1.0);
    EXPECT_EQ(Shell()["introPlaying"], c.intro);
    if (c.intro) Press(eng::Key::Space);
    EXPECT_TRUE(log.AtLeast(eng::LogLevel::Warning).empty())
        << "first complaint: " << log.AtLeast(eng::LogLevel::Warning).front();
    const eng::Json shell = Shell();
    EXPECT_EQ(shell["scene"], c.scene);
    EXPECT_EQ(shell["sceneNumber"], SceneNumber(c.scene));
    EXPECT_EQ(shell["timeScale"], 1.0);
    EXPECT_TRUE(Shown(c.firstPanel)) << shell.dump();
    // Every scene fades: the overlay is there and clear once the scene has opened.
    auto* fade = world().FindObjectOfType<game::Fade>(true);
    ASSERT_NE(fade, nullptr);
    EXPECT_FALSE(fade->GetComponent<eng::Image>()->raycastTarget);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShellScenes,
                         ::testing::Values(SceneCase{"Start", "StartScreen", true},
                                           SceneCase{"Menu", "Home", false},
                                           SceneCase{"Depot", "DepotHome", false},
                                           SceneCase{"TestStreet", "Loading", false}),
                         [](const auto& i) { return std::string(i.param.scene); });

// A button's scene number is an index into the list: when the list changes, the generated scenes must
// be made again, or the buttons lead somewhere else.
struct ButtonCase {
    const char* scene;
    const char* button;  // object path of a Scenes button
    const char* leadsTo;
};

class SceneButtons : public ShellTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(SceneButtons, LeadToTheSceneTheyName) {
    const ButtonCase& c = GetParam();
    Load(c.scene);
    auto* s = Get<game::Scenes>(c.button);
    ASSERT_NE(s, nullptr) << c.button;
    EXPECT_EQ(s->TargetScene(), SceneNumber(c.leadsTo));
}

INSTANTIATE_TEST_SUITE_P(Shipped, SceneButtons,
                         ::testing::Values(ButtonCase{"Start", "StartUI/StartScreen/Continue", "Menu"},
                                           ButtonCase{"Menu", "Menu/Home/Depot", "Depot"},
                                           ButtonCase{"Depot", "DepotUI/DepotHome/Back", "Menu"},
                                           ButtonCase{"TestStreet", "PauseMenu/PausePanel/PauseHome/ToMenu",
                                                      "Menu"}),
                         [](const auto& i) { return std::string(i.param.scene) + "To" + i.param.leadsTo; });

TEST_F(ShellTest, MapChooserFollowsItsListAndOffersOnlyMapsThatAreThere) {
    Load("Menu");
    run().Run(0.5);
    auto* chooser = Get<game::SingleMapDescription>("Menu/Home/MapChooser");
    ASSERT_NE(chooser, nullptr);
    eng::Dropdown& list = *chooser->dropdown;
    eng::Button& start = *chooser->selectMapButton;
    eng::Text& description = *chooser->text;
    ASSERT_EQ(list.options.size(), chooser->properties.size());
    EXPECT_EQ(list.options[0], "НСК");  // Russian until another language is chosen
    EXPECT_EQ(description.text, game::LocalizationManager::Instance().GetLocalizedValue("описаниенск"));
    EXPECT_TRUE(start.interactable);

    // The second city is in the scene list: described and ready to start.
    ASSERT_EQ(list.options.size(), 2u);
    EXPECT_EQ(list.options[1], "Старгород");
    list.SetValue(1);
    EXPECT_TRUE(start.interactable);
    EXPECT_EQ(description.text, game::LocalizationManager::Instance().GetLocalizedValue("описаниестаргород"));

    // Enabled again, the list is filled again once (no doubled options, one listener); a row whose
    // scene is not in the list is shown, described, but cannot be started, and a row with keys the
    // table lacks reads "noloc" as every other widget does.
    chooser->properties.push_back({"картанск", "описаниенск", false, -1});
    chooser->properties.push_back({"нетключа", "нетописания", true, 0});
    chooser->gameObject().SetActive(false);
    chooser->gameObject().SetActive(true);
    ASSERT_EQ(list.options.size(), 4u);
    EXPECT_EQ(list.options[3], "noloc");
    EXPECT_EQ(list.onValueChanged.listenerCount(), 1);
    list.SetValue(2);
    EXPECT_FALSE(start.interactable);
    Click("Menu/Home/MapChooser/StartMap");
    run().Run(3.0);
    EXPECT_EQ(ActiveScene(), "Menu");
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Переход на сцену 'картанск'"), 0);
    list.SetValue(3);
    EXPECT_EQ(description.text, "noloc");
    EXPECT_TRUE(start.interactable);
    list.SetValue(0);
    EXPECT_TRUE(start.interactable);
}

TEST_F(ShellTest, StartingAMapShowsLoadingFadesAndLoadsItAfterTheWait) {
    Load("Menu");
    run().Run(0.5);
    auto* chooser = Get<game::SingleMapDescription>("Menu/Home/MapChooser");
    ASSERT_NE(chooser, nullptr);
    chooser->properties[0].sceneNumber = SceneNumber("TestStreet");  // a small map: the same flow, quicker
    Click("Menu/Changelog/Close");
    Click("Menu/Home/MapChooser/StartMap");
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Переход на сцену 'картанск'"), 1);
    EXPECT_TRUE(Shown("Loading"));
    auto* fade = world().FindObjectOfType<game::Fade>(true);
    EXPECT_TRUE(fade->animator->GetBool("Out"));
    run().Run(chooser->waitTimer - 0.2);
    EXPECT_EQ(ActiveScene(), "Menu");
    EXPECT_TRUE(RunUntilScene("TestStreet", 0.5));
}

// The player picks the second city in the chooser and starts it: its scene opens with its season.
TEST_F(ShellTest, ChoosingStarGorodOpensTheWinterTown) {
    Load("Menu");
    run().Run(0.5);
    auto* chooser = Get<game::SingleMapDescription>("Menu/Home/MapChooser");
    ASSERT_NE(chooser, nullptr);
    Click("Menu/Changelog/Close");
    chooser->dropdown->SetValue(1);
    Click("Menu/Home/MapChooser/StartMap");
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Переход на сцену 'картастаргород'"), 1);
    EXPECT_TRUE(RunUntilScene("StarGorod", chooser->waitTimer + 3.0));
    auto* props = world().FindObjectOfType<game::MapProperties>(true);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->season, game::MapSeason::Winter);
}

struct ScenesCase {
    const char* name;
    int sceneNumber;
    int mapIndex;  // -1: no map list
    bool nextSceneIsMenu;
    const char* logged;  // "" for nothing
    const char* loads;
};

class ScenesButton : public ShellTest, public ::testing::WithParamInterface<ScenesCase> {};

TEST_P(ScenesButton, AddsTheChosenMapLogsAndLoadsAfterItsWaitEvenWhenPaused) {
    const ScenesCase& c = GetParam();
    Load("Menu");
    eng::SceneObject* o = world().CreateObject("TestButton");
    auto* s = o->AddComponent<game::Scenes>();
    s->_sceneNumber = c.sceneNumber;
    s->nextSceneIsMenu = c.nextSceneIsMenu;
    s->waitTimer = 0.5f;
    if (c.mapIndex >= 0) {
        auto* list = o->AddComponent<eng::Dropdown>();
        list->AddOptions({"a", "b", "c"});
        list->SetValue(c.mapIndex);
        s->map = eng::Ref<eng::Dropdown>(list);
    }
    eng::Time::SetTimeScale(0);
    const size_t before = log.lines.size();
    s->NextScene();
    EXPECT_EQ(world().time().timeScale, 1.0f);
    std::vector<std::string> infos;
    for (size_t i = before; i < log.lines.size(); ++i)
        if (log.lines[i].level == eng::LogLevel::Info) infos.push_back(log.lines[i].message);
    if (*c.logged)
        EXPECT_EQ(infos, std::vector<std::string>{c.logged});
    else
        EXPECT_TRUE(infos.empty());
    run().Run(0.4);
    EXPECT_NE(Object("TestButton"), nullptr) << "loaded before its wait";
    EXPECT_TRUE(RunUntil([&] { return !Object("TestButton") && ActiveScene() == c.loads; }, 0.5));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScenesButton,
                         ::testing::Values(ScenesCase{"NumberPlusTheChosenMap", 2, 1, false,
                                                      "Переход на сцену: Depot", "Depot"},
                                           ScenesCase{"BackToTheMenu", 2, -1, true, "Выход в меню", "Menu"},
                                           ScenesCase{"PlainNumber", 1, -1, false, "", "Start"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ShellTest, TheQuitButtonLogsAndEndsTheRun) {
    Load("Menu");
    Script("0.2 click Menu/Home/Quit");
    run().Run(5.0);
    EXPECT_TRUE(run().quitRequested());
    EXPECT_LT(run().time(), 0.5);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Выход из игры."), 1);
}

}  // namespace

// The kept lookup of a map's properties answers as a search of the whole scene would, whatever
// came, went, slept or moved to another world since the last call.
TEST(MapPropertiesLookup, AnswersAsASearchOfTheSceneWouldAsPropertiesComeAndGo) {
    eng::World a, b;
    auto add = [](eng::World& w, const char* name) {
        return w.CreateObject(name)->AddComponent<game::MapProperties>();
    };
    auto check = [](eng::World& w, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(game::FindMapProperties(w), w.FindObjectOfType<game::MapProperties>());
    };
    check(a, "none yet");
    game::MapProperties* first = add(a, "First");
    check(a, "one added after a search found none");
    EXPECT_EQ(game::FindMapProperties(a), first);
    first->gameObject().SetActive(false);
    check(a, "its object switched off");
    first->gameObject().SetActive(true);
    check(a, "switched on again");
    game::MapProperties* other = add(b, "Other");
    check(b, "another world");
    EXPECT_EQ(game::FindMapProperties(b), other);
    check(a, "back in the first world");
    a.Destroy(first);
    check(a, "its component destroyed");
    a.Frame(0.02f);
    check(a, "gone after the frame");
    game::MapProperties* second = add(a, "Second");
    check(a, "a new one");
    EXPECT_EQ(game::FindMapProperties(a), second);
    a.Destroy(&second->gameObject());
    check(a, "its object destroyed");
}
