#pragma once
// A trolley pole and the small parts of the pole assembly: the detectable tip, the rope reel and the
// pivot anchor.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/physics/collider.h"
#include "engine/render/effects.h"
#include "game/vehicle/WireNeighbourhood.h"

namespace game {

class Trolleybus;

class Shtanga : public eng::Component {
public:
    float radius = 0.2f;  // m: contact search around the tip while raised
    float bigRadius = 3;  // m: wire search around the tip while lowered
    float speed = 1;      // degrees per second of yaw added after each aim
    // The polarity of the wires this pole takes: "WirePlus" (the left wire of every pair, the left
    // pole's) or "WireMinus" (the right wire, the right pole's). Two poles never share a wire.
    std::string wireTag = "WirePlus";
    eng::Transform* connectPoint = nullptr;  // the tip (current collector)
    eng::Transform* pivotPoint = nullptr;    // the pivot on the roof
    eng::Transform* offPoint = nullptr;      // the hook the lowered pole points at
    bool _contact = false;                   // raised
    bool isConnected = false;                // the tip touched a wire in the last physics step
    bool canSearch = true;                   // the AI re-raise task may act
    eng::Ref<eng::SceneObject> wire;
    std::vector<eng::Ref<eng::Collider>> wires;
    eng::Ref<Trolleybus> trolleybus;
    float NoContactTimer = 0;  // s since the pole last touched a wire
    eng::Vector4 cachedRotation{0, 0, 0, 0};
    float searchTime = 0.3f;

    // Raises a lowered pole (only when a wire was seen within bigRadius) or lowers a raised one.
    void ShtangaOnOff();
    // Lowers the pole and forgets its wire.
    void Reset();
    // Which way the pair of a wire point hangs, from the partner pole's polarity: +1 when the other
    // wire of the pair is beside it on the partner pole's side (a pair running this vehicle's way),
    // -1 when it is only on the far side (the oncoming lane's pair, which hangs the other way round),
    // 0 when there is none or no partner to tell by.
    int PairSide(eng::Vector3 wirePoint) const;
    const WireNeighbourhood& wiresNearTip() const { return nearTip_; }

    void Start() override;
    void FixedUpdate() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("radius", radius);
        v("bigRadius", bigRadius);
        v("speed", speed);
        v("wireTag", wireTag);
        v("connectPoint", connectPoint);
        v("pivotPoint", pivotPoint);
        v("offPoint", offPoint);
        v("canSearch", canSearch);
        v("trolleybus", trolleybus);
        v("searchTime", searchTime);
    }

private:
    eng::Task ReRaise();
    // The wire collider nearest to the pole among those carrying wireTag within r of the tip. A wire
    // with the partner pole's wire beside it on the partner's side (its own pair, running this
    // vehicle's way) wins over any other: the oncoming lane's pair lies the other way round.
    eng::Collider* NearestWire(float r, std::vector<eng::Ref<eng::Collider>>* all, eng::Vector3* aim);
    void Aim(eng::Vector3 target);
    // The wires about the tip, searched anew only when the tip has left them behind.
    mutable WireNeighbourhood nearTip_;
};

// On the pole tip: makes the tip a small kinematic sphere that trigger volumes (wire switches) notice.
class TrollShtangi : public eng::Component {
public:
    eng::Ref<eng::SceneObject> troll;  // the vehicle's root object
    eng::Ref<Trolleybus> trolleybus;   // taken from troll at start

    void Start() override;

    template <class V>
    void Reflect(V& v) {
        v("troll", troll);
    }
};

// Draws the retriever rope from the reel to the pole.
class Baraban : public eng::Component {
public:
    eng::Transform* _obj1 = nullptr;  // the reel (own transform, taken at start)
    eng::Transform* _obj2 = nullptr;  // the rope's far end on the pole
    eng::Color lineColor{1, 0, 1, 1};
    float lineWidth = 0.1f;
    eng::Ref<eng::LineRenderer> line;

    void Start() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("_obj2", _obj2);
        v("lineColor", lineColor);
        v("lineWidth", lineWidth);
    }
};

// Keeps its object pinned to a pivot point.
class Anchor : public eng::Component {
public:
    eng::Transform* pivotPoint = nullptr;
    eng::Transform* _transform = nullptr;

    void OnEnable() override { _transform = &transform(); }
    void FixedUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("pivotPoint", pivotPoint);
    }
};

}  // namespace game
