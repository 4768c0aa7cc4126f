#pragma once
// Brings a view back when none is left: if no camera tagged "MainCamera" is on, the vehicle
// under control gets its first view again. It looks every couple of seconds while the game runs,
// and every frame while it stands paused (when the timed watch cannot run).
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"

namespace eng {
class Camera;
}

namespace game {

class Switcher;

class NoCamFixer : public eng::Component {
public:
    eng::Ref<Switcher> switcher;
    std::vector<eng::Ref<eng::Camera>> cams;

    template <class V>
    void Reflect(V&) {}

    void Start() override;
    void Update() override;

    // Every camera of the scene whose object is tagged "MainCamera".
    void CollectCameras();
    bool AnyEnabled() const;
    int fixes() const { return fixes_; }

private:
    eng::Task Watch();
    void Fix();
    bool pausedTried_ = false;  // one try per pause: a vehicle without views would log every frame
    int fixes_ = 0;
};

}  // namespace game
