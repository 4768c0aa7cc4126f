/*
 * Keeps the process-wide quality values in one State and serves them through static getters and
 * setters. A level copies a row of the preset table over the individual values, and later setters
 * can change those one by one. The setters end in Changed, which raises the version and runs the
 * listeners. Level changes reach the preferences after StartWithDeviceLevel has run, until Reset
 * turns that off.
 */
#include "engine/render/quality.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>

#include "engine/core/engine_prefs.h"
#include "engine/core/log.h"

namespace eng {

namespace {

// The values a level decides. Vsync, render scale, frame rate and the anisotropic minimum are not
// among them, so they survive a level change.
struct Preset {
    int aa;
    AnisotropicFiltering aniso;
    int textureLimit;
    ShadowQuality shadows;
    ShadowResolution shadowRes;
    float shadowDistance;
};

// Costs rise with the level; the menu's names index this table.
const Preset kPresets[] = {
    {0, AnisotropicFiltering::Disable, 1, ShadowQuality::Disable, ShadowResolution::Low, 20},
    {0, AnisotropicFiltering::Disable, 0, ShadowQuality::Disable, ShadowResolution::Low, 20},
    {0, AnisotropicFiltering::Enable, 0, ShadowQuality::HardOnly, ShadowResolution::Low, 40},
    {2, AnisotropicFiltering::Enable, 0, ShadowQuality::All, ShadowResolution::Medium, 70},
    {4, AnisotropicFiltering::Enable, 0, ShadowQuality::All, ShadowResolution::High, 100},
    {8, AnisotropicFiltering::ForceEnable, 0, ShadowQuality::All, ShadowResolution::VeryHigh, 150},
};
// Index of "High". It must be a valid row of kPresets, because S() uses it without clamping.
constexpr int kDefaultLevel = 3;
constexpr int kMediumLevel = 2;
constexpr const char* kLevelKey = "QualityLevel";

// The initial values that a preset also covers are overwritten in S(): aa starts at 2 from the
// "High" row, not at 0.
struct State {
    int level = kDefaultLevel;
    int vsync = 1;
    int aa = 0;
    AnisotropicFiltering aniso = AnisotropicFiltering::Enable;
    int anisoMin = 2;
    int textureLimit = 0;
    ShadowQuality shadows = ShadowQuality::All;
    ShadowResolution shadowRes = ShadowResolution::Medium;
    float shadowDistance = 70;
    float renderScale = 1;
    int targetFps = -1;
    bool storeLevel = false;  // after StartWithDeviceLevel: level changes go to the preferences
    std::uint64_t version = 1;
    // Ordered by id, and ids rise, so listeners run in the order they were added.
    std::map<int, std::function<void()>> listeners;
    int nextId = 1;
};

// Never destroyed: a window kept in a static (a benchmark's) removes its listener at exit, after
// statics made later than it, as this one is, would already be gone.
State& S() {
    // Copies the default row by hand: SetQualityLevel would call S() again while this static is
    // still being initialised.
    static State& s = *new State([] {
        State st;
        const Preset& p = kPresets[kDefaultLevel];
        st.aa = p.aa;
        st.aniso = p.aniso;
        st.textureLimit = p.textureLimit;
        st.shadows = p.shadows;
        st.shadowRes = p.shadowRes;
        st.shadowDistance = p.shadowDistance;
        return st;
    }());
    return s;
}

// The version goes up first, so a listener that reads version() sees the new number.
void Changed() {
    ++S().version;
    // Copy: a listener may add or remove listeners.
    auto ls = S().listeners;
    // A listener removed by an earlier one in this round still runs, since the copy holds it; one
    // added now waits for the next change.
    for (auto& [id, f] : ls)
        if (f) f();
}

}  // namespace

// The position in this list is the level, so its order and length must match kPresets.
const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return n;
}

int QualitySettings::GetQualityLevel() {
    return S().level;
}

