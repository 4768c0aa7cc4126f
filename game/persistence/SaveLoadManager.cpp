/*
 * Turns the vehicles under one parent object into records in a file and back again. Saving walks
 * the hierarchy below that parent, writes a record per vehicle, works out the couplings as indices
 * into the same record list, and replaces the file only after the bytes are complete. Loading does
 * all its checks first, then removes the listed vehicles, places one per usable record, closes the
 * couplings, and leaves control and the panels to a task that waits for the end of the frame.
 * Record order is the thread through it all: a leader is known only by its index, so skipped
 * records keep an empty place. The window side shares saves_, whose order is also that of the
 * dropdown, and rebuilding it also cancels a pending delete question.
 */
#include "game/persistence/SaveLoadManager.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/core/file_io.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/task.h"
#include "engine/core/world.h"
#include "engine/io/result.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"
#include "game/cameras/InMapSpeedometers.h"
#include "game/cameras/Switcher.h"
#include "game/liveries/LiveryFolders.h"
#include "game/liveries/Repaints.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/PauseMenu.h"
#include "game/traffic/Path.h"
#include "game/traffic/Spawner.h"
#include "game/ui/PauseMap.h"
#include "game/vehicle/Sections.h"
#include "game/vehicle/Towing.h"
#include "game/vehicle/TrainCoupling.h"
#include "game/vehicle/Trolleybus.h"

namespace fs = std::filesystem;

