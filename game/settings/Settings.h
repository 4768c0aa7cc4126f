#pragma once
// The settings panel of the main menu and of the pause menu. Shows every player setting as a
// widget, writes each change at once into the settings store, writes a default for every setting
// that has none yet and builds one volume slider per sound channel. The running scene follows the
// store by itself (cameras, steering controls, vegetation, volumes, mirrors).
//
// Sections: volume (generated rows), vegetation, controls (steering type, wheel, tilt and the
// keyboard bindings), camera (drawing distance, field of view, sensitivity, mirror refresh) and
// other (on/off rows).
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace game {

// One on/off row: the settings key it stores 0 or 1 under.
struct OtherSetting {
    std::string settingName;
    eng::Ref<eng::Toggle> toggle;
    bool defaultValue = false;
    int _value = 0;

    template <class V>
    void Reflect(V& v) {
        v("settingName", settingName);
        v("toggle", toggle);
        v("defaultValue", defaultValue);
    }
};

// The engine-volume channel of one vehicle model ("Volume_" + its name).
struct TrollsVolumeProperties {
    std::string trollName;
    float defaultVolume = 0.75f;
    float minValue = 0;
    float maxValue = 1;

    template <class V>
    void Reflect(V& v) {
        v("trollName", trollName);
        v("defaultVolume", defaultVolume);
        v("minValue", minValue);
        v("maxValue", maxValue);
    }
};

// Any other channel: doors, horn, interface, switches, compressor, depot music, surroundings.
struct OtherVolumeProperties {
    std::string volumeName;
    std::string localizedParameter;  // key of the row's label
    float defaultVolume = 1;
    float minValue = 0;
    float maxValue = 1;

    template <class V>
    void Reflect(V& v) {
        v("volumeName", volumeName);
        v("localizedParameter", localizedParameter);
        v("defaultVolume", defaultVolume);
        v("minValue", minValue);
        v("maxValue", maxValue);
    }
};

// One keyboard action of the controls section: pressing its button waits for the next key.
struct KeyBindingRow {
    std::string action;
    eng::Ref<eng::Button> button;
    eng::Ref<eng::Text> keyText;  // shows the bound key, or the prompt while waiting

    template <class V>
    void Reflect(V& v) {
        v("action", action);
        v("button", button);
        v("keyText", keyText);
    }
};

class Settings : public eng::Component {
public:
    std::string volumeSliderTemplate;  // template of one volume row: a slider and a label among its children
    eng::Ref<eng::RectTransform> volumeContent;
    float sliderSpacing = 60;
    float initialOffset = 20;
    std::vector<OtherSetting> otherSettings;
    std::vector<TrollsVolumeProperties> trollsVolumeProperties;
    std::vector<OtherVolumeProperties> otherVolumeProperties;
    eng::Ref<eng::Dropdown> disableVegetation, MobileSteeringType, mirrorsFrequncy;
    eng::Ref<eng::Slider> SteerAngle, SteerSpeed, TiltSens, rdist, fov, sensitivity;
    eng::Ref<eng::Text> angleText, speedText, tiltText, rdistValue, fovValue, sensitivityValue;
    eng::Ref<eng::Toggle> postEffects;
    std::vector<KeyBindingRow> keyBindings;
    std::vector<eng::Ref<eng::Slider>> createdSliders;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    // The action whose key is being chosen, empty when none.
    const std::string& waitingForKey() const { return waitingFor_; }
    void BeginRebind(const std::string& action);

    template <class V>
    void Reflect(V& v) {
        v("volumeSliderTemplate", volumeSliderTemplate);
        v("volumeContent", volumeContent);
        v("sliderSpacing", sliderSpacing);
        v("initialOffset", initialOffset);
        v("otherSettings", otherSettings);
        v("trollsVolumeProperties", trollsVolumeProperties);
        v("otherVolumeProperties", otherVolumeProperties);
        v("disableVegetation", disableVegetation);
        v("MobileSteeringType", MobileSteeringType);
        v("mirrorsFrequncy", mirrorsFrequncy);
        v("SteerAngle", SteerAngle);
        v("SteerSpeed", SteerSpeed);
        v("TiltSens", TiltSens);
        v("rdist", rdist);
        v("fov", fov);
        v("sensitivity", sensitivity);
        v("angleText", angleText);
        v("speedText", speedText);
        v("tiltText", tiltText);
        v("rdistValue", rdistValue);
        v("fovValue", fovValue);
        v("sensitivityValue", sensitivityValue);
        v("postEffects", postEffects);
        v("keyBindings", keyBindings);
    }

private:
    void LoadSettings();
    void CreateVolumeSliders();
    float CreateVolumeRow(const std::string& name, const std::string& labelKey, float def, bool isTroll,
                          float y, float min, float max);
    void ClearVolumeRows();
    void ShowKeys();
    // Adds a handler to a widget's event, removed again when the panel is disabled.
    template <class W, class E, class F>
    void Listen(W* widget, E W::*event, F fn) {
        const eng::UiListenerId id = (widget->*event).AddListener(std::move(fn));
        eng::Ref<W> ref = widget;
        subscriptions_.push_back({[ref, event, id] {
            if (W* w = ref.get()) (w->*event).RemoveListener(id);
        }});
    }
    void StopListening();

    // The change handlers, each writing at once.
    void OnSteerType(int i);
    void OnSteerAngle(float v);
    void OnSteerSpeed(float v);
    void OnTiltSens(float v);
    void OnRenderDistance(float v);
    void OnFov(float v);
    void OnSensitivity(float v);
    void OnVegetation(int i);
    void OnMirrorMode(int m);
    void OnToggle(const std::string& settingName, bool on);

    struct Subscription {
        std::function<void()> remove;
    };
    std::vector<Subscription> subscriptions_;
    std::vector<Subscription> rowSubscriptions_;
    std::string waitingFor_;
};

// "{0} {1}": a label, a space and a number as the game shows numbers (180, 180.5, 0.3).
std::string SettingsLabel(std::string_view key, float value);
// Slider values stored as whole numbers: nearest, halves to even (180.5 -> 180, 181.5 -> 182).
int RoundHalfToEven(float v);

}  // namespace game
