#pragma once
// The rear-view mirrors of a vehicle: `Mirror` sits on the mirror assembly and draws the cameras under
// it at the rate the player chose ("MirrorsFrequncy"); below the highest rate the cameras stay off and
// are drawn by hand, since every mirror picture costs a whole extra view of the scene.
// `TrollMirrors` hands the two mirror pictures to the vehicle under control only, while mirrors are
// switched on ("Mirrors").
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/render/camera.h"
#include "engine/scene/reflect.h"

namespace game {

class Trolleybus;

class Mirror : public eng::Component {
public:
    enum class FrameRateMode { Economy = 0, Medium = 1, High = 2, Realtime = 3 };

    FrameRateMode currentMode = FrameRateMode::Medium;
    std::vector<eng::Ref<eng::Camera>> cameras;      // found under the object when first enabled
    std::array<float, 4> frameRates{5, 15, 30, 60};  // pictures a second for each mode

    template <class V>
    void Reflect(V& v) {
        v("currentMode", currentMode);
    }

    // The stored mode as a mode, out-of-range values falling back to Economy (the stored default).
    static FrameRateMode StoredMode();

    void SetMode(FrameRateMode newMode);
    void SetToEconomy() { SetMode(FrameRateMode::Economy); }
    void SetToMedium() { SetMode(FrameRateMode::Medium); }
    void SetToHigh() { SetMode(FrameRateMode::High); }
    void SetToRealtime() { SetMode(FrameRateMode::Realtime); }

    // Passes of the refresh task that drew the cameras by hand (the state dump shows it).
    long long refreshes() const { return refreshes_; }
    bool refreshRunning() const { return task_.running(); }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ApplyMode();
    eng::Task Refresh();
    eng::TaskHandle task_;
    long long refreshes_ = 0;
    bool camerasKnown_ = false;
};

class TrollMirrors {
public:
    std::shared_ptr<eng::RenderTexture> mirrorLeft, mirrorRight;
    eng::Ref<eng::Camera> left, right;
    eng::Ref<eng::SceneObject> mirrors;  // the mirror assembly: cameras and the pictures on the glass
    // Every vehicle shares the two pictures: only the one under control draws into them.
    std::string mirrorLeftName = "MirrorLeft", mirrorRightName = "MirrorRight";

    template <class V>
    void Reflect(V& v) {
        v("left", left);
        v("right", right);
        v("mirrors", mirrors);
        v("mirrorLeft", mirrorLeftName);
        v("mirrorRight", mirrorRightName);
    }

    void Init(Trolleybus* t);
    // Every physics step.
    void UpdateMirrors();
    // Mirrors on in the settings ("Mirrors" not 0).
    static bool Enabled();

private:
    Trolleybus* main = nullptr;
};

}  // namespace game

namespace eng {
template <>
struct EnumNames<game::Mirror::FrameRateMode> {
    static constexpr const char* names[] = {"Economy", "Medium", "High", "Realtime"};
};
}  // namespace eng
