#pragma once
// The save window of a map: the player stores where every trolleybus of the map stands (model,
// pose, route and waypoint, livery) under a name and brings it back later. One file per name in
// data folder / "Saves" / `mapName`; the file layout is in SaveData.h.
//
// The window's controls call the public operations: InitializeSaveSystem (when the window opens,
// after every save and deletion, and to cancel the delete question), Save, Load, DeleteSave (asks)
// and ConfirmDeleteSave. Loading removes every vehicle of the map's vehicle list, places the saved
// ones, each driven as it was (by the AI or by hand), and after the end of that frame hands control
// to the vehicle that was under control when saving (with a save that does not say, control goes
// round from the first of them) and refreshes the speedometers, the pause menu's list and its map.
// A bus on a tow bar and the second car of a train are saved with their coupling and loaded
// coupled; one whose leader is not in the save, or cannot take it, loads free with a log line.
//
// Saves come from outside (players copy them around), so: a save is written to a temporary file
// and renamed over the old one, which stays whole if the write is cut short; names outside a safe
// set are refused with the reason shown; a damaged file is listed as damaged (it can still be
// deleted) and never loaded; a record naming no model the map can place, or with a pose that is no
// pose, is skipped with a log line and the rest loads.
//
// The collaborators may be set by the scene; any left unset is found in the map when needed (the
// window is a screen of the pause menu, which every map shares).
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/io/result.h"
#include "game/persistence/SaveData.h"

namespace eng {
class World;
class Button;
class Dropdown;
class InputField;
class Text;
}  // namespace eng

namespace game {

class InMapSpeedometers;
class PauseMap;
class PauseMenu;
class Repaints;
class SpawnerRemover;
class Switcher;
class Trolleybus;

// One file of the map's save folder as the window lists it.
struct SaveEntry {
    std::string name;    // the file name without ".xml"
    std::string damage;  // why it cannot be loaded; empty for a good save
};

class SaveLoadManager : public eng::Component {
public:
    eng::Ref<eng::SceneObject> parentObject;  // holds the map's vehicles and the Switcher
    // The map's spawner: a save places only the models the spawner offers (its list is the one
    // list of the map's models).
    eng::Ref<SpawnerRemover> spawnerRemover;
    eng::Ref<InMapSpeedometers> speedometers;
    eng::Ref<PauseMenu> pauseMenu;
    eng::Ref<PauseMap> map;
    eng::Ref<Repaints> repaints;
    std::vector<ObjectData> loadedObjects;
    std::string filePath;  // the map's save folder (absolute)
    std::string mapName = "Default";
    eng::Ref<eng::InputField> inputField;
    eng::Ref<eng::Dropdown> dropdown;
    eng::Ref<eng::Button> loadButton;
    eng::Ref<eng::SceneObject> warnWindow;
    eng::Ref<eng::Text> warnText;  // the question, naming the save
    eng::Ref<eng::Text> message;   // what the last operation did, or why it did not
    eng::Ref<eng::SceneObject> templateToSpawn, spawnedObject;

    template <class V>
    void Reflect(V& v) {
        v("parentObject", parentObject);
        v("spawnerRemover", spawnerRemover);
        v("speedometers", speedometers);
        v("pauseMenu", pauseMenu);
        v("map", map);
        v("repaints", repaints);
        v("mapName", mapName);
        v("inputField", inputField);
        v("dropdown", dropdown);
        v("loadButton", loadButton);
        v("warnWindow", warnWindow);
        v("warnText", warnText);
        v("message", message);
    }

    void OnEnable() override;

    void InitializeSaveSystem();
    void Save();
    void Load();
    void DeleteSave();
    void ConfirmDeleteSave();

    // Saves under `name` without the window; fails with the reason (a refused name, a failed write).
    eng::io::Status SaveAs(const std::string& name);
    // Loads the save `name` of this map without the window; fails with the reason (no such save, a
    // damaged file) and leaves the map as it was.
    eng::io::Status LoadByName(const std::string& name);

    const std::vector<SaveEntry>& saves() const { return saves_; }
    // The save folder of `map` in the current data folder.
    static std::string SaveFolder(const std::string& map);

private:
    void FindCollaborators();
    Switcher* FindSwitcher() const;
    eng::SceneObject* Parent() const;
    std::vector<ObjectData> FindAndSaveTrolleybuses() const;
    static std::string GetFullPath(const eng::SceneObject& o);
    void SpawnTrolleybus();
    // The vehicle placed for the record, or nullptr when the record was skipped.
    Trolleybus* SpawnOne(const ObjectData& record, std::size_t index);
    // The coupling a vehicle runs in, its leader named by its place among `saved`; none when it
    // runs free or its leader is not saved with it.
    static std::optional<Coupling> CouplingOf(const Trolleybus& v,
                                              const std::vector<const Trolleybus*>& saved);
    // Couples the record's vehicle behind its leader again; a leader that is missing or cannot take
    // it leaves the vehicle free, with a log line.
    void Recouple(Trolleybus& follower, const Coupling& c, const std::vector<Trolleybus*>& spawned,
                  std::size_t index);
    void RestoreLivery(Trolleybus& vehicle, const std::string& repaint);
    void Show(const std::string& text);
    const SaveEntry* Selected() const;
    std::string Localized(std::string_view key) const;

    std::vector<SaveEntry> saves_;
};

void RegisterSaveComponents();

// Loads the save `name` into the map that has just opened in `world` (the game started with
// --load): through the map's save window, so it lands exactly as a load from the window does.
// Fails with the reason when the scene has no save window or the save is missing or damaged.
eng::io::Status LoadSaveAtStart(eng::World& world, const std::string& name);

}  // namespace game
