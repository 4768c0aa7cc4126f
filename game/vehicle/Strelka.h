#pragma once
// A wire switch (frog): routes the poles onto the left or right branch by enabling one branch's wire
// colliders while the poles pass, then opens both again.
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/physics/collider.h"

namespace game {

class Trolleybus;

class Strelka : public eng::Component {
public:
    enum class Type { Switcher = 0, SoundOnly = 1 };
    Type type = Type::Switcher;
    std::vector<eng::Ref<eng::MeshCollider>> toLeft;
    std::vector<eng::Ref<eng::MeshCollider>> toRight;
    std::vector<std::string> routesToLeft;
    std::vector<std::string> routesToRight;
    eng::Color color{1, 1, 1, 1};
    eng::Transform* arrow = nullptr;
    std::string clip;  // content path of the sound of a pole passing
    eng::Ref<eng::AudioSource> source;
    eng::Ref<Trolleybus> trolleybus;  // the vehicle whose pole tip is inside the volume

    // Branch decided for the last vehicle: -1 left, +1 right, 0 both open.
    int branchState() const;

    void Start() override;
    void OnTriggerEnter(eng::Collider& other) override;
    void OnTriggerExit(eng::Collider& other) override;

    template <class V>
    void Reflect(V& v) {
        v("switchType", type);  // "type" names the component itself in scene files
        v("toLeft", toLeft);
        v("toRight", toRight);
        v("routesToLeft", routesToLeft);
        v("routesToRight", routesToRight);
        v("color", color);
        v("arrow", arrow);
        v("clip", clip);
    }

private:
    eng::Task SwitchTask();
    void RouteRule(Trolleybus& t);
    void ThrottleRule(float v);
    void SetBranches(bool left, bool right);
    void SetArrow(float x);
};

}  // namespace game
