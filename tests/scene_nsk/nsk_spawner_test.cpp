// The spawner window on NSK: a model is added at the depot's spawn place only while no trolleybus
// stands there, the vehicle under control is removed with control passing to the one before it, and
// the switcher, the views and the speedometer panel stay with a vehicle that exists.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/cameras/InMapSpeedometers.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/ui/PauseMap.h"
#include "tests/scene_nsk/nsk_map_windows.h"

namespace {

using nsktest::NskWindows;
using trolleysim_test::LogLines;

const std::string& Localized(std::string_view key) {
    return game::LocalizationManager::Instance().GetLocalizedValue(key);
}

class NskSpawner : public NskWindows {
protected:
    eng::SceneObject* zone() { return spawner->spawnZone.get(); }
    // A physics step lets the occupancy test see bodies that came or went.
    void Settle() { Frames(3); }
    bool ViewsFollowCurrent() {
        game::Trolleybus* t = switcher->current();
        if (!t) return false;
        bool own = false;
        for (eng::Camera* c : eng::Camera::allCameras()) {
            if (!c->isActiveAndEnabled() || c->gameObject().name() == "FreeCamera") continue;
            if (!c->transform().IsChildOf(t->transform())) return false;
            own = true;
        }
        return own;
    }
};

TEST_F(NskSpawner, TheListHoldsEveryModelOfTheMapWithItsNameFromTheTable) {
    spawner->Refresh();
    std::vector<game::SpawnerItem*> items = spawner->items();
    ASSERT_EQ(items.size(), spawner->trolleybusProperties.size());
    EXPECT_EQ(items.size(), 13u) << "every model the map's vehicles use";
    for (size_t i = 0; i < items.size(); ++i) {
        const game::TrolleybusProperties& p = spawner->trolleybusProperties[i];
        EXPECT_EQ(items[i]->trollName, p.trollName);
        EXPECT_EQ(items[i]->gameObject().name(), p.trollName);
        ASSERT_NE(items[i]->label.get(), nullptr);
        EXPECT_EQ(items[i]->label->text, Localized(p.trollName)) << p.trollName;
        EXPECT_NE(items[i]->label->text, "noloc");
        EXPECT_TRUE(items[i]->button->interactable);
    }
}

// Each model is spawned on a fresh map: the place is free before and occupied after.
class NskSpawnModel : public NskSpawner, public ::testing::WithParamInterface<const char*> {};

TEST_P(NskSpawnModel, SpawnsAtTheFreePlaceAndThePlaceIsThenOccupied) {
    const std::string model = GetParam();
    Tap(eng::Key::R);
    ASSERT_TRUE(spawner->gameObject().activeSelf()) << "R opens the spawner";
    spawner->Refresh();
    EXPECT_TRUE(spawner->allowSpawn);
    EXPECT_EQ(spawner->spawnZoneOccupied->text, Localized(game::keys::kFree));
    EXPECT_TRUE(spawner->spawnButton->interactable);

    const int before = switcher->count();
    const std::string current = CurrentName();
    LogLines log;
    auto items = spawner->items();
    auto it = std::find_if(items.begin(), items.end(), [&](auto* i) { return i->trollName == model; });
    ASSERT_NE(it, items.end());
    (*it)->SelectTroll();
    spawner->spawnButton->Press();
    Settle();

    ASSERT_EQ(switcher->count(), before + 1);
    eng::SceneObject* spawned = spawner->spawnedObject.get();
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->name(), model) << "named exactly as its template: the mileage key goes by it";
    EXPECT_EQ(spawned->transform().parent(), &zone()->transform());
    EXPECT_LT(eng::Vector3::Distance(spawned->transform().position(), zone()->transform().position()), 0.3f);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Создан троллейбус: " + model), 1);
    EXPECT_EQ(CurrentName(), current) << "control stays where it was";
    EXPECT_EQ(Controlled(), 1);

    spawner->Refresh();
    EXPECT_FALSE(spawner->allowSpawn);
    EXPECT_EQ(spawner->spawnZoneOccupied->text, Localized(game::keys::kOccupied));
    EXPECT_EQ(spawner->spawnZoneOccupied->color, (eng::Color{1, 0, 0, 1}));
    EXPECT_FALSE(spawner->spawnButton->interactable);
    spawner->spawnButton->Press();
    Settle();
    EXPECT_EQ(switcher->count(), before + 1) << "nothing more while a trolleybus stands there";
}

INSTANTIATE_TEST_SUITE_P(Models, NskSpawnModel, ::testing::Values("ZiU", "Ikarus", "KTG-1", "Megapolis"));

