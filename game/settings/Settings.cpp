/*
 * Fills the settings panel from FilePrefs and writes each change back at once. Awake stores
 * missing defaults and fills the widgets, OnEnable loads most values again and attaches the
 * handlers, and OnDisable detaches them. Handlers of the fixed widgets and of the generated volume
 * rows are kept in two separate lists, because the rows are also rebuilt on their own in Start.
 * Choosing a key spans several frames: BeginRebind notes the action in waitingFor_ and Update
 * polls for the key.
 */
#include "game/settings/Settings.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/input/key_bindings.h"
#include "engine/io/number_text.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_file.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"
#include "game/settings/KeyBindingStore.h"
#include "game/settings/StartSettings.h"
#include "game/settings/Vegetation.h"
#include "game/vehicle/Mirror.h"

namespace game {
namespace {

// OnToggle passes this layer twice, so the rule covers objects of the layer colliding with each
// other.
constexpr int kTrolleybusLayer = 6;
// These three are written by LoadSettings when the store has no value under the matching key.
constexpr int kSteerAngle = 180;
constexpr int kSteerSpeed = 360;
constexpr float kTiltSens = 1.0f;

const std::string& Tr(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

// A text that is not assigned or no longer exists is skipped, so each label of the panel is
// optional.
void SetText(const eng::Ref<eng::Text>& t, const std::string& s) {
    if (eng::Text* w = t.get()) w->text = s;
}

// The slider shows the stored value; a missing one is written with its default instead.
void LoadIntSlider(const eng::Ref<eng::Slider>& s, std::string_view key, int def) {
    if (FilePrefs::HasKey(key)) {
        // Set without notifying, so that loading a value never runs the handler that would store
        // it again.
        if (eng::Slider* w = s.get())
            w->SetValueWithoutNotify(static_cast<float>(FilePrefs::GetInt(key, def)));
    } else {
        FilePrefs::SetInt(key, def);
    }
}

// What a key cap says: "1" rather than "Alpha1".
std::string KeyLabel(eng::Key k) {
    // Searching backwards from position 0 only tests the start of the name. "Alpha" has five
    // characters, so "Alpha1" becomes "1", while a name without that prefix stays whole.
    std::string n = eng::KeyName(k);
    return n.rfind("Alpha", 0) == 0 ? n.substr(5) : n;
}

}  // namespace

int RoundHalfToEven(float v) {
    return static_cast<int>(std::nearbyint(v));  // the default rounding mode: to nearest, ties to even
}

std::string SettingsLabel(std::string_view key, float value) {
    return Tr(key) + " " + eng::io::FormatFloat(value);
}

// ---------------------------------------------------------------- subscriptions

void Settings::StopListening() {
    // Each remove function checks that its widget still exists. Clearing the list afterwards makes
    // a second call do nothing.
    for (auto& s : subscriptions_) s.remove();
    subscriptions_.clear();
}

// ---------------------------------------------------------------- lifecycle

void Settings::Awake() {
    // The default goes into _value first and is stored only when the key is missing. OnEnable
    // later replaces _value with what the store holds.
    for (OtherSetting& row : otherSettings) {
        row._value = row.defaultValue ? 1 : 0;
        if (!FilePrefs::HasKey(row.settingName)) FilePrefs::SetInt(row.settingName, row._value);
    }
    // The key must be built exactly as in CreateVolumeRow, or the row would not find its stored
    // volume. Channels with the same name share one key, and the first one in the lists supplies
    // the default.
    for (const TrollsVolumeProperties& t : trollsVolumeProperties)
        if (!FilePrefs::HasKey("Volume_" + t.trollName))
            FilePrefs::SetFloat("Volume_" + t.trollName, t.defaultVolume);
    for (const OtherVolumeProperties& o : otherVolumeProperties)
        if (!FilePrefs::HasKey("Volume_" + o.volumeName))
            FilePrefs::SetFloat("Volume_" + o.volumeName, o.defaultVolume);

    if (FilePrefs::HasKey("DisableVegetation")) {
        if (eng::Dropdown* d = disableVegetation.get()) d->SetValueWithoutNotify(Vegetation::StoredLevel());
    } else {
        FilePrefs::SetInt("DisableVegetation", Vegetation::kDefaultLevel);
        if (eng::Dropdown* d = disableVegetation.get()) d->SetValueWithoutNotify(Vegetation::kDefaultLevel);
    }
    LoadSettings();
    LoadIntSlider(rdist, "RenderDistance", StartSettings::kRenderDistance);
    LoadIntSlider(fov, "FOV", StartSettings::kFov);
    LoadIntSlider(sensitivity, "Sensitivity", StartSettings::kSensitivity);
    // This toggle is shown switched off and locked; no key is read or written for it.
    if (eng::Toggle* p = postEffects.get()) {
        p->interactable = false;
        p->SetIsOnWithoutNotify(false);
    }
    // The keyboard bindings were put in place by StartSettings when the scene woke.
}

void Settings::LoadSettings() {
    if (eng::Dropdown* d = MobileSteeringType.get()) {
        const int t = FilePrefs::GetInt("SteerType", 0);
        // With three options, a stored 3 or -1 shows option 0. Only the display falls back; the
        // stored number stays until the player picks another option.
        d->SetValueWithoutNotify(t >= 0 && t < static_cast<int>(d->options.size()) ? t : 0);
    }
    LoadIntSlider(SteerAngle, "SteerAngle", kSteerAngle);
    LoadIntSlider(SteerSpeed, "SteerSpeed", kSteerSpeed);
    // Handled apart from LoadIntSlider because this value is stored as a float and keeps its
    // fraction.
    if (FilePrefs::HasKey("TiltSens")) {
        if (eng::Slider* s = TiltSens.get())
            s->SetValueWithoutNotify(FilePrefs::GetFloat("TiltSens", kTiltSens));
    } else {
        FilePrefs::SetFloat("TiltSens", kTiltSens);
    }
}

void Settings::OnEnable() {
    // Clears earlier handlers first, so that enabling twice in a row cannot leave a widget writing
    // its value twice.
    StopListening();
    for (OtherSetting& row : otherSettings) {
        // Only a stored 1 counts as on; a missing key or any other number, such as 2, reads as
        // off.
        row._value = FilePrefs::GetInt(row.settingName, 0) == 1 ? 1 : 0;
        if (eng::Toggle* t = row.toggle.get()) {
            // The handler keeps its own copy of the name and so does not depend on the row staying
            // in place in the vector.
            const std::string name = row.settingName;
            Listen(t, &eng::Toggle::onValueChanged, [this, name](bool on) { OnToggle(name, on); });
            // Through the handler, so that the collision rule follows the stored value too.
            if (t->isOn() != (row._value == 1))
                t->SetIsOn(row._value == 1);
            else
                OnToggle(name, row._value == 1);
        }
    }
    // Rebuilt at each opening, so the rows show the volumes stored by now and labels in the
    // language in use.
    CreateVolumeSliders();
    if (eng::Dropdown* d = disableVegetation.get()) {
        d->SetValueWithoutNotify(Vegetation::StoredLevel());
        Listen(d, &eng::Dropdown::onValueChanged, [this](int i) { OnVegetation(i); });
    }
    // Must come before the label texts below, which are made from the values the sliders hold at
    // that point.
    LoadSettings();
    if (eng::Dropdown* d = MobileSteeringType.get())
        Listen(d, &eng::Dropdown::onValueChanged, [this](int i) { OnSteerType(i); });
    if (eng::Slider* s = SteerAngle.get())
        Listen(s, &eng::Slider::onValueChanged, [this](float v) { OnSteerAngle(v); });
    if (eng::Slider* s = SteerSpeed.get())
        Listen(s, &eng::Slider::onValueChanged, [this](float v) { OnSteerSpeed(v); });
    if (eng::Slider* s = TiltSens.get())
        Listen(s, &eng::Slider::onValueChanged, [this](float v) { OnTiltSens(v); });
    if (eng::Slider* s = SteerAngle.get())
        SetText(angleText, SettingsLabel(keys::kSteeringAngle, s->value()));
    if (eng::Slider* s = SteerSpeed.get())
        SetText(speedText, SettingsLabel(keys::kSteeringReturn, s->value()));
    if (eng::Slider* s = TiltSens.get()) {
        // Two fixed decimals, so 1 appears as "1.00"; the other labels go through SettingsLabel
        // and its shorter number format.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(s->value()));
        SetText(tiltText, Tr(keys::kTiltSensitivity) + " " + buf);
    }
    // This slider and the next two are loaded in Awake, not in LoadSettings, so opening the panel
    // again only renews their text from the value they already hold.
    if (eng::Slider* s = rdist.get()) {
        Listen(s, &eng::Slider::onValueChanged, [this](float v) { OnRenderDistance(v); });
        SetText(rdistValue, SettingsLabel(keys::kDrawDistance, s->value()));
    }
    if (eng::Slider* s = fov.get()) {
        Listen(s, &eng::Slider::onValueChanged, [this](float v) { OnFov(v); });
        SetText(fovValue, SettingsLabel(keys::kFieldOfView, s->value()));
    }
    if (eng::Slider* s = sensitivity.get()) {
        Listen(s, &eng::Slider::onValueChanged, [this](float v) { OnSensitivity(v); });
        SetText(sensitivityValue, SettingsLabel(keys::kCameraSensitivity, s->value()));
    }
    if (eng::Dropdown* d = mirrorsFrequncy.get()) {
        Listen(d, &eng::Dropdown::onValueChanged, [this](int m) { OnMirrorMode(m); });
        const int m = FilePrefs::GetInt("MirrorsFrequncy", 0);
        // Out-of-range modes show option 0. The handler is already attached here, but setting
        // without notifying keeps it from storing that fallback.
        d->SetValueWithoutNotify(m >= 0 && m < static_cast<int>(d->options.size()) ? m : 0);
    }
    for (const KeyBindingRow& row : keyBindings)
        if (eng::Button* b = row.button.get()) {
            const std::string action = row.action;
            Listen(b, &eng::Button::onClick, [this, action] { BeginRebind(action); });
        }
    // Drops an unfinished key choice before ShowKeys, so that the prompt is not left standing in a
    // row.
    waitingFor_.clear();
    ShowKeys();
}

// The volume row handlers stay attached here; ClearVolumeRows removes them at the next rebuild.
void Settings::OnDisable() {
    StopListening();
    waitingFor_.clear();
}

// Builds the rows again after OnEnable did; CreateVolumeSliders clears the earlier set first, so
// none appears twice.
void Settings::Start() {
    CreateVolumeSliders();
}

void Settings::Update() {
    // Runs every frame because OnFov writes the plain label. At exactly 60 the text becomes the
    // label, "60" and the word for default in brackets; at 61 the handler's text stands.
    if (eng::Slider* s = fov.get(); s && s->value() == 60.0f)
        SetText(fovValue, SettingsLabel(keys::kFieldOfView, 60) + "(" + Tr(keys::kDefault) + ")");
    if (waitingFor_.empty()) return;
    // Starts at 1, so key value 0 can never be bound here. If two keys go down in the same frame,
    // the one with the lower number wins.
    for (int k = 1; k < static_cast<int>(eng::Key::Count); ++k) {
        const auto key = static_cast<eng::Key>(k);
        if (!eng::Input::GetKeyDown(key)) continue;
        // The order matters: Rebind needs the action's name before it is cleared, and ShowKeys
        // must follow the clearing or the row would still show the prompt.
        KeyBindingStore::Rebind(waitingFor_, key);
        waitingFor_.clear();
        ShowKeys();
        return;
    }
}

// ---------------------------------------------------------------- volume rows

void Settings::ClearVolumeRows() {
    // Handlers go before their sliders are destroyed. Below, every child of the content object is
    // destroyed, so nothing permanent may be placed under it.
    for (auto& s : rowSubscriptions_) s.remove();
    rowSubscriptions_.clear();
    createdSliders.clear();
    if (eng::RectTransform* c = volumeContent.get())
        for (eng::Transform* child : c->transform().children()) world().Destroy(&child->gameObject());
}

void Settings::CreateVolumeSliders() {
    ClearVolumeRows();
    // Positions run downwards as negative numbers: with an offset of 20 and a spacing of 60, rows
    // land at -20, -80 and -140.
    float y = -initialOffset;
    for (const OtherVolumeProperties& o : otherVolumeProperties)
        y = CreateVolumeRow(o.volumeName, o.localizedParameter, o.defaultVolume, false, y, o.minValue,
                            o.maxValue);
    for (const TrollsVolumeProperties& t : trollsVolumeProperties)
        y = CreateVolumeRow(t.trollName, "", t.defaultVolume, true, y, t.minValue, t.maxValue);
    // The height follows the number of configured channels: three with the same offset and spacing
    // give 20 + 60 * 3 = 200. A row that could not be built is still counted.
    if (eng::RectTransform* c = volumeContent.get())
        c->SetSizeWithCurrentAnchors(
            eng::RectTransform::Axis::Vertical,
            initialOffset + sliderSpacing * static_cast<float>(trollsVolumeProperties.size() +
                                                               otherVolumeProperties.size()));
}

// Returns the position for the next row. On failure it returns y unchanged, so the next row takes
// the free place and no gap appears.
float Settings::CreateVolumeRow(const std::string& name, const std::string& labelKey, float def, bool isTroll,
                                float y, float min, float max) {
    eng::RectTransform* content = volumeContent.get();
    if (volumeSliderTemplate.empty() || !content) {
        eng::Log::Error("Не назначен префаб слайдера или Content!");
        return y;
    }
    eng::SceneObject* row = eng::Instantiate(volumeSliderTemplate, &content->transform(), {}, {});
    if (!row) {
        eng::Log::Error("Не назначен префаб слайдера или Content!");
        return y;
    }
    row->SetName(name);
    eng::RectTransform& rt = eng::EnsureRectTransform(*row);
    rt.anchoredPosition = {0, y};
    eng::Slider* slider = row->GetComponentInChildren<eng::Slider>(true);
    if (!slider) {
        eng::Log::Error("В префабе отсутствует компонент Slider!");
        // The instance already hangs under the content object, so it is removed rather than left
        // as an empty row.
        world().Destroy(row);
        return y;
    }
    // The limits are set before the value, so that the stored volume is placed within this
    // channel's own range.
    slider->maxValue = max;
    slider->minValue = min;
    slider->SetValueWithoutNotify(FilePrefs::GetFloat("Volume_" + name, def));
    // The handler captures this string by value because it outlives the call.
    const std::string key = "Volume_" + name;
    const eng::UiListenerId id =
        slider->onValueChanged.AddListener([key](float v) { FilePrefs::SetFloat(key, v); });
    eng::Ref<eng::Slider> ref = slider;
    rowSubscriptions_.push_back({[ref, id] {
        if (eng::Slider* s = ref.get()) s->onValueChanged.RemoveListener(id);
    }});
    // The label is optional. Engine rows combine a shared translated caption with the model's
    // name; other rows translate their own key.
    if (eng::Text* label = row->GetComponentInChildren<eng::Text>(true))
        label->text = isTroll ? Tr(keys::kEngineVolume) + " " + name : Tr(labelKey);
    createdSliders.push_back(slider);
    return y - sliderSpacing;
}

// ---------------------------------------------------------------- keyboard

void Settings::BeginRebind(const std::string& action) {
    // A second press on the row that waits gives up.
    waitingFor_ = waitingFor_ == action ? std::string() : action;
    // Redraws all rows, since a press on another row moves the prompt there; only one action can
    // wait at a time.
    ShowKeys();
}

// With waitingFor_ empty, no named action matches and each such row shows its bound key.
void Settings::ShowKeys() {
    for (const KeyBindingRow& row : keyBindings)
        SetText(row.keyText, row.action == waitingFor_ ? Tr(keys::kPressAKey)
                                                       : KeyLabel(eng::KeyBindings::Get(row.action)));
}

// ---------------------------------------------------------------- handlers

void Settings::OnSteerType(int i) {
    FilePrefs::SetInt("SteerType", i);
}
// The label shows the slider's exact value while the store gets a whole number: 90.5 is displayed,
// 90 is stored and shown at the next opening.
void Settings::OnSteerAngle(float v) {
    SetText(angleText, SettingsLabel(keys::kSteeringAngle, v));
    FilePrefs::SetInt("SteerAngle", RoundHalfToEven(v));
}
void Settings::OnSteerSpeed(float v) {
    SetText(speedText, SettingsLabel(keys::kSteeringReturn, v));
    FilePrefs::SetInt("SteerSpeed", RoundHalfToEven(v));
}
// Only the text is cut to two decimals: 1.234 shows as "1.23" but is stored unrounded.
void Settings::OnTiltSens(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    SetText(tiltText, Tr(keys::kTiltSensitivity) + " " + buf);
    FilePrefs::SetFloat("TiltSens", v);
}
void Settings::OnRenderDistance(float v) {
    SetText(rdistValue, SettingsLabel(keys::kDrawDistance, v));
    FilePrefs::SetInt("RenderDistance", RoundHalfToEven(v));
}
void Settings::OnFov(float v) {
    SetText(fovValue, SettingsLabel(keys::kFieldOfView, v));
    FilePrefs::SetInt("FOV", RoundHalfToEven(v));
}
// Rounds before both uses, so label and store agree: 10.5 shows and stores 10.
void Settings::OnSensitivity(float v) {
    const int r = RoundHalfToEven(v);
    SetText(sensitivityValue, SettingsLabel(keys::kCameraSensitivity, static_cast<float>(r)));
    FilePrefs::SetInt("Sensitivity", r);
}
void Settings::OnVegetation(int i) {
    FilePrefs::SetInt("DisableVegetation", i);
}
// The store is written first because each mirror is then given the mode read back from it.
void Settings::OnMirrorMode(int m) {
    FilePrefs::SetInt("MirrorsFrequncy", m);
    // Also the hidden mirrors: they would read the stored mode when woken anyway.
    for (Mirror* mirror : world().FindObjectsOfType<Mirror>(true)) mirror->SetMode(Mirror::StoredMode());
}
// OnEnable also calls this with the value already stored, so anything added here must bear being
// repeated at every opening.
void Settings::OnToggle(const std::string& settingName, bool on) {
    FilePrefs::SetInt(settingName, on ? 1 : 0);
    if (settingName == "DisableTrollCollisions")
        eng::Physics::IgnoreLayerCollision(kTrolleybusLayer, kTrolleybusLayer, on);
}

}  // namespace game
