// The "shell" section of the state dump: which scene runs, whether it is paused, and which screens
// and panels are shown.
#include "engine/core/state_dump.h"
#include "engine/core/world.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/video_player.h"
#include "game/shell/GameSetup.h"
#include "game/shell/MenuScreens.h"
#include "game/shell/PauseMenu.h"
#include "game/shell/SceneFlow.h"
#include "game/shell/StartUp.h"

namespace game {

void AddShellStateSection() {
    // The section captures nothing and searches the world it is given on each dump, so it keeps no
    // pointer into a scene that has since been unloaded.
    eng::StateDump::AddSection("shell", [](eng::World& w) {
        eng::SceneManager& scenes = eng::SceneManager::Of(w);
        eng::Json j;
        j["scene"] = scenes.activeSceneName();
        j["sceneNumber"] = scenes.activeSceneIndex();
        j["timeScale"] = w.time().timeScale;
        // Inactive objects are searched too, so a pause menu on a switched-off object still gives
        // `hasPauseMenu` true. With no menu at all, `paused` reads false.
        PauseMenu* pause = w.FindObjectOfType<PauseMenu>(/*includeInactive=*/true);
        j["paused"] = pause ? pause->GameIsPaused : false;
        j["hasPauseMenu"] = pause != nullptr;
        eng::Json panels = eng::Json::array();
        for (ScreenPanel* p : w.FindObjectsOfType<ScreenPanel>()) panels.push_back(p->gameObject().name());
        j["panels"] = std::move(panels);
        // The key is left out when the scene has no map properties, instead of naming a default
        // season.
        if (MapProperties* m = w.FindObjectOfType<MapProperties>(/*includeInactive=*/true))
            j["season"] = SeasonName(m->season);
        bool intro = false;
        // One playing video among several is enough.
        for (eng::VideoPlayer* v : w.FindObjectsOfType<eng::VideoPlayer>()) intro = intro || v->isPlaying();
        j["introPlaying"] = intro;
        // The report outlives the scene that made it, so an import stays in the dumps of later
        // scenes; before a first attempt the key is missing.
        const ImportReport& r = LastImport();
        if (r.attempted)
            j["import"] = {{"file", r.file},
                           {"ok", r.ok},
                           {"error", r.error},
                           {"installed", r.installed},
                           {"skipped", r.skipped}};
        return j;
    });
}

}  // namespace game
