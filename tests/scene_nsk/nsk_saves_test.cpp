// Saves on NSK: a save written in one run and loaded in a new one puts every vehicle back (model,
// pose, route, waypoint, livery); the save window asks before deleting, refuses unsafe names with
// the reason, never loses the old save to a failed write, and lists damaged or hostile files as
// damaged while loading what it can.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/file_io.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/runner/headless.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/cameras/Switcher.h"
#include "game/liveries/TrollRepaints.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/SaveLoadManager.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/MenuScreens.h"
#include "game/shell/PauseMenu.h"
#include "game/traffic/Path.h"
#include "game/traffic/Spawner.h"
#include "game/vehicle/Sections.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Towing.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_liveries/liveries_fixture.h"
#include "tests/support/log_lines.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Placed {
    std::string name;
    eng::Vector3 position;
    eng::Quaternion rotation;
    std::string route;  // hierarchy path, "" without one
    int waypoint = -1;
    std::string livery;
    bool ai = true;             // who drives it
    bool underControl = false;  // the player's vehicle
};

std::string FullPath(const eng::SceneObject& o) {
    std::string p = o.name();
    for (const eng::Transform* t = o.transform().parent(); t; t = t->parent())
        p = t->gameObject().name() + "/" + p;
    return p;
}

class NskSaves : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = eng::Paths::DataDir();
        eng::Paths::SetDataDir(data_.path());
        NewProcess();
    }
    void TearDown() override {
        eng::io::SetAtomicWriteFaultForTests(eng::io::AtomicWriteFault::None);
        run_.reset();
        NewProcess();
        eng::Paths::SetDataDir(before_);
    }
    static void NewProcess() {
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }
    // A new run of the game on NSK; without frames when `frames` is 0 (what --load sees).
    void Open(int frames = 2) {
        run_.reset();
        NewProcess();
        run_ = std::make_unique<eng::HeadlessRun>();
        ASSERT_TRUE(trolleysim_test::Succeeded(run_->LoadScene("NSK")));
        if (frames > 0) run_->RunFrames(frames);
        manager_ = world().FindObjectOfType<game::SaveLoadManager>(true);
        switcher_ = world().FindObjectOfType<game::Switcher>();
        ASSERT_TRUE(manager_ && switcher_);
    }
    eng::World& world() { return run_->world(); }
    fs::path Folder() const { return data_.path() / "Saves" / "NSK"; }
    static std::string L(std::string_view key) {
        return game::LocalizationManager::Instance().GetLocalizedValue(key);
    }
    // Every vehicle below the switcher that is not on its way out, in hierarchy order.
    std::vector<Placed> Vehicles() {
        std::vector<Placed> out;
        for (game::Trolleybus* t : switcher_->gameObject().GetComponentsInChildren<game::Trolleybus>(true)) {
            if (t->gameObject().isDestroyed()) continue;
            Placed p{t->thisTrollRoot->name(),
                     t->transform().position(),
                     t->transform().rotation(),
                     "",
                     -1,
                     t->trollRepaints.repaintName,
                     t->AI,
                     t->activeControl};
            if (game::Path* r = t->path.get()) {
                p.route = FullPath(r->gameObject());
                p.waypoint = t->nextWaypoint;
            }
            out.push_back(p);
        }
        return out;
    }
    // Opens the pause menu's save window as a player does.
    void OpenWindow() {
        auto* pause = world().FindObjectOfType<game::PauseMenu>();
        ASSERT_NE(pause, nullptr);
        pause->Pause();
        game::MenuScreens* host = game::MenuScreens::HostOf(&manager_->gameObject());
        ASSERT_NE(host, nullptr);
        host->Open("Saves");
        run_->RunFrames(1);
        ASSERT_TRUE(manager_->gameObject().activeInHierarchy());
    }
    // Log lines of that level holding `text`.
    int Logged(eng::LogLevel level, std::string_view text) const {
        int n = 0;
        for (const auto& r : log_.lines) n += r.level == level && r.message.find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> Options() const { return manager_->dropdown->options; }
    void Select(const std::string& name) {
        for (std::size_t i = 0; i < manager_->saves().size(); ++i)
            if (manager_->saves()[i].name == name)
                manager_->dropdown->SetValueWithoutNotify(static_cast<int>(i));
        ASSERT_EQ(manager_->saves()[static_cast<std::size_t>(manager_->dropdown->value())].name, name);
    }
    void Write(const std::string& file, const std::string& bytes) {
        fs::create_directories(Folder());
        liveries_test::WriteAll(Folder() / file, bytes);
    }

    trolleysim_test::TempDir data_;
    fs::path before_;
    std::unique_ptr<eng::HeadlessRun> run_;
    game::SaveLoadManager* manager_ = nullptr;
    game::Switcher* switcher_ = nullptr;
    trolleysim_test::LogLines log_;
};

