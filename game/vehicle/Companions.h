#pragma once
// The companions of a trolleybus whose behaviour arrives with later subsystems: each keeps its back
// reference and its scene fields so vehicle templates can already set them; the controller calls them
// in their fixed places.
#include <vector>

#include "engine/core/object.h"

namespace game {

class Trolleybus;

// Speed readout of the vehicle under control.
class TrollSpeedometer {
public:
    void Init(Trolleybus* t) { main = t; }
    void UpdateSpeedometer(eng::Component* body) {}
    template <class V>
    void Reflect(V&) {}

private:
    Trolleybus* main = nullptr;
};

class TrollDoors {
public:
    void Init(Trolleybus* t) { main = t; }
    void UpdateDoors() {}
    bool opened = false;
    std::vector<eng::Vector3> doorPoses;  // local door positions passengers walk to
    template <class V>
    void Reflect(V& v) {
        v("doorPoses", doorPoses);
    }

private:
    Trolleybus* main = nullptr;
};

class TrollLights {
public:
    void Init(Trolleybus* t) { main = t; }
    void FixedUpdateLights(eng::Component* body) {}
    void UpdateLights() {}
    bool LeftBlinkerOn = false;
    bool RightBlinkerOn = false;
    bool avariyka = false;
    template <class V>
    void Reflect(V&) {}

private:
    Trolleybus* main = nullptr;
};

class TrollRepaints {
public:
    void Init(Trolleybus* t) { main = t; }
    template <class V>
    void Reflect(V&) {}

private:
    Trolleybus* main = nullptr;
};

class TrollStatistic {
public:
    void Init(Trolleybus* t) { main = t; }
    void UpdateStatistic() {}
    template <class V>
    void Reflect(V&) {}

private:
    Trolleybus* main = nullptr;
};

class TrollMirrors {
public:
    void Bind(Trolleybus* t) { main = t; }
    void UpdateMirrors() {}
    template <class V>
    void Reflect(V&) {}

private:
    Trolleybus* main = nullptr;
};

}  // namespace game
