#pragma once
// The signal cycle of one junction with two crossing directions, X and Z.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"

namespace game {

class TrafficLight : public eng::Component {
public:
    std::vector<eng::Ref<eng::SceneObject>> redLightX, greenLightX;
    std::vector<eng::Ref<eng::SceneObject>> redLightZ, greenLightZ;
    std::vector<eng::Ref<eng::SceneObject>> yellowLight;
    float XTime = 10;
    float ZTime = 10;
    float bufferTime = 5;
    bool notWorking = false;

    // The phase shown now, for the state dump: "XGreen", "XFlash", "XYellow", "ZGreen", "ZFlash",
    // "ZYellow", "Flashing" or "Off".
    const char* phase() const { return phase_; }

    void Start() override;

    template <class V>
    void Reflect(V& v) {
        v("redLightX", redLightX);
        v("greenLightX", greenLightX);
        v("redLightZ", redLightZ);
        v("greenLightZ", greenLightZ);
        v("yellowLight", yellowLight);
        v("XTime", XTime);
        v("ZTime", ZTime);
        v("bufferTime", bufferTime);
        v("notWorking", notWorking);
    }

private:
    eng::Task TrafficLightCycle();
    eng::Task Wait(float seconds);
    eng::Task Flash(std::vector<eng::Ref<eng::SceneObject>>& group);
    float newBufferTime = 0;
    const char* phase_ = "Off";
};

void SetGroupActive(std::vector<eng::Ref<eng::SceneObject>>& group, bool on);

}  // namespace game
