#include "game/shell/PauseMenu.h"

#include "engine/audio/audio_source.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/key_bindings.h"
#include "engine/render/screen.h"
#include "engine/scene/scene_manager.h"
#include "game/shell/SceneFlow.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void PauseMenu::Awake() {
    eng::Time::SetTimeScale(1);
}

void PauseMenu::Start() {
    CollectSources();
    initialAudioSourceVolumes.assign(allAudioSources.size(), 0.0f);
    StartTask(HideLoading());
    Resume();
}

eng::Task PauseMenu::HideLoading() {
    co_await eng::WaitSeconds{kLoadingSeconds};
    if (loading) loading->SetActive(false);
}

void PauseMenu::Update() {
    if (eng::Input::GetKeyDown(eng::KeyBindings::Get("Pause")) || eng::Input::GetButtonDown("Pause")) Pause();
    if (eng::Input::GetKeyDown(eng::Key::F1) && inGameUI) inGameUI->SetActive(!inGameUI->activeSelf());
}

void PauseMenu::CollectSources() {
    allAudioSources.clear();
    for (eng::AudioSource* s : world().FindObjectsOfType<eng::AudioSource>()) allAudioSources.emplace_back(s);
}

void PauseMenu::Pause() {
    if (pauseMenuUI) pauseMenuUI->SetActive(true);
    if (inGameUI) inGameUI->SetActive(false);
    eng::Time::SetTimeScale(0);
    GameIsPaused = true;
    // The vehicles flush their distance on Escape and "Pause" in their own update, which no longer
    // runs once time has stopped in this frame: give them the same chance now (a second look in a
    // frame in which they already flushed finds nothing to store).
    for (Trolleybus* t : world().FindObjectsOfType<Trolleybus>()) t->trollStatistic.UpdateStatistic();
    CollectSources();
    initialAudioSourceVolumes.clear();
    for (auto& ref : allAudioSources) {
        eng::AudioSource* s = ref.get();
        initialAudioSourceVolumes.push_back(s ? s->volume() : 0.0f);
        if (s && s->isPlaying()) s->Pause();
    }
}

void PauseMenu::Resume() {
    if (pauseMenuUI) pauseMenuUI->SetActive(false);
    if (inGameUI) inGameUI->SetActive(true);
    eng::Time::SetTimeScale(1);
    GameIsPaused = false;
    if (allAudioSources.empty() || initialAudioSourceVolumes.empty()) return;
    const size_t n = std::min(allAudioSources.size(), initialAudioSourceVolumes.size());
    for (size_t i = 0; i < n; ++i)
        if (eng::AudioSource* s = allAudioSources[i].get(); s && initialAudioSourceVolumes[i] > 0)
            s->UnPause();
}

void PauseMenu::ReloadList() {
    // The sources already listed keep what was noted for them at the pause, so that they go on at
    // resume; a new one (a vehicle a load placed while paused) is held like them and goes on too.
    std::vector<eng::Ref<eng::AudioSource>> before = std::move(allAudioSources);
    std::vector<float> volumes = std::move(initialAudioSourceVolumes);
    CollectSources();
    initialAudioSourceVolumes.clear();
    for (auto& ref : allAudioSources) {
        eng::AudioSource* s = ref.get();
        float noted = 0.0f;
        bool known = false;
        for (std::size_t i = 0; i < before.size() && i < volumes.size(); ++i)
            if (before[i].get() == s) noted = volumes[i], known = true;
        if (!known && GameIsPaused && s) {
            noted = s->volume();
            if (s->isPlaying()) s->Pause();
        }
        initialAudioSourceVolumes.push_back(noted);
    }
}

void PauseMenu::RestartScene() {
    StartTask(Restart());
}

eng::Task PauseMenu::Restart() {
    StartFadeOut(world());
    eng::Log::Info("Перезапуск сцены");
    eng::Screen::SetCursorLocked(false);
    eng::Screen::SetCursorVisible(true);
    eng::Time::SetTimeScale(1);
    co_await eng::WaitSeconds{kRestartSeconds};
    eng::SceneManager& scenes = eng::SceneManager::Of(world());
    scenes.LoadScene(scenes.activeSceneName());
}

void PauseMenu::ExitGame() {
    eng::Application::Quit();
}

}  // namespace game
