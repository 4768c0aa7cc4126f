#pragma once
// Quality settings of the renderer. Process-wide; every change takes effect from the next draw (the
// swap interval at once through the window), and each value is readable headless.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class ShadowQuality { Disable, HardOnly, All };
enum class ShadowResolution { Low, Medium, High, VeryHigh };
enum class AnisotropicFiltering { Disable, Enable, ForceEnable };

class QualitySettings {
public:
    // "Very Low", "Low", "Medium", "High", "Very High", "Ultra".
    static const std::vector<std::string>& names();
    static int GetQualityLevel();
    // Applies the level's preset of every value below (out-of-range levels are clamped).
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);

    static int vSyncCount();
    static void SetVSyncCount(int n);  // 0 off, 1 every frame, 2 every second
    static int antiAliasing();
    static void SetAntiAliasing(int samples);  // 0, 2, 4, 8 (others round down)
    static AnisotropicFiltering anisotropicFiltering();
    static void SetAnisotropicFiltering(AnisotropicFiltering a);
    // With ForceEnable, every texture filters with at least this level (2, 4, 8 or 16).
    static int anisotropicMinimum();
    static void SetAnisotropicMinimum(int level);
    // Mip levels skipped on every texture: 0 full size, 1 half, 2 quarter, 3 eighth.
    static int masterTextureLimit();
    static void SetMasterTextureLimit(int limit);
    static ShadowQuality shadows();
    static void SetShadows(ShadowQuality q);
    static ShadowResolution shadowResolution();
    static void SetShadowResolution(ShadowResolution r);
    static float shadowDistance();
    static void SetShadowDistance(float metres);
    // Scale of the 3-D view's pixels against the window (0.25..2); the 2-D layer stays sharp.
    static float renderScale();
    static void SetRenderScale(float s);
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);  // <= 0: as fast as possible

    // "Disable", "HardOnly", "All" and "Low", "Medium", "High", "VeryHigh".
    static const char* ShadowQualityName(ShadowQuality q);
    static std::optional<ShadowQuality> ShadowQualityFromName(std::string_view n);
    static const char* ShadowResolutionName(ShadowResolution r);
    static std::optional<ShadowResolution> ShadowResolutionFromName(std::string_view n);
    static int ShadowMapSize(ShadowResolution r);

    // Increases with every change; GPU state made under an older version is refreshed.
    static std::uint64_t version();
    // Called after every change (the window follows the swap interval with it).
    static int AddListener(std::function<void()> f);
    static void RemoveListener(int id);
    // The level a device gets before the player has chosen one: software rasterisers (every pixel
    // shaded on the CPU) and GPUs that cannot multisample 4x or hold 8192-texel textures get
    // "Medium" (no multisampling, filtered shadows near the camera); others the default "High".
    static int LevelForDevice(std::string_view vendor, std::string_view renderer, int maxTextureSize,
                              int maxSamples);
    // The game's first frame with a screen: applies the level stored by an earlier run ("QualityLevel"
    // of the engine's preferences), or on the first start `deviceLevel`, and stores it. From then
    // on every level change is stored, so the player's choice holds over restarts. Returns the level.
    static int StartWithDeviceLevel(int deviceLevel);

    // Back to the defaults ("High"), for tests; level changes are no longer stored.
    static void Reset();
};

}  // namespace eng