TEST_F(NskSaves, ASaveWrittenInOneRunPutsEveryVehicleBackInTheNext) {
    Open();
    ASSERT_GE(switcher_->count(), 13);
    run_->Run(4);  // the route buses drive off and leave their first waypoints behind
    // One bus wears a livery from the player's folder.
    game::Trolleybus* painted = switcher_->trolls[3].get();
    const std::string folder = painted->trollRepaints.folderName;
    liveries_test::WriteAll(data_.path() / "Repaints" / folder / "Night shift.png",
                            liveries_test::PngBytes(16, 8, {10, 200, 90, 255}));
    painted->trollRepaints.ApplyLivery(
        game::TrollRepaints::LoadTexture(data_.path() / "Repaints" / folder / "Night shift.png"));
    painted->trollRepaints.repaintName = "Night shift";
    // The player took over a route bus and drives it by hand; a bus of the depot was handed to the
    // AI.
    const int driven = 6, handedOver = 3;
    ASSERT_TRUE(switcher_->trolls[driven]->AI && switcher_->trolls[driven]->path);
    ASSERT_FALSE(switcher_->trolls[handedOver]->AI);
    ASSERT_TRUE(switcher_->Select(driven));
    switcher_->trolls[driven]->SwitchToManual();
    switcher_->trolls[handedOver]->SwitchToAuto();
    run_->RunFrames(1);
    const std::vector<Placed> saved = Vehicles();
    ASSERT_TRUE(saved[driven].underControl);
    ASSERT_FALSE(saved[driven].ai);
    ASSERT_TRUE(saved[handedOver].ai);
    int onRoutes = 0;
    for (const Placed& p : saved) onRoutes += p.route.empty() ? 0 : 1;
    ASSERT_GE(onRoutes, 3);
    ASSERT_TRUE(manager_->SaveAs("Evening rush")) << "the save";
    ASSERT_TRUE(fs::is_regular_file(Folder() / "Evening rush.xml"));

    // The next start, with the save given on the command line: no frame has run yet.
    Open(0);
    const int repainted = game::StatisticSystem::GetInt("Repainted");
    ASSERT_TRUE(game::LoadSaveAtStart(world(), "Evening rush"));
    const std::vector<Placed> back = Vehicles();
    ASSERT_EQ(back.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE("vehicle " + std::to_string(i) + " " + saved[i].name);
        EXPECT_EQ(back[i].name, saved[i].name);
        EXPECT_LT((back[i].position - saved[i].position).magnitude(), 0.01f);
        EXPECT_GT(std::abs(eng::Quaternion::Dot(back[i].rotation, saved[i].rotation)), 0.99999f);
        EXPECT_EQ(back[i].route, saved[i].route);
        EXPECT_EQ(back[i].waypoint, saved[i].waypoint);
        EXPECT_EQ(back[i].livery, saved[i].livery);
        EXPECT_EQ(back[i].ai, saved[i].ai);
    }
    EXPECT_EQ(game::StatisticSystem::GetInt("Repainted"), repainted + 1);

    // After the frame: the list holds exactly the restored vehicles and the player is back in the
    // bus they drove.
    run_->RunFrames(1);
    ASSERT_EQ(switcher_->count(), static_cast<int>(saved.size()));
    int controlled = 0;
    for (auto& r : switcher_->trolls) {
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->gameObject().isDestroyed());
        controlled += r->activeControl ? 1 : 0;
    }
    EXPECT_EQ(controlled, 1);
    EXPECT_EQ(switcher_->currentTroll, driven);
    EXPECT_TRUE(switcher_->trolls[driven]->activeControl);
    EXPECT_FALSE(switcher_->trolls[driven]->AI) << "still driven by hand";
    game::Trolleybus* repaintedBus = switcher_->trolls[3].get();
    ASSERT_NE(repaintedBus->trollRepaints.shownLivery(), nullptr);
    EXPECT_EQ(repaintedBus->trollRepaints.shownLivery()->width(), 16);
    // And they go on from there: standing on the road, not dropping through it or jumping off it.
    run_->Run(2);
    const std::vector<Placed> later = Vehicles();
    ASSERT_EQ(later.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR(later[i].position.y, saved[i].position.y, 0.3f)
            << "vehicle " << i << " " << saved[i].name;
}

