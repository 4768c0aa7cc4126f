#pragma once
// The pause menu of a map: Escape (or the on-screen "Pause") stops game time, shows the menu and
// pauses the sounds that were playing; Resume plays again exactly the sources that had a volume
// above 0 at the pause. F1 shows and hides the driving interface, paused or not. Restart reloads
// the map after a second of fade; the menu button is a `Scenes` button back to the main menu.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"

namespace eng {
class AudioSource;
}

namespace game {

class PauseMenu : public eng::Component {
public:
    bool GameIsPaused = false;
    eng::Ref<eng::SceneObject> inGameUI;     // the driving interface
    eng::Ref<eng::SceneObject> pauseMenuUI;  // the pause menu
    eng::Ref<eng::SceneObject> loading;      // the loading overlay shown as the map opens
    eng::Ref<eng::SceneObject> pauseMap;     // where the map of vehicles sits in the pause menu
    std::vector<eng::Ref<eng::AudioSource>> allAudioSources;
    std::vector<float> initialAudioSourceVolumes;

    static constexpr float kLoadingSeconds = 3.0f;
    static constexpr float kRestartSeconds = 1.0f;

    void Awake() override;
    void Start() override;
    void Update() override;

    void Pause();
    void Resume();
    // Called after vehicles were made (loading a save) so that their sources are known.
    void ReloadList();
    void RestartScene();
    void ExitGame();

    template <class V>
    void Reflect(V& v) {
        v("inGameUI", inGameUI);
        v("pauseMenuUI", pauseMenuUI);
        v("loading", loading);
        v("pauseMap", pauseMap);
    }

private:
    void CollectSources();
    eng::Task HideLoading();
    eng::Task Restart();
};

}  // namespace game
