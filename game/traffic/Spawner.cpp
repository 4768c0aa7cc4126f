/*
 * Offers vehicle models in a list, creates the chosen one at the spawn place, removes the one
 * under control and keeps the window's texts and buttons current. A click on a list item only
 * passes its model name to SpawnerRemover, which stores it; Spawn later looks the template up by
 * that name. Both Spawn and RemoveTroll change the Switcher's list first and switch the
 * speedometer last. Refresh runs on every fixed step and works out the spawn and remove buttons'
 * states anew from the trigger box and the switcher.
 */
#include "game/traffic/Spawner.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"
#include "game/cameras/InMapSpeedometers.h"
#include "game/cameras/Switcher.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedFont.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

// Matches the whole name exactly, so "682B" gives "682Б" while any name outside the table comes
// back unchanged.
std::string TrollDisplayName(const std::string& objectName) {
    static const std::pair<const char*, const char*> kShown[] = {
        {"682B", "682Б"}, {"682V", "682В"}, {"682G", "682Г"}, {"682GSME", "682Г СМЕ"}, {"KTG-1", "КТГ-1"}};
    for (auto& [name, shown] : kShown)
        if (objectName == name) return shown;
    return objectName;
}

namespace {

const std::string& Localized(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

// A model's name in the list: its text in the language table when the table has one.
std::string ModelLabel(const std::string& trollName) {
    // The table is asked first, so a model without an entry falls back to its display name.
    LocalizationManager& l = LocalizationManager::Instance();
    if (l.localizedText().count(trollName)) return l.GetLocalizedValue(trollName);
    return TrollDisplayName(trollName);
}

// Naming and removal must act on the whole vehicle, so the root is preferred; without one the
// component's own object stands in.
eng::SceneObject* RootOf(Trolleybus& t) {
    return t.thisTrollRoot ? t.thisTrollRoot.get() : &t.gameObject();
}

}  // namespace

void SpawnerRemover::Awake() {
    FindScene();
    BuildList();
}

void SpawnerRemover::Start() {
    FindScene();
}

// The spawn place carries the switcher; the speedometer panels are the map's one set.
void SpawnerRemover::FindScene() {
    // Each reference is looked up only while it is empty, so calling this again on every refresh
    // costs little and still picks up objects that appear later.
    if (!switcher && spawnZone) switcher = spawnZone->GetComponent<Switcher>();
    if (!speedometers) speedometers = world().FindObjectOfType<InMapSpeedometers>();
}

// Runs once: the flag is set even when the template or the parent is missing, so a later call does
// not try again.
void SpawnerRemover::BuildList() {
    if (trollsListLoaded) return;
    const eng::Template* t = itemTemplate.get();
    eng::SceneObject* parent = content.get();
    if (t && parent) {
        for (const TrolleybusProperties& p : trolleybusProperties) {
            eng::SceneObject* o = eng::Instantiate(*t, &parent->transform());
            if (!o) continue;
            o->SetName(p.trollName);
            SpawnerItem* item = o->GetComponentInChildren<SpawnerItem>(true);
            // A button without a SpawnerItem stays in the scene under the model's name but gets no
            // label or back link, and items() does not return it.
            if (!item) continue;
            if (!p.trollIcon.empty() && item->icon) item->icon->sprite = p.trollIcon;
            if (item->button) item->button->interactable = p.enabled;
            if (item->label) item->label->text = ModelLabel(p.trollName);
            item->trollName = p.trollName;
            // This back link carries the click to SelectTroll, and items() uses it to tell its own
            // buttons from others under the same parent.
            item->spawnerRemover = this;
        }
    }
    trollsListLoaded = true;
    selectedTroll.clear();
}

std::vector<SpawnerItem*> SpawnerRemover::items() const {
    std::vector<SpawnerItem*> out;
    if (eng::SceneObject* parent = content.get())
        for (SpawnerItem* i : parent->GetComponentsInChildren<SpawnerItem>(true))
            if (i->spawnerRemover.get() == this) out.push_back(i);
    return out;
}

const TrolleybusProperties* SpawnerRemover::ModelNamed(const std::string& templateName) const {
    // The name alone is not enough: the template must also resolve, so a returned model can be
    // instantiated. The first match wins.
    for (const TrolleybusProperties& p : trolleybusProperties)
        if (p.trollTemplate && p.trollTemplate.name() == templateName && p.trollTemplate.get()) return &p;
    return nullptr;
}

void SpawnerRemover::SelectTroll(std::string _selectedTroll) {
    selectedTroll = std::move(_selectedTroll);
}

void SpawnerRemover::SwitchSpeedometer() {
    if (InMapSpeedometers* s = speedometers.get()) s->SwitchSpeedometer();
}

void SpawnerRemover::Spawn() {
    if (selectedTroll.empty()) return;
    FindScene();
    for (const TrolleybusProperties& p : trolleybusProperties) {
        if (p.trollName != selectedTroll) continue;
        templateToSpawn = p.trollTemplate;
        break;
    }
    const eng::Template* t = templateToSpawn.get();
    eng::SceneObject* zone = spawnZone.get();
    if (!t || !zone) return;
    eng::Transform& place = zone->transform();
    eng::SceneObject* o = eng::Instantiate(*t, &place, place.position(), place.rotation());
    if (!o) return;
    // The vehicle is a child of the spawn place, so a zero local pose puts it exactly there, and
    // the unit scale replaces whatever scale the template gave its root.
    o->transform().SetLocalPosition({0, 0, 0});
    o->transform().SetLocalRotation(eng::Quaternion::identity());
    o->transform().SetLocalScale({1, 1, 1});
    // Vehicles of one model share one name: the mileage key and the speedometer panel go by it.
    o->SetName(templateToSpawn.name());
    spawnedObject = o;
    // The switcher is told once the vehicle is parented and named, and before the speedometer is
    // switched.
    if (Switcher* s = switcher.get()) s->UpdateTrollsList();
    SwitchSpeedometer();
    eng::Log::Info("Создан троллейбус: " + templateToSpawn.name());
}

void SpawnerRemover::RemoveTroll() {
    FindScene();
    Switcher* s = switcher.get();
    // The last remaining vehicle is not removed.
    if (!s || s->count() <= 1) return;
    Trolleybus* t = s->current();
    if (!t) return;
    const int index = s->currentTroll;
    eng::SceneObject* root = RootOf(*t);
    eng::Log::Info("Удалён троллейбус: " + root->name());
    // Its views go off now: the next vehicle's come on in this frame, before the body is gone.
    t->activeControl = false;
    t->UpdateViews();
    world().Destroy(root);
    // The entry is dropped here by the index read earlier, so SwitchBack below no longer finds the
    // removed vehicle in the list.
    s->trolls.erase(s->trolls.begin() + index);
    // With the first vehicle gone there is none before it, so the index moves to the end of the
    // shortened list before SwitchBack: of three vehicles two remain and it becomes 1.
    if (index == 0) s->currentTroll = s->count() - 1;
    s->SwitchBack();
    SwitchSpeedometer();
}

void SpawnerRemover::FixedUpdate() {
    Refresh();
}

void SpawnerRemover::Refresh() {
    FindScene();
    SpawnerTrigger* trigger = spawnerTrigger.get();
    // Without a trigger box the place counts as free.
    allowSpawn = !(trigger && trigger->ZoneIsOccupied());
    if (eng::Text* label = spawnZoneOccupied.get()) {
        label->text = Localized(allowSpawn ? keys::kFree : keys::kOccupied);
        label->color = allowSpawn ? sZColor : eng::Color{1, 0, 0, 1};
    }
    if (eng::Button* b = spawnButton.get()) b->interactable = allowSpawn;

    Switcher* s = switcher.get();
    const int n = s ? s->count() : 0;
    // With three vehicles, indices 0 and 1 can be removed and index 2 cannot. A missing switcher
    // gives n = 0, so the test stops before it reads currentTroll.
    if (eng::Button* b = removeButton.get()) b->interactable = n > 1 && s->currentTroll != n - 1;

    // The models' names in the current language (the table may come after the list was made); the
    // picked model's name stands out.
    for (SpawnerItem* item : items()) {
        if (eng::Text* label = item->label.get()) {
            label->text = ModelLabel(item->trollName);
            label->color = item->trollName == selectedTroll ? sZColor : eng::Color::white();
        }
    }

    // With no vehicle under control the name is empty and the label shows just its localized
    // caption.
    Trolleybus* t = s ? s->current() : nullptr;
    currentTroll = t ? TrollDisplayName(RootOf(*t)->name()) : std::string();
    if (eng::Text* label = trollName.get()) {
        label->text = std::string(Localized(keys::kCurrentTrolleybus)) + currentTroll;
        LocalizedFont::ApplyTo(*label);
    }
}

void SpawnerItem::SelectTroll() {
    if (SpawnerRemover* s = spawnerRemover.get()) s->SelectTroll(trollName);
}

void SpawnerTrigger::Start() {
    coll = GetComponent<eng::BoxCollider>();
}

bool SpawnerTrigger::ZoneIsOccupied() {
    // Fetched here as well because a refresh may ask before Start has run. With no box at all the
    // place is reported free.
    if (!coll) coll = GetComponent<eng::BoxCollider>();
    if (!coll) return false;
    const eng::Transform& t = transform();
    const eng::Vector3 scale = t.lossyScale();
    const eng::Vector3 size = coll->size();
    // The overlap query takes half extents in world units: a box size of 4 under a scale of 2
    // gives 4 * 0.5 * 2 = 4.
    const eng::Vector3 half{size.x * 0.5f * scale.x, size.y * 0.5f * scale.y, size.z * 0.5f * scale.z};
    for (eng::Collider* c :
         eng::Physics::OverlapBox(t.TransformPoint(coll->center()), half, t.rotation(), layerMask))
        if (c && c->gameObject().CompareTag("Trolleybus")) return true;
    return false;
}

// The keys only open the windows; a second press does not close them.
void SpawnerUI::Update() {
    if (eng::Input::GetKeyDown(eng::Key::R)) OpenSpawner();
    if (eng::Input::GetKeyDown(eng::Key::E)) OpenRoutes();
}

void SpawnerUI::OpenSpawner() {
    if (eng::SceneObject* w = spawnerWindow.get()) w->SetActive(true);
}

void SpawnerUI::OpenRoutes() {
    if (eng::SceneObject* w = routesMenu.get()) w->SetActive(true);
}

// The registries receive these strings, not the C++ names, so renaming a class or method in code
// does not change the name it is registered under.
void RegisterSpawnerComponents() {
    using eng::ComponentRegistry;
    ComponentRegistry::Register<SpawnerRemover>("SpawnerRemover");
    ComponentRegistry::Register<SpawnerItem>("SpawnerItem");
    ComponentRegistry::Register<SpawnerTrigger>("SpawnerTrigger");
    ComponentRegistry::Register<SpawnerUI>("SpawnerUI");
    eng::UiMethods::Register<SpawnerRemover>("SpawnerRemover", "Spawn", &SpawnerRemover::Spawn);
    eng::UiMethods::Register<SpawnerRemover>("SpawnerRemover", "RemoveTroll", &SpawnerRemover::RemoveTroll);
    eng::UiMethods::Register<SpawnerItem>("SpawnerItem", "SelectTroll", &SpawnerItem::SelectTroll);
    eng::UiMethods::Register<SpawnerUI>("SpawnerUI", "OpenSpawner", &SpawnerUI::OpenSpawner);
    eng::UiMethods::Register<SpawnerUI>("SpawnerUI", "OpenRoutes", &SpawnerUI::OpenRoutes);
}

}  // namespace game