TEST_F(NskSaves, ASaveOfAnOlderBuildGivesEveryBusItsAIDriverAndControlGoesRoundFromTheFirst) {
    Open();
    ASSERT_TRUE(switcher_->Select(4));
    switcher_->trolls[4]->SwitchToManual();
    run_->RunFrames(1);
    const std::size_t count = Vehicles().size();
    ASSERT_TRUE(manager_->SaveAs("Before"));
    // What a build that did not keep the driver wrote: the same file without those elements.
    std::string text = liveries_test::ReadAll(Folder() / "Before.xml");
    int dropped = 0;
    for (const std::string tag : {"AI", "underControl"}) {
        for (std::size_t at; (at = text.find("      <" + tag + ">")) != std::string::npos; ++dropped)
            text.erase(at, text.find('\n', at) + 1 - at);
    }
    ASSERT_EQ(static_cast<std::size_t>(dropped), count + 1) << "each vehicle's driver and the one control";
    Write("Before.xml", text);

    Open(0);
    ASSERT_TRUE(game::LoadSaveAtStart(world(), "Before"));
    run_->RunFrames(1);
    ASSERT_EQ(static_cast<std::size_t>(switcher_->count()), count);
    for (auto& t : switcher_->trolls) {
        // The second car of a train has no driver of its own: its leading car drives it.
        EXPECT_EQ(t->AI, !t->DrivenByLeader()) << t->thisTrollRoot->name();
    }
    EXPECT_EQ(switcher_->currentTroll, 1);
    EXPECT_TRUE(switcher_->trolls[1]->activeControl);
}