// Level 9 becomes 5 and -1 becomes 0. Values set one by one before are overwritten, and listeners
// run even when the level stays the same. Without the expensive changes, going from "High" to
// "Ultra" leaves aa at 2 while the level reads 5.
void QualitySettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
    level = std::clamp(level, 0, static_cast<int>(std::size(kPresets)) - 1);
    State& s = S();
    s.level = level;
    const Preset& p = kPresets[level];
    s.aniso = p.aniso;
    s.textureLimit = p.textureLimit;
    s.shadows = p.shadows;
    s.shadowRes = p.shadowRes;
    s.shadowDistance = p.shadowDistance;
    // Multisampling means new render targets: only when the caller accepts the cost.
    if (applyExpensiveChanges) s.aa = p.aa;
    // The fallback -1 equals no clamped level, so a missing key leads to a write; an equal stored
    // value saves one.
    if (s.storeLevel && EnginePrefs::GetInt(kLevelKey, -1) != level) EnginePrefs::SetInt(kLevelKey, level);
    Changed();
}

namespace {
bool Contains(std::string_view text, std::string_view part) {
    auto lower = [](std::string_view v) {
        std::string out(v);
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // unsigned cast.
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}
}  // namespace

// The names are tested before the limits, so a software rasteriser gets "Medium" however large its
// textures may be. Otherwise 16384 texels with 8 samples gives 3, and 4096 texels gives 2.
int QualitySettings::LevelForDevice(std::string_view vendor, std::string_view renderer, int maxTextureSize,
                                    int maxSamples) {
    for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader", "lavapipe"})
        if (Contains(renderer, soft) || Contains(vendor, soft)) return kMediumLevel;
    if (maxTextureSize < 8192 || maxSamples < 4) return kMediumLevel;
    return kDefaultLevel;
}

int QualitySettings::StartWithDeviceLevel(int deviceLevel) {
    const int count = static_cast<int>(std::size(kPresets));
    int level = std::clamp(deviceLevel, 0, count - 1);
    // A stored level outside the table is logged and passed over; the clamped device level then
    // replaces it in the preferences.
    if (EnginePrefs::HasKey(kLevelKey)) {
        int stored = EnginePrefs::GetInt(kLevelKey, -1);
        if (stored >= 0 && stored < count)
            level = stored;
        else
            Log::Warning("stored quality level " + std::to_string(stored) + " is not one of the " +
                         std::to_string(count) + " levels; the device's level " + std::to_string(level) +
                         " is used");
    }
    // Set before the level is applied, so that SetQualityLevel already stores it.
    S().storeLevel = true;
    SetQualityLevel(level, true);
    if (EnginePrefs::GetInt(kLevelKey, -1) != level) EnginePrefs::SetInt(kLevelKey, level);
    return level;
}

int QualitySettings::vSyncCount() {
    return S().vsync;
}
void QualitySettings::SetVSyncCount(int n) {
    S().vsync = std::clamp(n, 0, 4);
    Changed();
}

int QualitySettings::antiAliasing() {
    return S().aa;
}
void QualitySettings::SetAntiAliasing(int samples) {
    // Rounds down to a supported count: 6 gives 4, 3 gives 2, and 1 or a negative number gives 0.
    int v = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
    S().aa = v;
    Changed();
}

AnisotropicFiltering QualitySettings::anisotropicFiltering() {
    return S().aniso;
}
void QualitySettings::SetAnisotropicFiltering(AnisotropicFiltering a) {
    S().aniso = a;
    Changed();
}

int QualitySettings::anisotropicMinimum() {
    return S().anisoMin;
}
void QualitySettings::SetAnisotropicMinimum(int level) {
    // Kept within 1 to 16 but not rounded to a power of two: 3 stays 3.
    S().anisoMin = std::clamp(level, 1, 16);
    Changed();
}

int QualitySettings::masterTextureLimit() {
    return S().textureLimit;
}
void QualitySettings::SetMasterTextureLimit(int limit) {
    S().textureLimit = std::clamp(limit, 0, 3);
    Changed();
}

ShadowQuality QualitySettings::shadows() {
    return S().shadows;
}
void QualitySettings::SetShadows(ShadowQuality q) {
    S().shadows = q;
    Changed();
}

ShadowResolution QualitySettings::shadowResolution() {
    return S().shadowRes;
}
void QualitySettings::SetShadowResolution(ShadowResolution r) {
    S().shadowRes = r;
    Changed();
}

float QualitySettings::shadowDistance() {
    return S().shadowDistance;
}
void QualitySettings::SetShadowDistance(float m) {
    // NaN would pass through clamp, as its comparisons are false. Infinity is refused too, and
    // neither raises the version.
    if (!std::isfinite(m)) return;
    S().shadowDistance = std::clamp(m, 1.0f, 2000.0f);
    Changed();
}

float QualitySettings::renderScale() {
    return S().renderScale;
}
void QualitySettings::SetRenderScale(float v) {
    if (!std::isfinite(v)) return;
    S().renderScale = std::clamp(v, 0.25f, 2.0f);
    Changed();
}

int QualitySettings::targetFrameRate() {
    return S().targetFps;
}
void QualitySettings::SetTargetFrameRate(int fps) {
    // Stored as given, since zero and negative values have a meaning of their own.
    S().targetFps = fps;
    Changed();
}

const char* QualitySettings::ShadowQualityName(ShadowQuality q) {
    switch (q) {
        case ShadowQuality::Disable:
            return "Disable";
        case ShadowQuality::HardOnly:
            return "HardOnly";
        case ShadowQuality::All:
            return "All";
    }
    return "Disable";
}

std::optional<ShadowQuality> QualitySettings::ShadowQualityFromName(std::string_view n) {
    // Compares with the names ShadowQualityName gives, so both directions agree. The match is
    // exact, case included; a new enumerator must be added to this list as well.
    for (ShadowQuality q : {ShadowQuality::Disable, ShadowQuality::HardOnly, ShadowQuality::All})
        if (n == ShadowQualityName(q)) return q;
    return std::nullopt;
}

const char* QualitySettings::ShadowResolutionName(ShadowResolution r) {
    switch (r) {
        case ShadowResolution::Low:
            return "Low";
        case ShadowResolution::Medium:
            return "Medium";
        case ShadowResolution::High:
            return "High";
        case ShadowResolution::VeryHigh:
            return "VeryHigh";
    }
    return "Low";
}

std::optional<ShadowResolution> QualitySettings::ShadowResolutionFromName(std::string_view n) {
    for (ShadowResolution r : {ShadowResolution::Low, ShadowResolution::Medium, ShadowResolution::High,
                               ShadowResolution::VeryHigh})
        if (n == ShadowResolutionName(r)) return r;
    return std::nullopt;
}

// The side doubles with each step, so memory grows fourfold. The renderer lowers the size further
// where the GPU's texture limit is smaller.
int QualitySettings::ShadowMapSize(ShadowResolution r) {
    switch (r) {
        case ShadowResolution::Low:
            return 512;
        case ShadowResolution::Medium:
            return 1024;
        case ShadowResolution::High:
            return 2048;
        case ShadowResolution::VeryHigh:
            return 4096;
    }
    return 1024;
}

std::uint64_t QualitySettings::version() {
    return S().version;
}

int QualitySettings::AddListener(std::function<void()> f) {
    // Ids are not reused, even after Reset, so removing a stale id cannot hit a newer listener.
    int id = S().nextId++;
    S().listeners[id] = std::move(f);
    return id;
}

void QualitySettings::RemoveListener(int id) {
    S().listeners.erase(id);
}

void QualitySettings::Reset() {
    State& s = S();
    s.vsync = 1;
    s.renderScale = 1;
    s.targetFps = -1;
    s.anisoMin = 2;
    // Cleared before the level is set; otherwise the default would overwrite the player's stored
    // choice. Listeners stay registered and are told of the reset.
    s.storeLevel = false;
    SetQualityLevel(kDefaultLevel, true);
}

}  // namespace eng