namespace game {
namespace {

// Holds the dot, because it is compared with path::extension(), which returns the dot too, and is
// appended directly to a save name.
constexpr std::string_view kSaveEnding = ".xml";

// One NaN or infinite component is enough to refuse the position; SpawnOne then skips the record.
bool Finite(eng::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The saved rotation as a unit quaternion, or false for one that is no rotation at all.
bool UnitRotation(eng::Quaternion q, eng::Quaternion& out) {
    // Saved numbers need not have length 1: (0, 0, 0, 2) gives n = 2 and comes out as (0, 0, 0,
    // 1). All zeros give n = 0, which has no direction to scale and would divide by zero, so it is
    // refused, as is a NaN or infinite length. `out` is written only on success.
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!std::isfinite(n) || n < 1e-6f) return false;
    out = {q.x / n, q.y / n, q.z / n, q.w / n};
    return true;
}

// After the frame of a load, when the removed vehicles are gone: the player takes the vehicle they
// had under control when saving (a save that does not say which: control goes round from the first
// restored vehicle), and the panels that list vehicles are rebuilt.
eng::Task WaitAndClearList(eng::Ref<Switcher> switcher, eng::Ref<Trolleybus> controlled,
                           eng::Ref<InMapSpeedometers> speedometers, eng::Ref<PauseMenu> pauseMenu,
                           eng::Ref<PauseMap> map) {
    // The parameters are taken by value, so the coroutine keeps its own refs while it is
    // suspended. Each one is resolved with get() only after the wait, since its object may have
    // gone by then.
    co_await eng::EndOfFrame{};
    if (Switcher* s = switcher.get()) {
        // The old index belonged to the vehicles just removed, so it is reset before the list is
        // rebuilt from the new ones.
        s->currentTroll = 0;
        s->UpdateTrollsList();
        // Stays -1 when no vehicle was marked as controlled or the marked one is not in the
        // rebuilt list. In both cases, and when Select refuses the index, Switch() picks a vehicle
        // instead.
        int index = -1;
        for (int i = 0; controlled && i < s->count(); ++i)
            if (s->trolls[static_cast<std::size_t>(i)].get() == controlled.get()) index = i;
        if (index < 0 || !s->Select(index)) s->Switch();
        if (InMapSpeedometers* sp = speedometers.get()) sp->SwitchSpeedometer();
    }
    if (PauseMenu* p = pauseMenu.get()) p->ReloadList();
    if (PauseMap* m = map.get()) {
        m->ClearMap();
        // A hidden map draws its markers when it is shown.
        if (m->isActiveAndEnabled()) m->LoadMap();
    }
}

}  // namespace

std::string SaveLoadManager::SaveFolder(const std::string& map) {
    // The error code overload keeps this from throwing; if the absolute path cannot be worked out,
    // the path is returned as it was built. The folder need not exist yet: SaveAs creates it.
    std::error_code ec;
    fs::path folder = eng::Paths::DataDir() / "Saves" / map;
    fs::path absolute = fs::absolute(folder, ec);
    return (ec ? folder : absolute).string();
}

std::string SaveLoadManager::Localized(std::string_view key) const {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

// Without a message label this does nothing, so SaveAs and LoadByName can run with no window text
// set up.
void SaveLoadManager::Show(const std::string& text) {
    if (eng::Text* t = message.get()) t->text = text;
}

void SaveLoadManager::OnEnable() {
    InitializeSaveSystem();
}

// Only empty refs are filled, so what the scene has set wins. SaveAs and LoadByName call this
// before anything else, because the walk over the vehicles and the placing both depend on the
// parent object.
void SaveLoadManager::FindCollaborators() {
    eng::World& w = world();
    if (!parentObject)
        if (Switcher* s = w.FindObjectOfType<Switcher>(true)) parentObject = &s->gameObject();
    if (!speedometers) speedometers = w.FindObjectOfType<InMapSpeedometers>(true);
    if (!pauseMenu) pauseMenu = w.FindObjectOfType<PauseMenu>(true);
    if (!map) map = w.FindObjectOfType<PauseMap>(true);
    if (!repaints) repaints = w.FindObjectOfType<Repaints>(true);
    if (!spawnerRemover) spawnerRemover = w.FindObjectOfType<SpawnerRemover>(true);
}

eng::SceneObject* SaveLoadManager::Parent() const {
    return parentObject.get();
}

// Looks on the parent object itself and not elsewhere in the map, so a parent without a Switcher
// gives nullptr even if one exists in another place. LoadByName refuses to load in that case.
Switcher* SaveLoadManager::FindSwitcher() const {
    eng::SceneObject* p = Parent();
    return p ? p->GetComponent<Switcher>() : nullptr;
}

// Rebuilds saves_ from the disk and the dropdown from saves_. Clearing saves_ invalidates every
// pointer that Selected() returned earlier, so take what is needed from an entry before calling
// this.
void SaveLoadManager::InitializeSaveSystem() {
    filePath = SaveFolder(mapName);
    saves_.clear();
    std::error_code ec;
    std::vector<fs::path> files;
    // A map that has never been saved has no folder; that gives an empty list and no error.
    if (fs::is_directory(filePath, ec)) {
        for (fs::directory_iterator it(filePath, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() == kSaveEnding && it->is_regular_file(ec)) files.push_back(p);
        }
    }
    // The folder's own order differs between file systems; the list is the same everywhere.
    std::sort(files.begin(), files.end());
    // Each file is read and parsed in full just to list it, which is how damage is known before
    // the player tries to load.
    for (const fs::path& p : files) {
        SaveEntry entry{p.stem().string(), {}};
        eng::io::Result<std::string> bytes = eng::io::ReadFileBytes(p, kMaxSaveBytes);
        eng::io::Result<SaveData> save =
            bytes ? ReadSaveFile(bytes.value()) : eng::io::Result<SaveData>::Fail(bytes.error());
        if (!save) {
            eng::Log::Error("Ошибка при чтении сохранения " + p.string() + ": " + save.error());
            // A non-empty `damage` is the mark of a bad save, and the label below tests just that.
            // The entry is still listed, so the file can be chosen for deletion.
            entry.damage = save.error();
        } else if (save.value().FileVersion != saveVersion) {
            continue;  // another version of the game's files: not ours to show
        }
        saves_.push_back(std::move(entry));
    }

    if (eng::Dropdown* d = dropdown.get()) {
        d->ClearOptions();
        std::vector<std::string> options;
        // One option per entry in the same order, since Selected() uses the dropdown's value as an
        // index into saves_. The damage note goes into the label only; the entry's name stays bare
        // because file paths are built from it.
        for (const SaveEntry& e : saves_)
            options.push_back(e.damage.empty() ? e.name
                                               : e.name + " (" + Localized(keys::kSaveDamaged) + ")");
        d->AddOptions(options);
        if (!options.empty()) d->SetValueWithoutNotify(0);
        d->RefreshShownValue();
        d->interactable = true;
    }
    // Together with the dropdown and the load button being enabled, this undoes what DeleteSave
    // did, which is why calling this method cancels the question.
    if (eng::SceneObject* w = warnWindow.get()) w->SetActive(false);
    if (eng::Button* b = loadButton.get()) b->interactable = true;
}

// Without a dropdown the first save counts as selected. The result points into saves_ and holds
// only until the list is rebuilt.
const SaveEntry* SaveLoadManager::Selected() const {
    if (saves_.empty()) return nullptr;
    int i = dropdown ? dropdown->value() : 0;
    if (i < 0 || i >= static_cast<int>(saves_.size())) return nullptr;
    return &saves_[static_cast<std::size_t>(i)];
}

// Climbs from the object to the top and puts each parent's name in front: an object "7" below
// "Routes" gives "Routes/7". SpawnOne hands this text to FindByPath to find the route again.
std::string SaveLoadManager::GetFullPath(const eng::SceneObject& o) {
    std::string path = o.name();
    for (const eng::Transform* t = o.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

// Works in two passes. The first fills `out` and `saved` side by side, so index i means the same
// vehicle in both; the second adds the couplings.
std::vector<ObjectData> SaveLoadManager::FindAndSaveTrolleybuses() const {
    std::vector<ObjectData> out;
    std::vector<const Trolleybus*> saved;  // the vehicle of each record
    eng::SceneObject* p = Parent();
    if (!p) return out;
    const Switcher* switcher = FindSwitcher();
    const Trolleybus* controlledNow = switcher ? switcher->current() : nullptr;
    // Depth first, children in order: a vehicle below another, or deep below the parent, counts too.
    std::vector<eng::Transform*> stack;
    auto pushChildren = [&](eng::Transform& t) {
        // Pushed last to first because the stack gives back the newest entry first: children A, B,
        // C go on as C, B, A and are visited as A, B, C.
        const auto& c = t.children();
        for (auto it = c.rbegin(); it != c.rend(); ++it) stack.push_back(*it);
    };
    pushChildren(p->transform());
    while (!stack.empty()) {
        eng::Transform* t = stack.back();
        stack.pop_back();
        eng::SceneObject& o = t->gameObject();
        // An object already marked as destroyed gets no record, but its children are still walked
        // and each is tested for itself.
        if (!o.isDestroyed()) {
            if (Trolleybus* v = o.GetComponent<Trolleybus>()) {
                ObjectData d;
                // The root's name is what SpawnerRemover::ModelNamed is asked for on load.
                // SpawnOne gives each copy its template's name, so a loaded vehicle can be saved
                // and found again.
                eng::SceneObject* root = v->thisTrollRoot ? v->thisTrollRoot.get() : &o;
                d.name = root->name();
                d.position = t->position();
                d.rotation = t->rotation();
                if (Path* route = v->path.get()) {
                    d.pathToPathObject = GetFullPath(route->gameObject());
                    d.currentWaypoint = v->nextWaypoint;
                } else {
                    // Marks a vehicle without a route; SpawnOne sets the same -1 when a record
                    // names none.
                    d.currentWaypoint = -1;
                }
                d.repaint = v->trollRepaints.repaintName;
                d.AI = v->AI;
                d.underControl = controlledNow && v == controlledNow;
                out.push_back(std::move(d));
                saved.push_back(v);
            }
        }
        pushChildren(*t);
    }
    // Waits until the walk is over because a leader may come later in the hierarchy than its
    // follower. With the follower at 0 and its leader at 2, the leader would not be in `saved` yet
    // when record 0 is made.
    for (std::size_t i = 0; i < out.size(); ++i) out[i].coupledTo = CouplingOf(*saved[i], saved);
    return out;
}

std::optional<Coupling> SaveLoadManager::CouplingOf(const Trolleybus& v,
                                                    const std::vector<const Trolleybus*>& saved) {
    // Gives the leader's index in the record list, or -1 for a null leader or one outside the
    // saved vehicles, so no record refers to a vehicle that the file lacks.
    auto indexOf = [&](const Trolleybus* leader) -> std::int32_t {
        for (std::size_t i = 0; i < saved.size(); ++i)
            if (leader && saved[i] == leader) return static_cast<std::int32_t>(i);
        return -1;
    };
    // An active tow is tried first. If its leader is not among the saved vehicles, the train check
    // below still gets its turn. The three points stay zero for a tow, as the models supply them.
    if (const Towed* towed = v.GetComponent<Towed>(); towed && towed->active) {
        const std::int32_t truck = indexOf(towed->tyagach.get());
        if (truck >= 0) return Coupling{Coupling::Kind::Tow, truck, {}, {}, {}};
    }
    if (const CME* car = v.GetComponent<CME>()) {
        const std::int32_t lead = indexOf(car->trolleybus.get());
        TrainLink link;
        if (lead >= 0 && TrainLinkOf(*car, link))
            return Coupling{Coupling::Kind::Train, lead, link.anchor, link.connectedAnchor, link.steerPoint};
    }
    return std::nullopt;
}

// The steps go from harmless to final: the name check, the folder, the record list, the bytes, and
// only then the target file. A failure in building the bytes thus leaves an existing save
// untouched.
eng::io::Status SaveLoadManager::SaveAs(const std::string& name) {
    using eng::io::Status;
    FindCollaborators();
    if (SaveNameFault fault = CheckSaveName(name); fault != SaveNameFault::None) {
        Show(Localized(SaveNameFaultKey(fault)));
        return Status::Fail("the name \"" + name +
                            "\" cannot be used: " + Localized(SaveNameFaultKey(fault)));
    }
    filePath = SaveFolder(mapName);
    std::error_code ec;
    fs::create_directories(filePath, ec);
    const fs::path target = fs::path(filePath) / (name + std::string(kSaveEnding));
    auto fail = [&](const std::string& why) {
        eng::Log::Error("Сохранение '" + name + "' не записано (" + target.string() + "): " + why);
        Show(Localized(keys::kSaveNotWritten) + " " + why);
        return Status::Fail(why);
    };
    if (ec) return fail(ec.message());
    // An empty folder in the way goes; anything else in the way stays and the save is refused.
    if (fs::is_directory(target, ec)) {
        // fs::remove does not delete a folder that has contents, so nothing inside one can be lost
        // here.
        if (!fs::remove(target, ec) || ec) return fail("a folder of that name is in the way");
    }
    SaveData save;
    save.FileVersion = saveVersion;
    save.objects = FindAndSaveTrolleybuses();
    eng::io::Result<std::string> bytes = WriteSaveFile(save);
    if (!bytes) return fail(bytes.error());
    // The old save is replaced only once the new one is whole on the disk; what an earlier write
    // cut short by a crash left beside it goes first.
    eng::io::RemoveStaleTemporaryFiles(target);
    eng::io::Status written = eng::io::WriteFileAtomically(target, bytes.value());
    if (!written) return fail(written.error());
    eng::Log::Info("Сохранение '" + name + "' записано: " + std::to_string(save.objects.size()) + " ТС");
    // Makes the new save appear in the list. The selection goes back to the first entry, not to
    // the save just written.
    InitializeSaveSystem();
    Show(Localized(keys::kSaveWritten) + " " + name);
    return Status::Ok();
}

void SaveLoadManager::Save() {
    // Without an input field the name is empty and goes through the same name check as typed text.
    // The status can be dropped because SaveAs has already shown the outcome.
    const std::string name = inputField ? inputField->text() : std::string();
    (void)SaveAs(name);
}

void SaveLoadManager::Load() {
    if (saves_.empty()) return;
    // The name is passed by reference into saves_, which holds because LoadByName does not rebuild
    // the list.
    if (const SaveEntry* e = Selected()) (void)LoadByName(e->name);
}

eng::io::Status SaveLoadManager::LoadByName(const std::string& name) {
    using eng::io::Status;
    FindCollaborators();
    filePath = SaveFolder(mapName);
    // Checked before the path is built, so a name with a path separator never becomes part of a
    // file path.
    if (CheckSaveName(name) != SaveNameFault::None) {
        Show(Localized(keys::kSaveMissing) + " " + name);
        return Status::Fail("\"" + name + "\" is not a save name");
    }
    const fs::path file = fs::path(filePath) / (name + std::string(kSaveEnding));
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        eng::Log::Error("Файл сохранения не найден! Путь к файлу: " + file.string());
        Show(Localized(keys::kSaveMissing) + " " + name);
        return Status::Fail("no save \"" + name + "\" of the map " + mapName + " (" + file.string() + ")");
    }
    eng::io::Result<std::string> bytes = eng::io::ReadFileBytes(file, kMaxSaveBytes);
    // A read error and a parse error end up in the same result, so both are reported as a damaged
    // save.
    eng::io::Result<SaveData> save =
        bytes ? ReadSaveFile(bytes.value()) : eng::io::Result<SaveData>::Fail(bytes.error());
    if (!save) {
        eng::Log::Error("Ошибка при чтении сохранения " + file.string() + ": " + save.error());
        Show(Localized(keys::kSaveDamaged) + ": " + name);
        return Status::Fail("the save " + file.string() + " is damaged: " + save.error());
    }
    // SpawnTrolleybus and SpawnOne use the switcher and the parent without testing them, so this
    // check must stay ahead of them. It is also the last one before vehicles are removed.
    if (!FindSwitcher()) {
        eng::Log::Error("Сохранение '" + name + "' не загружено: на карте нет списка ТС");
        return Status::Fail("this scene has no vehicle list to load a save into");
    }
    // Moves the records out, so `save` must not be read after this. They are kept in a member
    // because Recouple looks up record names there for its log lines.
    loadedObjects = std::move(save).value().objects;
    SpawnTrolleybus();
    eng::Log::Info("Сохранение '" + name + "' загружено");
    Show(Localized(keys::kSaveLoaded) + " " + name);
    return Status::Ok();
}

void SaveLoadManager::SpawnTrolleybus() {
    Switcher* switcher = FindSwitcher();
    eng::World& w = world();
    // Every vehicle of the list goes at the end of this frame; the list keeps none of them.
    std::vector<eng::Ref<Trolleybus>> remembered = switcher->trolls;
    // Runs from the back over a copy, so erasing entry i does not shift those still to come: three
    // vehicles go as 2, 1, 0. The size test covers a list that has become shorter than the copy.
    for (int i = static_cast<int>(remembered.size()) - 1; i >= 0; --i) {
        auto& list = switcher->trolls;
        if (i < static_cast<int>(list.size())) list.erase(list.begin() + i);
        if (Trolleybus* t = remembered[static_cast<std::size_t>(i)].get()) {
            // The root is destroyed, not just the object carrying the Trolleybus, so the whole
            // model goes.
            eng::SceneObject* root = t->thisTrollRoot ? t->thisTrollRoot.get() : &t->gameObject();
            w.Destroy(root);
        }
    }
    std::size_t placed = 0;
    std::vector<Trolleybus*> spawned;  // the vehicle of each record, none for a skipped one
    eng::Ref<Trolleybus> controlled;   // the vehicle the save had under control
    for (std::size_t i = 0; i < loadedObjects.size(); ++i) {
        // A skipped record adds nullptr to keep the indices in step. If record 1 of three is
        // skipped, `spawned` is {A, none, C} and a leader of 2 still means C.
        spawned.push_back(SpawnOne(loadedObjects[i], i));
        if (spawned.back()) ++placed;
        // The first placed vehicle with the mark wins if a file marks several. If the marked
        // record was skipped, `controlled` stays empty and WaitAndClearList falls back to
        // Switch().
        if (spawned.back() && loadedObjects[i].underControl && !controlled) controlled = spawned.back();
    }
    if (placed != loadedObjects.size()) {
        eng::Log::Warning("Сохранение: размещено " + std::to_string(placed) + " ТС из " +
                          std::to_string(loadedObjects.size()));
    }
    // Every vehicle stands where it was saved: the couplings close at once.
    for (std::size_t i = 0; i < loadedObjects.size(); ++i)
        if (spawned[i] && loadedObjects[i].coupledTo)
            Recouple(*spawned[i], *loadedObjects[i].coupledTo, spawned, i);
    // The load reports success before this task has finished: the vehicles are placed and coupled,
    // while control and the panels follow at the end of the frame.
    switcher->StartTask(WaitAndClearList(switcher, controlled, speedometers, pauseMenu, map));
}

void SaveLoadManager::Recouple(Trolleybus& follower, const Coupling& c,
                               const std::vector<Trolleybus*>& spawned, std::size_t index) {
    // Log lines count records from 1, while the index in the file counts from 0.
    const std::string which =
        "Сохранение, запись " + std::to_string(index + 1) + " (\"" + loadedObjects[index].name + "\"): ";
    const bool tow = c.kind == Coupling::Kind::Tow;
    // The index comes from the file, so it is held within the list: with three records, 0 to 2 are
    // looked up, and -1 or 3 gives no leader. A record that was skipped gives none either.
    Trolleybus* leader = c.leader >= 0 && static_cast<std::size_t>(c.leader) < spawned.size()
                             ? spawned[static_cast<std::size_t>(c.leader)]
                             : nullptr;
    auto alone = [&](const std::string& why) {
        eng::Log::Warning(which + (tow ? "буксировка" : "сцепка поезда") + " не восстановлена (" + why +
                          "), ТС загружено без сцепки");
    };
    // A record naming itself as its leader is turned down here along with a missing leader.
    if (!leader || leader == &follower) {
        alone(tow ? "тягача нет в сохранении" : "головного вагона нет в сохранении");
        return;
    }
    if (tow) {
        // A tow needs a KTG on the leader and a Towed on the follower. If both are missing, the
        // log names the leader's lack.
        KTG* truck = leader->GetComponent<KTG>();
        Towed* towed = follower.GetComponent<Towed>();
        if (!truck || !towed) {
            alone(!truck ? "ведущее ТС не тягач" : "это ТС нельзя буксировать");
        } else if (eng::Result<> coupled = truck->CoupleAtOnce(*towed); !coupled) {
            alone(coupled.error());
        }
    } else if (eng::Result<> coupled =
                   CoupleAsTrain(*leader, follower, {c.anchor, c.connectedAnchor, c.steerPoint});
               !coupled) {
        alone(coupled.error());
    }
}

Trolleybus* SaveLoadManager::SpawnOne(const ObjectData& record, std::size_t index) {
    spawnedObject = nullptr;
    templateToSpawn = nullptr;
    const std::string which =
        "Сохранение, запись " + std::to_string(index + 1) + " (\"" + record.name + "\"): ";
    const SpawnerRemover* spawner = spawnerRemover.get();
    // No spawner, no model of that name and a model without a template all end in a null template
    // and a skipped record; the log tells only the first apart from the others.
    const TrolleybusProperties* model = spawner ? spawner->ModelNamed(record.name) : nullptr;
    const eng::Template* t = model ? model->trollTemplate.get() : nullptr;
    if (!t) {
        eng::Log::Warning(which + (spawner ? "такой модели на карте нет, запись пропущена"
                                           : "на карте нет спавнера моделей, запись пропущена"));
        return nullptr;
    }
    eng::Quaternion rotation;
    if (!Finite(record.position) || !UnitRotation(record.rotation, rotation)) {
        eng::Log::Warning(which + "положение или поворот не числа, запись пропущена");
        return nullptr;
    }
    // Placed below the same parent that FindAndSaveTrolleybuses walks, so the vehicle is part of
    // the next save. Parent() is not null here because LoadByName has found the switcher on it.
    eng::SceneObject* copy = eng::Instantiate(*t, &Parent()->transform(), record.position, rotation);
    if (!copy) {
        eng::Log::Warning(which + "модель не создана, запись пропущена");
        return nullptr;
    }
    spawnedObject = copy;
    copy->transform().SetLocalScale({1, 1, 1});
    copy->SetName(t->name());
    // The vehicle component is looked for on the copy itself, then below it, then above it.
    Trolleybus* vehicle = copy->GetComponent<Trolleybus>();
    if (!vehicle) vehicle = copy->GetComponentInChildren<Trolleybus>(true);
    if (!vehicle) vehicle = copy->GetComponentInParent<Trolleybus>();
    if (!vehicle) {
        eng::Log::Warning(which + "у модели нет троллейбуса, запись пропущена");
        // The copy already stands in the map at this point, so it has to be removed for the record
        // to count as skipped.
        world().Destroy(copy);
        return nullptr;
    }

    Path* route = nullptr;
    if (record.pathToPathObject) {
        eng::SceneObject* o = world().FindByPath(*record.pathToPathObject);
        route = o ? o->GetComponent<Path>() : nullptr;
        if (!route)
            eng::Log::Warning(which + "маршрута \"" + *record.pathToPathObject + "\" нет, ТС без маршрута");
    }
    vehicle->path = route;
    if (route) {
        // The vehicle goes on from the saved waypoint at once; one the route no longer has starts
        // it at the nearest one instead.
        int n = route->count();
        // On a route of 10 waypoints a saved 9 is kept, while 12 or -1 is replaced by the waypoint
        // nearest to the vehicle's position.
        int wp = record.currentWaypoint;
        if (wp < 0 || wp >= n) wp = route->NearestWaypoint(vehicle->transform().position());
        vehicle->startWP = wp;
        vehicle->nextWaypoint = wp;
    } else {
        vehicle->startWP = -1;
        vehicle->nextWaypoint = -1;
    }
    // Driven as it was when saved; a save that does not say keeps the model's own driver.
    if (record.AI) vehicle->AI = *record.AI;
    // Called once the route, the start waypoint and the driver are in place; anything set later
    // would come after the route has started.
    vehicle->StartRoute();
    vehicle->trollSpeedometer.speedometers = speedometers;
    if (!record.repaint.empty()) RestoreLivery(*vehicle, record.repaint);
    return vehicle;
}

// Looks for the livery by name in the model's own folder and applies the first match. A missing
// file, a failed texture or an exception costs only the livery: the vehicle is already placed and
// the load goes on.
void SaveLoadManager::RestoreLivery(Trolleybus& vehicle, const std::string& repaint) {
    try {
        TrollRepaints& look = vehicle.trollRepaints;
        // The folder set on Repaints is used when there is one, otherwise the default livery root
        // of the data folder.
        fs::path root = repaints && !repaints->filesPath.empty() ? fs::path(repaints->filesPath)
                                                                 : LiveryRoot(eng::Paths::DataDir());
        for (const fs::path& file : ListLiveryFiles(root / look.folderName)) {
            if (LiveryName(file) != repaint) continue;
            std::shared_ptr<eng::Texture2D> texture = TrollRepaints::LoadTexture(file);
            if (!texture) return;  // logged by the loader; the vehicle keeps its own look
            look.ApplyLivery(std::move(texture));
            // Set only after the texture is applied, because this name is what the next save
            // writes into `repaint`.
            look.repaintName = repaint;
            // Each restored livery counts as a repaint: loading a save with three of them raises
            // the statistic by 3.
            StatisticSystem::SetInt("Repainted", StatisticSystem::GetInt("Repainted", 0) + 1);
            return;
        }
        eng::Log::Warning("Сохранение: перекраски \"" + repaint + "\" для " + look.folderName +
                          " нет, ТС в своей окраске");
    } catch (const std::exception& e) {
        eng::Log::Error(e.what());
    }
}

// Only asks; no file is touched. The dropdown is locked because ConfirmDeleteSave reads the
// selection afresh, and it must still be the save named in the question.
void SaveLoadManager::DeleteSave() {
    const SaveEntry* e = Selected();
    if (!e) return;
    if (eng::Text* t = warnText.get()) t->text = Localized(keys::kDeleteSaveQuestion) + " '" + e->name + "'?";
    if (eng::SceneObject* w = warnWindow.get()) w->SetActive(true);
    if (eng::Button* b = loadButton.get()) b->interactable = false;
    if (eng::Dropdown* d = dropdown.get()) d->interactable = false;
}

void SaveLoadManager::ConfirmDeleteSave() {
    const SaveEntry* e = Selected();
    if (e) {
        const std::string name = e->name;
        // The name is not checked again, since it was taken from the folder's own listing.
        const fs::path file = fs::path(SaveFolder(mapName)) / (name + std::string(kSaveEnding));
        std::error_code ec;
        // fs::remove returns false without an error code when the file is already gone, hence the
        // separate text for that case.
        if (fs::remove(file, ec)) {
            eng::Log::Info("Сохранение '" + name + "' удалено");
        } else {
            eng::Log::Error("Сохранение '" + name + "' не удалено: " + (ec ? ec.message() : "нет файла"));
        }
    }
    // Runs whether or not anything was deleted, so the question closes and the controls come back
    // in every case.
    InitializeSaveSystem();
}

// Works even if the window has not been opened yet, because LoadByName finds its collaborators and
// sets the folder itself.
eng::io::Status LoadSaveAtStart(eng::World& world, const std::string& name) {
    SaveLoadManager* manager = world.FindObjectOfType<SaveLoadManager>(true);
    if (!manager)
        return eng::io::Status::Fail("the scene has no save window, so no save can be loaded into it");
    return manager->LoadByName(name);
}

// Only the operations without arguments are registered for the window's controls. They are bound
// by these strings, so renaming a C++ method does not rename what a control has to ask for.
void RegisterSaveComponents() {
    using eng::UiMethods;
    eng::ComponentRegistry::Register<SaveLoadManager>("SaveLoadManager");
    UiMethods::Register<SaveLoadManager>("SaveLoadManager", "InitializeSaveSystem",
                                         &SaveLoadManager::InitializeSaveSystem);
    UiMethods::Register<SaveLoadManager>("SaveLoadManager", "Save", &SaveLoadManager::Save);
    UiMethods::Register<SaveLoadManager>("SaveLoadManager", "Load", &SaveLoadManager::Load);
    UiMethods::Register<SaveLoadManager>("SaveLoadManager", "DeleteSave", &SaveLoadManager::DeleteSave);
    UiMethods::Register<SaveLoadManager>("SaveLoadManager", "ConfirmDeleteSave",
                                         &SaveLoadManager::ConfirmDeleteSave);
}

}  // namespace game