TEST_F(NskSpawner, SpawnBeforePickingAModelDoesNothing) {
    const int before = switcher->count();
    spawner->Spawn();
    Settle();
    EXPECT_EQ(switcher->count(), before);
    EXPECT_EQ(spawner->spawnedObject.get(), nullptr);
}

// Removing the vehicle at an index: control goes to the one before it; from the first it goes to
// the one before the last (four vehicles A B C D: removing A gives C).
struct RemoveCase {
    const char* name;
    int index;  // -1: the one before the last
};

class NskRemove : public NskSpawner, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(NskRemove, ControlGoesToTheVehicleBeforeAndNothingDangles) {
    const int n = switcher->count();
    const int index = GetParam().index < 0 ? n - 2 : GetParam().index;
    Tap(eng::Key::R);
    ControlIndex(index);
    std::vector<game::Trolleybus*> list;
    for (auto& r : switcher->trolls) list.push_back(r.get());
    eng::SceneObject* removed = RootOf(*list[static_cast<size_t>(index)]);
    const std::string removedName = removed->name();
    spawner->Refresh();
    ASSERT_TRUE(spawner->removeButton->interactable);

    LogLines log;
    spawner->removeButton->Press();
    Frames(2);

    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Удалён троллейбус: " + removedName), 1);
    ASSERT_EQ(switcher->count(), n - 1);
    for (auto& r : switcher->trolls) EXPECT_NE(r.get(), nullptr) << "no dead entry in the list";
    EXPECT_TRUE(std::none_of(switcher->trolls.begin(), switcher->trolls.end(),
                             [&](auto& r) { return r.get() == list[static_cast<size_t>(index)]; }));
    // The one before it; from the first, the list's last but one of the original order.
    game::Trolleybus* want = list[static_cast<size_t>(index == 0 ? n - 2 : index - 1)];
    EXPECT_EQ(switcher->current(), want);
    EXPECT_EQ(Controlled(), 1);
    EXPECT_TRUE(ViewsFollowCurrent());
    auto* panels = world().FindObjectOfType<game::InMapSpeedometers>();
    ASSERT_NE(panels->shownPanel(), nullptr);
    EXPECT_EQ(panels->shownPanel()->name(), "Speedometer " + CurrentName());

    // The rest of the map goes on with the list: the pause map, switching, a second removal.
    auto* map = world().FindObjectOfType<game::PauseMap>(true);
    ASSERT_NE(map, nullptr);
    map->switcher = switcher;
    map->LoadMap();
    EXPECT_EQ(map->blips.size(), static_cast<size_t>(n - 1));
    map->ClearMap();
    Tap(eng::Key::Tab);
    EXPECT_EQ(Controlled(), 1);
    run_->Run(1);
    EXPECT_NE(switcher->current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Indexes, NskRemove,
                         ::testing::Values(RemoveCase{"First", 0}, RemoveCase{"Second", 1},
                                           RemoveCase{"Middle", 7}, RemoveCase{"BeforeTheLast", -1}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(NskSpawner, TheLastOfTheListAndASingleVehicleCannotBeRemovedByTheButton) {
    ControlIndex(switcher->count() - 1);
    spawner->Refresh();
    EXPECT_FALSE(spawner->removeButton->interactable) << "the last one in the list";
    ControlIndex(0);
    while (switcher->count() > 1) {
        spawner->RemoveTroll();
        Frames(1);
    }
    spawner->Refresh();
    EXPECT_FALSE(spawner->removeButton->interactable) << "the only one";
    game::Trolleybus* last = switcher->current();
    ASSERT_NE(last, nullptr);
    spawner->RemoveTroll();
    Frames(2);
    EXPECT_EQ(switcher->count(), 1);
    EXPECT_EQ(switcher->current(), last) << "a map never loses its last vehicle";
    EXPECT_TRUE(last->activeControl);
}

TEST_F(NskSpawner, TheWindowNamesTheVehicleUnderControl) {
    struct Case {
        const char* object;
        const char* shown;
    };
    for (const Case& c : {Case{"KTG-1", "КТГ-1"}, Case{"682GSME", "682Г СМЕ"}, Case{"682B", "682Б"},
                          Case{"682V", "682В"}, Case{"682G", "682Г"}, Case{"ZiU", "ZiU"}}) {
        EXPECT_EQ(game::TrollDisplayName(c.object), c.shown);
    }
    // The depot's tow truck under control.
    for (int i = 0; i < switcher->count(); ++i) {
        if (RootOf(*switcher->trolls[static_cast<size_t>(i)])->name() != "KTG-1") continue;
        ControlIndex(i);
        spawner->Refresh();
        EXPECT_EQ(spawner->trollName->text, Localized(game::keys::kCurrentTrolleybus) + "КТГ-1");
        return;
    }
    ADD_FAILURE() << "no KTG-1 on the map";
}

}  // namespace