TEST_F(NskSaves, TheWindowListsSavesAndDeletesOnlyAfterTheQuestion) {
    Open();
    OpenWindow();
    manager_->inputField->SetText("First");
    manager_->Save();
    manager_->inputField->SetText("Second");
    manager_->Save();
    EXPECT_EQ(Options(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(manager_->message->text, L(game::keys::kSaveWritten) + " Second");

    Select("First");
    manager_->DeleteSave();
    EXPECT_TRUE(manager_->warnWindow->activeSelf());
    EXPECT_FALSE(manager_->loadButton->interactable);
    EXPECT_FALSE(manager_->dropdown->interactable);
    EXPECT_NE(manager_->warnText->text.find("'First'"), std::string::npos) << manager_->warnText->text;
    EXPECT_TRUE(fs::exists(Folder() / "First.xml")) << "asked, not yet deleted";
    // Cancelled: the list as it was.
    manager_->InitializeSaveSystem();
    EXPECT_FALSE(manager_->warnWindow->activeSelf());
    EXPECT_TRUE(manager_->loadButton->interactable);
    EXPECT_TRUE(fs::exists(Folder() / "First.xml"));

    Select("First");
    manager_->DeleteSave();
    manager_->ConfirmDeleteSave();
    EXPECT_FALSE(fs::exists(Folder() / "First.xml"));
    EXPECT_TRUE(fs::exists(Folder() / "Second.xml"));
    EXPECT_EQ(Options(), (std::vector<std::string>{"Second"}));
    EXPECT_FALSE(manager_->warnWindow->activeSelf());
    EXPECT_EQ(log_.Count(eng::LogLevel::Info, "Сохранение 'First' удалено"), 1);
    // Saving over a name keeps one file, holding the later state.
    const std::string earlier = liveries_test::ReadAll(Folder() / "Second.xml");
    switcher_->trolls[0]->transform().SetPosition(switcher_->trolls[0]->transform().position() +
                                                  eng::Vector3{0, 0, 5});
    manager_->inputField->SetText("Second");
    manager_->Save();
    EXPECT_EQ(Options(), (std::vector<std::string>{"Second"}));
    EXPECT_NE(liveries_test::ReadAll(Folder() / "Second.xml"), earlier);
}

TEST_F(NskSaves, ALoadWhilePausedKeepsTheMapsSoundsHeldAndLetsThemGoOnAtResume) {
    Open();
    // A sound of the map that is no vehicle's: held by the pause, it must go on after it.
    auto* ambience = world().CreateObject("Ambience")->AddComponent<eng::AudioSource>();
    ambience->SetClip("sounds/ambience.wav");
    ambience->SetLoop(true);
    ambience->SetVolume(0.5f);
    ambience->Play();
    ASSERT_TRUE(manager_->SaveAs("Here"));
    OpenWindow();
    ASSERT_TRUE(ambience->isPaused());
    manager_->Load();
    run_->RunFrames(2);
    auto* pause = world().FindObjectOfType<game::PauseMenu>();
    // Nothing of the restored vehicles plays while the game is paused.
    for (eng::AudioSource* s : switcher_->gameObject().GetComponentsInChildren<eng::AudioSource>())
        EXPECT_FALSE(s->isPlaying()) << s->gameObject().name();
    pause->Resume();
    run_->RunFrames(2);
    EXPECT_TRUE(ambience->isPlaying());
}

TEST_F(NskSaves, UnsafeNamesAreRefusedWithTheirReasonAndWriteNothing) {
    Open();
    OpenWindow();
    struct Case {
        std::string name;
        std::string_view key;
    } cases[] = {
        {"../x", game::keys::kSaveNameCharacters},
        {"", game::keys::kSaveNameEmpty},
        {std::string(300, 'n'), game::keys::kSaveNameTooLong},
        {"tab\tand\x01", game::keys::kSaveNameCharacters},
        {"CON", game::keys::kSaveNameReserved},
        {"ends with a dot.", game::keys::kSaveNameEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(manager_->SaveAs(c.name));
        EXPECT_EQ(manager_->message->text, L(c.key));
        EXPECT_NE(L(c.key), "") << "a message the player can read";
        EXPECT_TRUE(manager_->loadButton->interactable) << "the window stays usable";
    }
    // The window's field: what the player types goes through the same check.
    manager_->inputField->SetText("../x");
    manager_->Save();
    EXPECT_EQ(manager_->message->text, L(game::keys::kSaveNameCharacters));
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(data_.path()))
        if (e.path().extension() == ".xml" && e.path().filename() != "Settings.xml" &&
            e.path().filename() != "Statistic.xml")
            written.push_back(e.path().string());
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_TRUE(Options().empty());
}

TEST_F(NskSaves, AWriteCutShortLeavesTheOldSaveWhole) {
    Open();
    OpenWindow();
    ASSERT_TRUE(manager_->SaveAs("Keep"));
    const std::string old = liveries_test::ReadAll(Folder() / "Keep.xml");
    switcher_->trolls[0]->transform().SetPosition({1, 2, 3});
    using F = eng::io::AtomicWriteFault;
    for (F fault : {F::CreateTemp, F::WriteData, F::Sync, F::Rename}) {
        eng::io::SetAtomicWriteFaultForTests(fault);
        EXPECT_FALSE(manager_->SaveAs("Keep"));
        eng::io::SetAtomicWriteFaultForTests(F::None);
        EXPECT_EQ(liveries_test::ReadAll(Folder() / "Keep.xml"), old);
        EXPECT_EQ(manager_->message->text.rfind(L(game::keys::kSaveNotWritten), 0), 0u)
            << manager_->message->text;
    }
    // What a kill between writing and renaming leaves: a half-written file beside the save. It is
    // no save of the list, and the next save clears it.
    liveries_test::WriteAll(Folder() / ".Keep.xml.tmp-a1b2c3", old.substr(0, old.size() / 2));
    manager_->InitializeSaveSystem();
    EXPECT_EQ(Options(), (std::vector<std::string>{"Keep"}));
    ASSERT_TRUE(manager_->SaveAs("Keep"));
    EXPECT_FALSE(fs::exists(Folder() / ".Keep.xml.tmp-a1b2c3"));
    EXPECT_NE(liveries_test::ReadAll(Folder() / "Keep.xml"), old);
}

TEST_F(NskSaves, DamagedAndHostileSavesAreListedAsDamagedAndLoadWhatTheyCan) {
    const std::string good =
        "\xEF\xBB\xBF<?xml version=\"1.0\" "
        "encoding=\"utf-8\"?><SaveData><FileVersion>2</FileVersion><objects>"
        "<ObjectData><name>NoSuchModel</name><position><x>0</x><y>1</y><z>0</z></position>"
        "<rotation><x>0</x><y>0</y><z>0</z><w>1</w></rotation><currentWaypoint>-1</currentWaypoint>"
        "<repaint/></ObjectData>"
        "<ObjectData><name>ZiU</name><position><x>30</x><y>1</y><z>40</z></position>"
        "<rotation><x>0</x><y>0</y><z>0</z><w>0</w></rotation><currentWaypoint>-1</currentWaypoint>"
        "<repaint/></ObjectData>"
        "<ObjectData><name>PAZ</name><position><x>3</x><y>1.5</y><z>-7</z></position>"
        "<rotation><x>0</x><y>0</y><z>0</z><w>1</w></rotation>"
        "<pathToPathObject>Nowhere/At all</pathToPathObject><currentWaypoint>5</currentWaypoint>"
        "<repaint>Deleted since</repaint></ObjectData></objects></SaveData>";
    Write("Unknown model.xml", good);
    Write("Not xml.xml", "\x89PNG this is a picture renamed");
    Write("Dtd.xml",
          "<!DOCTYPE SaveData SYSTEM \"/etc/passwd\"><SaveData><FileVersion>2</FileVersion></SaveData>");
    Write("Laughs.xml",
          "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
          "<SaveData><FileVersion>2</FileVersion><objects><ObjectData><name>&b;</name></ObjectData>"
          "</objects></SaveData>");
    Write("Old version.xml", "<SaveData><FileVersion>1</FileVersion><objects/></SaveData>");
    Write("No version.xml", "<SaveData><objects/></SaveData>");
    Write("notes.txt", "not a save");
    Open();
    OpenWindow();
    const std::string damaged = " (" + L(game::keys::kSaveDamaged) + ")";
    EXPECT_EQ(Options(), (std::vector<std::string>{"Dtd" + damaged, "Laughs" + damaged, "Not xml" + damaged,
                                                   "Unknown model"}));
    EXPECT_EQ(Logged(eng::LogLevel::Error, "Ошибка при чтении сохранения "), 3);

    const int before = switcher_->count();
    for (const char* name : {"Dtd", "Laughs", "Not xml"}) {
        Select(name);
        manager_->Load();
        run_->RunFrames(1);
        EXPECT_EQ(switcher_->count(), before) << name << ": the map stays as it was";
        EXPECT_EQ(manager_->message->text, L(game::keys::kSaveDamaged) + ": " + name);
    }
    // Deleting a damaged save works as for any other.
    Select("Not xml");
    manager_->DeleteSave();
    manager_->ConfirmDeleteSave();
    EXPECT_FALSE(fs::exists(Folder() / "Not xml.xml"));

    const int repainted = game::StatisticSystem::GetInt("Repainted");
    Select("Unknown model");
    manager_->Load();
    run_->RunFrames(1);
    // The unknown model and the pose that is no pose are skipped; the PAZ stands without a route
    // and in its own look.
    ASSERT_EQ(switcher_->count(), 1);
    game::Trolleybus* paz = switcher_->trolls[0].get();
    EXPECT_EQ(paz->thisTrollRoot->name(), "PAZ");
    EXPECT_LT((paz->transform().position() - eng::Vector3{3, 1.5f, -7}).magnitude(), 0.05f);
    EXPECT_FALSE(paz->path);
    EXPECT_EQ(paz->nextWaypoint, -1);
    EXPECT_EQ(paz->trollRepaints.repaintName, "");
    EXPECT_EQ(paz->trollRepaints.shownLivery(), nullptr);
    EXPECT_EQ(game::StatisticSystem::GetInt("Repainted"), repainted);
    EXPECT_TRUE(paz->activeControl);
    EXPECT_GE(Logged(eng::LogLevel::Warning, "NoSuchModel"), 1);

    // A save that vanished between listing and loading: said so, the map untouched.
    fs::remove(Folder() / "Unknown model.xml");
    Select("Unknown model");
    manager_->Load();
    run_->RunFrames(1);
    EXPECT_EQ(switcher_->count(), 1);
    EXPECT_EQ(Logged(eng::LogLevel::Error, "Файл сохранения не найден! Путь к файлу: "), 1);
    EXPECT_FALSE(game::LoadSaveAtStart(world(), "Laughs"));
    EXPECT_FALSE(game::LoadSaveAtStart(world(), "Never saved"));
}

// The tow truck backs up to the broken-down bus of the depot and couples to it, as a player does.
void CoupleTheTow(eng::HeadlessRun& run, game::Switcher& switcher, game::KTG& truck) {
    eng::World& w = run.world();
    auto press = [&](eng::Key k) {
        w.input().QueueKey(k, true);
        run.RunFrames(1);
        w.input().QueueKey(k, false);
        run.RunFrames(1);
    };
    for (int hops = 0; !truck.troll->activeControl && hops < switcher.count(); ++hops) press(eng::Key::Tab);
    ASSERT_TRUE(truck.troll->activeControl);
    press(eng::Key::T);
    run.Run(3);
    for (int f = 0; f < 60 * 40 && !truck.towedTroll; ++f) {
        const bool slow = truck.troll->carRigidbody->velocity().magnitude() < 0.8f;
        w.input().SetAxis("Vertical", slow ? -0.3f : 0.0f);
        run.RunFrames(1);
    }
    w.input().SetAxis("Vertical", 0);
    ASSERT_TRUE(truck.towedTroll) << "the broken-down bus comes into reach";
    w.input().QueueKey(eng::Key::Space, true);
    run.Run(2);
    w.input().QueueKey(eng::Key::Space, false);
    press(eng::Key::Y);
    run.Run(1);
    ASSERT_TRUE(truck.isTowing);
}

TEST_F(NskSaves, ATowAndATrainAreSavedAndLoadedCoupled) {
    Open();
    game::KTG* truck = world().FindObjectOfType<game::KTG>();
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(truck->troll, nullptr);
    const float ownLimit = truck->troll->trollMove.maxSpeed;
    CoupleTheTow(*run_, *switcher_, *truck);
    ASSERT_NE(world().FindObjectOfType<game::CME>(), nullptr) << "NSK runs a two-car train";
    const std::vector<Placed> saved = Vehicles();
    ASSERT_TRUE(manager_->SaveAs("Tow and train"));
    const std::string text = liveries_test::ReadAll(Folder() / "Tow and train.xml");
    EXPECT_NE(text.find("<kind>Tow</kind>"), std::string::npos);
    EXPECT_NE(text.find("<kind>Train</kind>"), std::string::npos);

    // The next start: the save given on the command line.
    Open(0);
    ASSERT_TRUE(game::LoadSaveAtStart(world(), "Tow and train"));
    ASSERT_EQ(Vehicles().size(), saved.size());
    game::KTG* newTruck = nullptr;
    for (game::KTG* k : world().FindObjectsOfType<game::KTG>())
        if (!k->gameObject().isDestroyed()) newTruck = k;
    ASSERT_NE(newTruck, nullptr);
    EXPECT_TRUE(newTruck->isTowing);
    game::Towed* towed = newTruck->towedTroll.get();
    ASSERT_NE(towed, nullptr) << "the tow truck tows again";
    EXPECT_TRUE(towed->active);
    EXPECT_EQ(towed->tyagach.get(), newTruck->troll);
    EXPECT_EQ(newTruck->troll->trollMove.maxSpeed, newTruck->towingSpeed);
    game::CME* car = nullptr;
    for (game::CME* c : world().FindObjectsOfType<game::CME>())
        if (!c->gameObject().isDestroyed()) car = c;
    ASSERT_NE(car, nullptr) << "the train is coupled again";
    game::Trolleybus* lead = car->trolleybus.get();
    ASSERT_NE(lead, nullptr);
    EXPECT_FALSE(lead->gameObject().isDestroyed());
    ASSERT_NE(lead->path.get(), nullptr) << "the leading car keeps its route";
    EXPECT_TRUE(car->GetComponent<game::Trolleybus>()->DrivenByLeader());

    // They run coupled: the bus follows on its tow bar, the train along its route, the joints hold.
    run_->RunFrames(2);
    for (auto& r : switcher_->trolls) EXPECT_FALSE(r->activeControl && r.get() == towed->trolleybus.get());
    const eng::Vector3 leadFrom = lead->transform().position();
    float worstTow = 0, worstTrain = 0;
    const float rest = eng::Vector3::Distance(lead->transform().position(), car->transform().position());
    for (int f = 0; f < 60 * 12; ++f) {
        run_->RunFrames(1);
        worstTow = std::max(worstTow, newTruck->Separation());
        worstTrain = std::max(worstTrain, std::fabs(eng::Vector3::Distance(lead->transform().position(),
                                                                           car->transform().position()) -
                                                    rest));
    }
    EXPECT_LT(worstTow, 0.05f);
    EXPECT_LT(worstTrain, 0.05f);
    EXPECT_GT(eng::Vector3::Distance(leadFrom, lead->transform().position()), 20) << "the train runs";
    for (auto& pole : car->GetComponent<game::Trolleybus>()->shtangi) EXPECT_TRUE(game::IsStowed(*pole));

    // The player takes the truck again (loaded vehicles start with the AI driver), raises its poles
    // and pulls the bus on.
    auto press = [&](eng::Key k) {
        world().input().QueueKey(k, true);
        run_->RunFrames(1);
        world().input().QueueKey(k, false);
        run_->RunFrames(1);
    };
    for (int hops = 0; !newTruck->troll->activeControl && hops < switcher_->count(); ++hops)
        press(eng::Key::Tab);
    ASSERT_TRUE(newTruck->troll->activeControl);
    if (newTruck->troll->AI) press(eng::Key::M);
    run_->Run(3);  // the poles (the AI driver may have raised them already) reach the wires
    if (!newTruck->troll->ShtangiIsConnected()) press(eng::Key::T);
    run_->Run(3);
    ASSERT_TRUE(newTruck->troll->ShtangiIsConnected())
        << "the truck stands under the wires it was saved under";
    const eng::Vector3 busFrom = towed->transform().position();
    world().input().SetAxis("Vertical", 1);
    for (int f = 0; f < 60 * 8; ++f) {
        run_->RunFrames(1);
        worstTow = std::max(worstTow, newTruck->Separation());
    }
    world().input().SetAxis("Vertical", 0);
    EXPECT_GT(eng::Vector3::Distance(busFrom, towed->transform().position()), 8) << "towed on after the load";
    EXPECT_LT(worstTow, 0.05f);

    // Let go after the load, the truck has its own limit back, not the towing one.
    press(eng::Key::Y);
    EXPECT_FALSE(newTruck->isTowing);
    EXPECT_FALSE(towed->active);
    EXPECT_EQ(newTruck->troll->trollMove.maxSpeed, ownLimit);
}

TEST_F(NskSaves, AVehicleWhoseLeaderIsMissingLoadsAloneAndTheModelsAreTheSpawners) {
    // A bus on the tow bar of a vehicle the save does not hold, a second car whose leading car is of
    // a model the map has no longer, and a bus that claims to be towed by a vehicle that is no tow
    // truck.
    auto record = [](const std::string& model, float x, const std::string& coupling) {
        return "<ObjectData><name>" + model + "</name><position><x>" + std::to_string(x) +
               "</x><y>1</y><z>40</z></position><rotation><x>0</x><y>0</y><z>0</z><w>1</w></rotation>"
               "<currentWaypoint>-1</currentWaypoint><repaint/>" +
               coupling + "</ObjectData>";
    };
    const std::string points =
        "<anchor><x>0</x><y>-0.45</y><z>6</z></anchor><connectedAnchor><x>0</x><y>-0.45</y><z>-1.9</z>"
        "</connectedAnchor><steerPoint><x>0</x><y>-0.45</y><z>6</z></steerPoint>";
    Write("Partners gone.xml",
          "<SaveData><FileVersion>2</FileVersion><objects>" +
              record("ZiU-5", 0, "<coupledTo><kind>Tow</kind><leader>7</leader></coupledTo>") +
              record("PAZ", 20, "") +
              record("ZiU", 40, "<coupledTo><kind>Train</kind><leader>1</leader>" + points + "</coupledTo>") +
              record("ZiU-5", 60, "<coupledTo><kind>Tow</kind><leader>2</leader></coupledTo>") +
              "</objects></SaveData>");
    Open();
    // The spawner's list is the map's list of models: a model it gives up is one a save cannot place.
    auto* spawner = world().FindObjectOfType<game::SpawnerRemover>(true);
    ASSERT_NE(spawner, nullptr);
    std::erase_if(spawner->trolleybusProperties,
                  [](const game::TrolleybusProperties& p) { return p.trollTemplate.name() == "PAZ"; });
    ASSERT_TRUE(manager_->LoadByName("Partners gone"));
    run_->RunFrames(2);
    ASSERT_EQ(switcher_->count(), 3) << "the PAZ is skipped, the others load";
    EXPECT_GE(Logged(eng::LogLevel::Warning, "такой модели на карте нет"), 1);
    for (auto& r : switcher_->trolls) {
        EXPECT_FALSE(r->DrivenByLeader()) << r->gameObject().name();
        if (auto* t = r->GetComponent<game::Towed>()) {
            EXPECT_FALSE(t->active);
        }
    }
    EXPECT_EQ(world().FindObjectOfType<game::CME>(), nullptr);
    EXPECT_EQ(Logged(eng::LogLevel::Warning, "без сцепки"), 3);
    EXPECT_EQ(Logged(eng::LogLevel::Warning, "тягача нет в сохранении"), 1);
    EXPECT_EQ(Logged(eng::LogLevel::Warning, "головного вагона нет в сохранении"), 1);
    EXPECT_EQ(Logged(eng::LogLevel::Warning, "ведущее ТС не тягач"), 1);
    // Each stands on its own where it was saved: no joint pulls one to another 20 m away.
    run_->Run(2);
    const float savedX[] = {0, 40, 60};
    ASSERT_EQ(switcher_->count(), 3);
    for (int i = 0; i < 3; ++i) {
        const eng::Vector3 p = switcher_->trolls[static_cast<std::size_t>(i)]->transform().position();
        EXPECT_LT((eng::Vector3{savedX[i], p.y, 40} - p).magnitude(), 1.0f) << i;
    }
}

}  // namespace

namespace {

struct Ran {
    int exitCode = -1;
    std::string err;  // standard error
};

// The game as a player starts it, on the data folder given.
Ran RunGame(const std::string& args, const fs::path& data) {
    const std::string game = std::string(TROLLEYSIM_BINARY_DIR) + "/app/trolleysim";
    const fs::path err = data / "stderr.txt";
    const std::string command = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " + game +
                                " --quiet --data-dir '" + data.string() + "' " + args + " 2>'" +
                                err.string() + "' >/dev/null";
    Ran r;
    const int status = std::system(command.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = liveries_test::ReadAll(err);
    return r;
}

// Two vehicles: a ZiU on a route that does not exist (it stands without one) and a PAZ.
const char* const kTwoVehicles =
    "<SaveData><FileVersion>2</FileVersion><objects>"
    "<ObjectData><name>ZiU</name><position><x>10</x><y>1</y><z>20</z></position>"
    "<rotation><x>0</x><y>0</y><z>0</z><w>1</w></rotation><currentWaypoint>-1</currentWaypoint>"
    "<repaint/></ObjectData>"
    "<ObjectData><name>PAZ</name><position><x>30</x><y>1</y><z>20</z></position>"
    "<rotation><x>0</x><y>0.7071068</y><z>0</z><w>0.7071068</w></rotation><currentWaypoint>-1</"
    "currentWaypoint>"
    "<repaint/></ObjectData></objects></SaveData>";

TEST(NskSaveOnTheCommandLine, LoadsTheSaveHeadlessAndInTheWindowOrSaysWhyNot) {
    trolleysim_test::TempDir data;
    fs::create_directories(data.path() / "Saves" / "NSK");
    liveries_test::WriteAll(data.path() / "Saves" / "NSK" / "Two.xml", kTwoVehicles);
    liveries_test::WriteAll(data.path() / "Saves" / "NSK" / "Broken.xml", "<SaveData><objects>");
    const fs::path dump = data.path() / "state.json";

    Ran ok = RunGame("--headless --scene NSK --seconds 0.2 --load Two --dump-state '" + dump.string() + "'",
                     data.path());
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    eng::Json d = eng::Json::parse(liveries_test::ReadAll(dump), nullptr, false);
    ASSERT_TRUE(d.is_object());
    ASSERT_EQ(d["control"]["trolls"].size(), 2u) << d["control"].dump();
    EXPECT_EQ(d["control"]["trolls"][0], "ZiU");
    EXPECT_EQ(d["control"]["trolls"][1], "PAZ");

    Ran missing = RunGame("--headless --scene NSK --seconds 0.2 --load Nothing", data.path());
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("no save \"Nothing\""), std::string::npos) << missing.err;
    Ran broken = RunGame("--headless --scene NSK --seconds 0.2 --load Broken", data.path());
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_NE(broken.err.find("damaged"), std::string::npos) << broken.err;

    // The window: the save loads the same way; one that cannot load leaves the map as it is.
    fs::remove(dump);
    Ran window = RunGame(
        "--scene NSK --frames 4 --size 320x240 --load Two --dump-state '" + dump.string() + "'", data.path());
    ASSERT_EQ(window.exitCode, 0) << window.err;
    d = eng::Json::parse(liveries_test::ReadAll(dump), nullptr, false);
    EXPECT_EQ(d["control"]["trolls"].size(), 2u);
    fs::remove(dump);
    Ran windowBroken =
        RunGame("--scene NSK --frames 4 --size 320x240 --load Broken --dump-state '" + dump.string() + "'",
                data.path());
    ASSERT_EQ(windowBroken.exitCode, 0) << windowBroken.err;
    EXPECT_NE(windowBroken.err.find("the map opens without it"), std::string::npos) << windowBroken.err;
    d = eng::Json::parse(liveries_test::ReadAll(dump), nullptr, false);
    EXPECT_GE(d["control"]["trolls"].size(), 13u);
}

}  // namespace
