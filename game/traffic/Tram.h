#pragma once
// Trams: background traffic on closed tracks, moved by their transforms without physics. A `Tram`
// body is carried by two `Bogie`s that walk the track's waypoints; the body sits on the rear bogie
// and faces the front one. `TramAI` sets the speed along fixed ramps, looks ahead with three rays,
// stops for trolleybuses and red signals and puts a tram that blocked a trolleybus for 15 s back at
// its starting place. `TramWires` draws the overhead wires through a chain of `TramOpora` supports.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/render/effects.h"
#include "game/traffic/Path.h"

namespace game {

class Bogie : public eng::Component {
public:
    eng::Transform* _transform = nullptr;  // taken at start
    eng::Transform* pivotPoint = nullptr;  // optional point the bogie is tied to
    float speed = 1;                       // m/s, written by the tram every physics step
    eng::Ref<WaypointContainer> waypointContainer;
    int currentWaypointIndex = 0;  // the waypoint the bogie heads for
    eng::Vector3 axis{0, 1, 0};    // local axis the wheel meshes spin about
    std::vector<eng::Ref<eng::SceneObject>> Wheels;

    void Start() override;
    void FixedUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("pivotPoint", pivotPoint);
        v("speed", speed);
        v("waypointContainer", waypointContainer);
        v("currentWaypointIndex", currentWaypointIndex);
        v("axis", axis);
        v("Wheels", Wheels);
    }

private:
    eng::Task FollowPivot();
};

class Tram : public eng::Component {
public:
    eng::Transform* _transform = nullptr;  // taken at start
    eng::Ref<Bogie> frontBogie, rearBogie;
    float speed = 1;  // m/s, written by TramAI
    eng::Ref<WaypointContainer> currentRoute;
    eng::Ref<Tram> tail;  // a coupled following car, given the same speed

    void Start() override;
    void FixedUpdate() override;
    // Both bogies head for the first waypoint again (meant for scene events).
    void ResetPoint();

    template <class V>
    void Reflect(V& v) {
        v("frontBogie", frontBogie);
        v("rearBogie", rearBogie);
        v("speed", speed);
        v("currentRoute", currentRoute);
        v("tail", tail);
    }
};

class TramAI : public eng::Component {
public:
    float sensorSideOffset = 0.4f;
    float sensorEndShift = 1;
    float sensorLength = 3;
    eng::Transform* lookPos = nullptr;  // where the rays start and which way is ahead
    eng::Ref<Tram> tram;                // taken at start
    eng::Ref<eng::SceneObject> troll;   // root of the trolleybus the rays last saw
    bool useBrake = false;
    bool isStopped = false;
    bool isDriving = true;
    bool debugThisTram = false;
    float checkInterval = 0.3f;
    float brakeTime = 1;
    float razgonTime = 3;
    float maxSpeed = 3;
    std::vector<eng::Ref<eng::SceneObject>> tramParts;
    std::vector<eng::Vector3> partsPoses;  // filled when created
    std::vector<eng::Ref<Bogie>> bogies;
    std::vector<int> bogiesStartWP;  // filled when created

    // What the first ray that hit saw in the last sensing pass (for the state dump): the object's
    // name and tag, and which ray (0 centre, -1 left, +1 right); empty when no ray hit anything.
    const std::string& seenObject() const { return seenObject_; }
    const std::string& seenTag() const { return seenTag_; }
    int seenRay() const { return seenRay_; }
    // Times the tram was put back at its starting place.
    int resets() const { return resets_; }

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // A stop ramp, a resume ramp (meant for scene events; the speed check uses them too).
    void StopTram();
    void ResumeTram();

    template <class V>
    void Reflect(V& v) {
        v("sensorSideOffset", sensorSideOffset);
        v("sensorEndShift", sensorEndShift);
        v("sensorLength", sensorLength);
        v("lookPos", lookPos);
        v("debugThisTram", debugThisTram);
        v("checkInterval", checkInterval);
        v("brakeTime", brakeTime);
        v("razgonTime", razgonTime);
        v("maxSpeed", maxSpeed);
        v("tramParts", tramParts);
        v("bogies", bogies);
    }

private:
    std::string Prefix() const;  // "Трамвай '<name>"
    eng::Task CheckSpeed();
    eng::Task StopRamp();
    eng::Task ResumeRamp();
    eng::Task AntiLag();
    eng::Task Despawner();
    void PutBack();
    // One ramp at a time: a new ramp ends the one running, so a resume ramp that a stop interrupted
    // cannot speed the tram up again behind the stop's back.
    eng::TaskHandle ramp_;
    std::string seenObject_, seenTag_;
    int seenRay_ = 0;
    int resets_ = 0;
};

// A support of the tram's overhead line: the points where its two wires hang.
class TramOpora : public eng::Component {
public:
    eng::Transform* LeftWire = nullptr;
    eng::Transform* RightWire = nullptr;

    template <class V>
    void Reflect(V& v) {
        v("LeftWire", LeftWire);
        v("RightWire", RightWire);
    }
};

// Draws the two wires of a tram line as lines through its supports (the supports among its child
// objects, in hierarchy order; the lines are open, so a closed line repeats its first support last).
class TramWires : public eng::Component {
public:
    std::vector<eng::Ref<TramOpora>> stolbi;
    eng::Color wireColor{0, 0, 0, 1};
    float lineWidth = 0.1f;

    eng::LineRenderer* rightLine() const { return right_.get(); }
    eng::LineRenderer* leftLine() const { return left_.get(); }

    void Start() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("wireColor", wireColor);
        v("lineWidth", lineWidth);
    }

private:
    eng::LineRenderer* MakeLine(const char* name);
    eng::Ref<eng::LineRenderer> right_, left_;
};

// Marks a tram whose decisions are watched in the editor; it has no behaviour of its own.
class TramDebugControl : public eng::Component {
public:
    template <class V>
    void Reflect(V&) {}
};

// Registers the tram components with the scene loader.
void RegisterTramComponents();

}  // namespace game
