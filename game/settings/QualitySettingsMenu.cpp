/*
 * Runs the graphics settings screen by moving values between the settings store, the renderer and
 * the dropdowns. Opening it applies the stored values to the renderer first and then fills the
 * lists from the renderer's state. A preset changes the renderer at once without storing anything
 * here; the apply button pushes the dropdown choices to the renderer and then saves them. The
 * render scale is the exception, being applied and stored as soon as it is chosen. ApplyStored
 * sets the renderer from the store without touching the dropdowns.
 */
#include "game/settings/QualitySettingsMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/io/number_text.h"
#include "engine/render/quality.h"
#include "engine/render/screen.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/FilePrefs.h"

namespace game {
namespace {

using eng::QualitySettings;

const std::string& Tr(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

// Matches the renderer's level names exactly, so a level renamed or added there shows as "Error"
// until it has a line here.
std::string PresetName(const std::string& level) {
    if (level == "Very Low") return Tr(keys::kQualityMinimum);
    if (level == "Low") return Tr(keys::kQualityLow);
    if (level == "Medium") return Tr(keys::kQualityMedium);
    if (level == "High") return Tr(keys::kQualityHigh);
    if (level == "Very High") return Tr(keys::kQualityVeryHigh);
    if (level == "Ultra") return Tr(keys::kQualityMaximum);
    return "Error";
}

// The scale runs downwards: 0 is the best quality and 3 the lowest.
std::string TextureName(int limit) {
    switch (limit) {
        case 0:
            return Tr(keys::kQualityHigh);
        case 1:
            return Tr(keys::kQualityMedium);
        case 2:
            return Tr(keys::kQualityLow);
        case 3:
            return Tr(keys::kQualityMinimum);
    }
    return "Error";
}

std::string ShadowTypeName(eng::ShadowQuality q) {
    switch (q) {
        case eng::ShadowQuality::Disable:
            return Tr(keys::kQualityOff);
        case eng::ShadowQuality::HardOnly:
            return Tr(keys::kQualityLow);
        case eng::ShadowQuality::All:
            return Tr(keys::kQualityHigh);
    }
    return "Error";
}

std::string ShadowResName(eng::ShadowResolution r) {
    switch (r) {
        case eng::ShadowResolution::Low:
            return Tr(keys::kQualityLow);
        case eng::ShadowResolution::Medium:
            return Tr(keys::kQualityMedium);
        case eng::ShadowResolution::High:
            return Tr(keys::kQualityHigh);
        case eng::ShadowResolution::VeryHigh:
            return Tr(keys::kQualityVeryHigh);
    }
    return "Error";
}

// The preset table of the menu: refreshes per frame, multisamples, texture limit, shadow type,
// shadow resolution.
struct Preset {
    int vsync, aa, texLimit;
    eng::ShadowQuality shadows;
    eng::ShadowResolution shadowRes;
};
// Rows are picked by the position in the preset dropdown, which is filled from
// QualitySettings::names(), so both must keep the same order. The last row, for example, means
// vertical sync on, 4 samples, full textures, all shadows and very high shadow resolution.
const Preset kPresets[] = {
    {0, 0, 3, eng::ShadowQuality::Disable, eng::ShadowResolution::Low},
    {0, 0, 2, eng::ShadowQuality::HardOnly, eng::ShadowResolution::Low},
    {0, 0, 1, eng::ShadowQuality::All, eng::ShadowResolution::Medium},
    {0, 0, 0, eng::ShadowQuality::All, eng::ShadowResolution::Medium},
    {1, 2, 0, eng::ShadowQuality::All, eng::ShadowResolution::High},
    {1, 4, 0, eng::ShadowQuality::All, eng::ShadowResolution::VeryHigh},
};

// Returns -1 for a value not in the list. The dropdown code turns that into position 0, while
// StoredChoice takes it as a refusal.
int IndexOf(const std::vector<int>& values, int v) {
    auto it = std::find(values.begin(), values.end(), v);
    return it == values.end() ? -1 : static_cast<int>(it - values.begin());
}

void Fill(eng::Dropdown* d, const std::vector<std::string>& options) {
    if (!d) return;
    d->ClearOptions();
    d->AddOptions(options);
}

// A stored int that must be one of `allowed`: the renderer's value otherwise, with a log line.
std::optional<int> StoredChoice(const char* key, const std::vector<int>& allowed) {
    if (!FilePrefs::HasKey(key)) return std::nullopt;
    const std::string text = FilePrefs::GetString(key);
    // Parsed from text so that an entry that is no number is refused as well and can be quoted in
    // the log. "3" for "aliasing" parses but is not among 0, 2, 4, 8, so it is refused too.
    const std::optional<std::int32_t> v = eng::io::ParseInt(text);
    if (!v || IndexOf(allowed, *v) < 0) {
        eng::Log::Warning(std::string("Графика: недопустимое значение ") + key + " = \"" + text +
                          "\", оставлено текущее");
        return std::nullopt;
    }
    return v;
}

// The stored render-scale index, checked: 0 (100 %) for one out of the table, with a log line.
int StoredScaleIndex(size_t count) {
    // A missing entry reads as 0, which is in range, so only a value that is really out of the
    // table is logged. Callers pass the size of scaleValues(), so 0 is a valid index.
    const int index = FilePrefs::GetInt("Resolution", 0);
    if (index >= 0 && index < static_cast<int>(count)) return index;
    eng::Log::Warning("Графика: недопустимое значение Resolution = " + std::to_string(index) +
                      ", взято 100%");
    return 0;
}

}  // namespace

// Each of these tables lists a dropdown's values in order: position 2 here means 4 samples. The
// menu texts are built from the same tables, which keeps positions and values in step.
const std::vector<int>& QualitySettingsMenu::aliasingValues() {
    static const std::vector<int> v{0, 2, 4, 8};
    return v;
}
const std::vector<int>& QualitySettingsMenu::texResValues() {
    static const std::vector<int> v{0, 1, 2, 3};
    return v;
}
const std::vector<int>& QualitySettingsMenu::afValues() {
    static const std::vector<int> v{0, 2, 4, 8, 16};
    return v;
}
const std::vector<int>& QualitySettingsMenu::scaleValues() {
    // The store holds the position in this list and not the percentage, so inserting or reordering
    // entries changes what an already saved choice means.
    static const std::vector<int> v{100, 95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25};
    return v;
}

void QualitySettingsMenu::Awake() {
    Init();
}

void QualitySettingsMenu::OnEnable() {
    Init();
}

void QualitySettingsMenu::OnDisable() {
    // The handlers capture this, so they are removed when the screen closes. Clearing the list
    // makes a repeated call harmless, which Init relies on when both Awake and OnEnable run it.
    for (auto& f : unlisten_) f();
    unlisten_.clear();
}

void QualitySettingsMenu::Init() {
    OnDisable();  // handlers are registered once per opening
    InitializeResolutionScale();
    if (eng::Toggle* t = fullscreenToggle.get()) t->interactable = false;
    if (eng::Dropdown* d = resolutions.get()) d->interactable = false;
    if (eng::Dropdown* d = resolutionScale.get()) d->interactable = true;
    if (eng::Toggle* t = vSyncToggle.get()) {
        t->interactable = false;
        t->SetIsOnWithoutNotify(false);
    }
    QualitySettings::SetTargetFrameRate(60);
    // Load must come before BuildMenu: the dropdowns are set from the renderer's state and from
    // aniso, both of which Load brings up to date.
    Load();
    BuildMenu();
}

void QualitySettingsMenu::InitializeResolutionScale() {
    originalWidth = FilePrefs::GetInt("OriginalWidth", 0);
    originalHeight = FilePrefs::GetInt("OriginalHeight", 0);
    // Never stored (or nonsense): the display's own size, not a 0 x 0 view.
    if (originalWidth <= 0 || originalHeight <= 0) {
        const eng::Resolution native = eng::Screen::currentResolution();
        // If either stored side is unusable both are replaced, so the pair comes from one source;
        // the window's size serves where the display reports none.
        originalWidth = native.width > 0 ? native.width : eng::Screen::width();
        originalHeight = native.height > 0 ? native.height : eng::Screen::height();
    }
    const int index = StoredScaleIndex(scaleValues().size());
    // Besides applying the scale this writes the index back, so an out-of-range entry such as 99
    // is replaced by 0 in the store once the screen opens.
    UpdateResolution(index);
    std::vector<std::string> options;
    for (int s : scaleValues()) options.push_back(std::to_string(s) + "%");
    ShowDisplayModes();
    if (eng::Dropdown* d = resolutionScale.get()) {
        Fill(d, options);
        // The position is set silently and the handler added last, so filling the list does not
        // count as a choice by the player.
        d->SetValueWithoutNotify(index);
        d->RefreshShownValue();
        Listen(d, &eng::Dropdown::onValueChanged, [this](int i) { UpdateResolution(i); });
    }
}

// The display's modes, for the player to read: the window keeps its size and the render scale sets
// the 3-D view's, so the list cannot be opened; it shows the display's own size (the one the scale is
// taken of), marked among the others the display offers.
void QualitySettingsMenu::ShowDisplayModes() {
    eng::Dropdown* d = resolutions.get();
    if (!d) return;
    auto name = [](int w, int h) { return std::to_string(w) + " x " + std::to_string(h); };
    std::vector<std::string> options;
    int shown = -1;
    for (const eng::Resolution& r : eng::Screen::resolutions()) {
        // If the display lists the same size more than once, the last one is marked.
        if (r.width == originalWidth && r.height == originalHeight) shown = static_cast<int>(options.size());
        options.push_back(name(r.width, r.height));
    }
    // A size stored on another display heads the list rather than be lost.
    if (shown < 0) {
        options.insert(options.begin(), name(originalWidth, originalHeight));
        shown = 0;
    }
    Fill(d, options);
    d->SetValueWithoutNotify(shown);
    d->RefreshShownValue();
}

void QualitySettingsMenu::UpdateResolution(int i) {
    // A position outside the table changes neither the renderer nor the store.
    if (i < 0 || i >= static_cast<int>(scaleValues().size())) return;
    const double f = scaleValues()[static_cast<size_t>(i)] / 100.0;
    // The height follows from the rounded width, which keeps the aspect ratio close. For 1920 x
    // 1080 at 95% the width is 1824 and the height 1026. Under the default rounding mode halves go
    // to the even number: a quarter of 1366 is 341.5 and becomes 342.
    renderWidth = static_cast<int>(std::nearbyint(f * originalWidth));
    renderHeight =
        originalHeight > 0
            ? static_cast<int>(std::nearbyint(renderWidth / (double(originalWidth) / originalHeight)))
            : 0;
    // The 3-D view is drawn at the scale and stretched to the window; menus and texts stay sharp.
    QualitySettings::SetRenderScale(static_cast<float>(f));
    // Stored right away, so the scale survives even if the apply button is not pressed.
    FilePrefs::SetInt("Resolution", i);
}

void QualitySettingsMenu::Load() {
    // Kept in a member because BuildMenu picks the anisotropic entry from it, whereas the other
    // options are read back from the renderer.
    aniso = ApplyStoredOptions();  // the render scale is the list's, set up just before
    if (eng::Toggle* t = fullscreenToggle.get()) t->SetIsOnWithoutNotify(eng::Screen::fullScreen());
}

// Unlike UpdateResolution this writes nothing to the store, and without a stored index it leaves
// the render scale as it is.
int QualitySettingsMenu::ApplyStored() {
    if (FilePrefs::HasKey("Resolution")) {
        const int index = StoredScaleIndex(scaleValues().size());
        QualitySettings::SetRenderScale(
            static_cast<float>(scaleValues()[static_cast<size_t>(index)] / 100.0));
    }
    return ApplyStoredOptions();
}

int QualitySettingsMenu::ApplyStoredOptions() {
    if (FilePrefs::HasKey("shadowQuality")) {
        const std::string n = FilePrefs::GetString("shadowQuality");
        // Shadow settings are stored by name; an unknown name is logged and the renderer's current
        // value stays.
        if (auto q = QualitySettings::ShadowQualityFromName(n))
            QualitySettings::SetShadows(*q);
        else
            eng::Log::Warning("Графика: неизвестный тип теней \"" + n + "\", оставлен текущий");
    }
    // An absent or refused number gives no value, and the setter is then skipped.
    if (auto v = StoredChoice("vSync", {0, 1})) QualitySettings::SetVSyncCount(*v);
    if (auto v = StoredChoice("aliasing", aliasingValues())) QualitySettings::SetAntiAliasing(*v);
    if (auto v = StoredChoice("texRes", texResValues())) QualitySettings::SetMasterTextureLimit(*v);
    if (FilePrefs::HasKey("shadowRes")) {
        const std::string n = FilePrefs::GetString("shadowRes");
        if (auto r = QualitySettings::ShadowResolutionFromName(n))
            QualitySettings::SetShadowResolution(*r);
        else
            eng::Log::Warning("Графика: неизвестное разрешение теней \"" + n + "\", оставлено текущее");
    }
    // Here an absent or refused value counts as 0 and turns the filtering off, where the options
    // above leave the renderer alone.
    const int stored = StoredChoice("aniso", afValues()).value_or(0);
    AnisoFiltering(stored);
    return stored;
}

void QualitySettingsMenu::BuildMenu() {
    std::vector<std::string> presets, aa, tex, af, shadows, shadowResolutions;
    for (const std::string& n : QualitySettings::names()) presets.push_back(PresetName(n));
    for (int v : aliasingValues()) aa.push_back(v == 0 ? Tr(keys::kQualityOff) : std::to_string(v) + "x MS");
    for (int v : texResValues()) tex.push_back(TextureName(v));
    for (int v : afValues()) af.push_back(v == 0 ? Tr(keys::kQualityOff) : std::to_string(v) + "x");
    // ShowRendererValues and ApplySettings convert directly between position and enumerator, so
    // this order must match the enumerators' numeric values; the same holds for the shadow
    // resolutions below.
    for (auto q : {eng::ShadowQuality::Disable, eng::ShadowQuality::HardOnly, eng::ShadowQuality::All})
        shadows.push_back(ShadowTypeName(q));
    for (auto r : {eng::ShadowResolution::Low, eng::ShadowResolution::Medium, eng::ShadowResolution::High,
                   eng::ShadowResolution::VeryHigh})
        shadowResolutions.push_back(ShadowResName(r));
    Fill(qualityPreset.get(), presets);
    Fill(antiAliasing.get(), aa);
    Fill(textureRes.get(), tex);
    Fill(anisotropic.get(), af);
    Fill(shadowQuality.get(), shadows);
    Fill(shadowRes.get(), shadowResolutions);
    // A stored 16 selects position 4; a value not in the table selects position 0, which is "off".
    if (eng::Dropdown* d = anisotropic.get())
        d->SetValueWithoutNotify(std::max(0, IndexOf(afValues(), aniso)));
    if (eng::Dropdown* d = qualityPreset.get()) d->SetValueWithoutNotify(QualitySettings::GetQualityLevel());
    // Comes after the lists are filled, since there must be entries before one can be selected.
    ShowRendererValues();
    // Handlers are added only after every position is set, and Init has already dropped those of
    // the previous opening.
    if (eng::Dropdown* d = qualityPreset.get())
        Listen(d, &eng::Dropdown::onValueChanged, [this](int) { ApplyPresets(); });
    if (eng::Button* b = applyButton.get()) Listen(b, &eng::Button::onClick, [this] { ApplySettings(); });
    if (eng::Button* b = revertButton.get()) Listen(b, &eng::Button::onClick, [this] { PresetsSettings(); });
}

void QualitySettingsMenu::ShowRendererValues() {
    if (eng::Dropdown* d = antiAliasing.get())
        d->SetValueWithoutNotify(std::max(0, IndexOf(aliasingValues(), QualitySettings::antiAliasing())));
    if (eng::Dropdown* d = shadowRes.get())
        d->SetValueWithoutNotify(static_cast<int>(QualitySettings::shadowResolution()));
    if (eng::Dropdown* d = shadowQuality.get())
        d->SetValueWithoutNotify(static_cast<int>(QualitySettings::shadows()));
    // The limit doubles as the position because texResValues() is 0, 1, 2, 3; changing that table
    // would need a lookup here.
    if (eng::Dropdown* d = textureRes.get()) d->SetValueWithoutNotify(QualitySettings::masterTextureLimit());
    if (eng::Toggle* t = vSyncToggle.get()) t->SetIsOnWithoutNotify(false);
    for (auto* d : {resolutionScale.get(), qualityPreset.get(), antiAliasing.get(), shadowQuality.get(),
                    shadowRes.get(), textureRes.get(), anisotropic.get()})
        if (d) d->RefreshShownValue();
}

void QualitySettingsMenu::ApplyPresets() {
    // The level is set first and the table's values after it, so the table decides wherever both
    // touch the same option.
    if (eng::Dropdown* d = qualityPreset.get()) QualitySettings::SetQualityLevel(d->value(), true);
    PresetsSettings();
}

// Also the handler of the revert button: it goes back to the values of the selected preset, not to
// those last saved. With no dropdown, or a position beyond the table, only the display is
// refreshed.
void QualitySettingsMenu::PresetsSettings() {
    const int i = qualityPreset ? qualityPreset->value() : -1;
    if (i >= 0 && i < static_cast<int>(std::size(kPresets))) {
        const Preset& p = kPresets[i];
        QualitySettings::SetVSyncCount(p.vsync);
        QualitySettings::SetAntiAliasing(p.aa);
        QualitySettings::SetMasterTextureLimit(p.texLimit);
        QualitySettings::SetShadows(p.shadows);
        QualitySettings::SetShadowResolution(p.shadowRes);
        // No preset uses anisotropic filtering, so the dropdown and the renderer are both put back
        // to off.
        if (eng::Dropdown* d = anisotropic.get()) d->SetValueWithoutNotify(0);
        AnisoFiltering(0);
    }
    ShowRendererValues();
}

// Any n from 1 up forces the filtering on with n as the minimum; 0 switches it off and leaves the
// minimum as last set.
void QualitySettingsMenu::AnisoFiltering(int n) {
    if (n >= 1) {
        QualitySettings::SetAnisotropicFiltering(eng::AnisotropicFiltering::ForceEnable);
        QualitySettings::SetAnisotropicMinimum(n);
    } else {
        QualitySettings::SetAnisotropicFiltering(eng::AnisotropicFiltering::Disable);
    }
}

void QualitySettingsMenu::ApplySettings() {
    // Turns a dropdown position into its table value. A missing dropdown counts as position 0, and
    // the clamp keeps an odd position inside the table.
    auto pick = [](const eng::Ref<eng::Dropdown>& d, const std::vector<int>& values) {
        const int i = d ? d->value() : 0;
        return values[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(values.size()) - 1))];
    };
    AnisoFiltering(pick(anisotropic, afValues()));
    QualitySettings::SetMasterTextureLimit(pick(textureRes, texResValues()));
    // Without their dropdowns the two shadow settings keep the renderer's values. The clamp limits
    // are the last positions of the lists BuildMenu fills, so a new enumerator needs a change here
    // too.
    if (eng::Dropdown* d = shadowQuality.get())
        QualitySettings::SetShadows(static_cast<eng::ShadowQuality>(std::clamp(d->value(), 0, 2)));
    if (eng::Dropdown* d = shadowRes.get())
        QualitySettings::SetShadowResolution(
            static_cast<eng::ShadowResolution>(std::clamp(d->value(), 0, 3)));
    QualitySettings::SetAntiAliasing(pick(antiAliasing, aliasingValues()));
    // Must come last, because Save reads most of its values back from the renderer.
    Save();
}

void QualitySettingsMenu::Save() {
    auto pick = [](const eng::Ref<eng::Dropdown>& d, const std::vector<int>& values) {
        const int i = d ? d->value() : 0;
        return values[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(values.size()) - 1))];
    };
    // The entry names and value forms must match what ApplyStoredOptions reads. Vertical sync is
    // taken from the renderer because its toggle is locked.
    FilePrefs::SetInt("vSync", QualitySettings::vSyncCount());
    FilePrefs::SetInt("aliasing", pick(antiAliasing, aliasingValues()));
    FilePrefs::SetInt("texRes", QualitySettings::masterTextureLimit());
    // Written as names, so a saved choice does not depend on the enumerators' numbers.
    FilePrefs::SetString("shadowRes",
                         QualitySettings::ShadowResolutionName(QualitySettings::shadowResolution()));
    FilePrefs::SetString("shadowQuality", QualitySettings::ShadowQualityName(QualitySettings::shadows()));
    FilePrefs::SetInt("aniso", pick(anisotropic, afValues()));
}

}  // namespace game
