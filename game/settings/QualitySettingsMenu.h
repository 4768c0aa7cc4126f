#pragma once
// The graphics section of the settings: render scale and quality preset act at once; anti-aliasing,
// texture resolution, anisotropic filtering, shadow type and shadow resolution act when the player
// presses apply, which also stores them; revert shows the selected preset's values again. The stored
// values are laid over the active preset whenever the section opens, each checked first: an edited
// file's unknown index or name falls back to the renderer's value with a log line.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/selectable.h"

namespace game {

class QualitySettingsMenu : public eng::Component {
public:
    eng::Ref<eng::Dropdown> resolutions, resolutionScale, qualityPreset, antiAliasing, shadowQuality,
        shadowRes, textureRes, anisotropic;
    eng::Ref<eng::Button> applyButton, revertButton;
    eng::Ref<eng::Toggle> fullscreenToggle, vSyncToggle;

    static const std::vector<int>& aliasingValues();  // 0, 2, 4, 8
    static const std::vector<int>& texResValues();    // 0..3
    static const std::vector<int>& afValues();        // 0, 2, 4, 8, 16
    static const std::vector<int>& scaleValues();     // 100, 95, ..., 25 percent

    int aniso = 0;
    int originalWidth = 0, originalHeight = 0;
    // The 3-D view's size at the chosen render scale (the window itself keeps its size).
    int renderWidth = 0, renderHeight = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // The stored render scale and single options laid over the active quality level, each checked
    // first (an unknown one leaves the renderer's value, with a log line). The menu does this each
    // time it opens; the game does it once with its first window, so a choice holds over a restart
    // before the menu is ever opened. Answers the stored anisotropic level (0 when none or unknown).
    static int ApplyStored();

    void UpdateResolution(int index);
    void ApplyPresets();
    void PresetsSettings();
    void ApplySettings();

    template <class V>
    void Reflect(V& v) {
        v("resolutions", resolutions);
        v("resolutionScale", resolutionScale);
        v("qualityPreset", qualityPreset);
        v("antiAliasing", antiAliasing);
        v("shadowQuality", shadowQuality);
        v("shadowRes", shadowRes);
        v("textureRes", textureRes);
        v("anisotropic", anisotropic);
        v("applyButton", applyButton);
        v("revertButton", revertButton);
        v("fullscreenToggle", fullscreenToggle);
        v("vSyncToggle", vSyncToggle);
    }

private:
    void Init();
    void InitializeResolutionScale();
    void ShowDisplayModes();
    void Load();
    void BuildMenu();
    void ShowRendererValues();
    void Save();
    static void AnisoFiltering(int n);
    static int ApplyStoredOptions();  // ApplyStored without the render scale
    template <class W, class E, class F>
    void Listen(W* widget, E W::*event, F fn) {
        const eng::UiListenerId id = (widget->*event).AddListener(std::move(fn));
        eng::Ref<W> ref = widget;
        unlisten_.push_back([ref, event, id] {
            if (W* w = ref.get()) (w->*event).RemoveListener(id);
        });
    }
    std::vector<std::function<void()>> unlisten_;
};

}  // namespace game
