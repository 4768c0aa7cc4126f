#pragma once
// Right of way at a junction. The map lists the ways through it (from the end of an approach lane to
// the start of a leaving lane), which ways cross or merge inside the junction, and which of those
// each way gives way to: a left turn to oncoming traffic going straight or right, a side road to the
// priority road, otherwise the vehicle coming from the right; at a junction with signals only ways of
// the same green give way to each other. Every AI driver heading through reports where it is on its
// way each physics step and learns whether it may enter. A vehicle driven by hand announces itself
// too, with every way it may be taking: the AI gives way to it by the same rules, and it never waits.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"

namespace game {

class Trolleybus;

struct JunctionWay {
    std::string name;                  // "Frunze St northbound SE-E1 to Oktyabrskaya St westbound E1-M3"
    std::string turn;                  // "left", "straight" or "right"
    eng::Vector3 entry, entryHeading;  // where the approach lane ends, and the heading there
    eng::Vector3 exit, exitHeading;    // where the leaving lane starts
    std::vector<int> conflicts;        // ways whose lanes cross or merge with this one in the junction
    std::vector<int> yieldsTo;         // those of them this way gives way to

    template <class V>
    void Reflect(V& v) {
        v("name", name);
        v("turn", turn);
        v("entry", entry);
        v("entryHeading", entryHeading);
        v("exit", exit);
        v("exitHeading", exitHeading);
        v("conflicts", conflicts);
        v("yieldsTo", yieldsTo);
    }
};

// Where a route passes a junction: the way it takes, and the waypoints between which its drivers
// look at the junction (from some way before the entry to a body length after the exit).
struct JunctionPassage {
    eng::Ref<class Junction> junction;
    int way = 0;
    int from = 0;  // first waypoint of the approach
    int to = 0;    // the waypoint after the way's exit; reaching it leaves the junction

    template <class V>
    void Reflect(V& v) {
        v("junction", junction);
        v("way", way);
        v("from", from);
        v("to", to);
    }
};

class Junction : public eng::Component {
public:
    std::vector<JunctionWay> ways;
    bool signalled = false;
    float gapSeconds = 4.5f;     // a vehicle with right of way nearer in time than this is waited for
    float closeDistance = 1.5f;  // ... and one this near its entry, whatever its speed (a vehicle held
                                 // by its red light stands further back)

    // One driver's place on its way this step: `distance` from its front to the way's entry (negative
    // once past it), `inside` once it has entered. True when it must give way; `holder` then names
    // the vehicle it waits for.
    bool Report(Trolleybus& vehicle, int way, float distance, float speed, bool inside,
                const Trolleybus** holder = nullptr);
    // A vehicle driven by hand, which may be taking any of `ways` (one when its route says which):
    // the drivers give way to it as to one on any of them. It is never told to wait.
    void Announce(Trolleybus& vehicle, const std::vector<int>& ways, float distance, float speed,
                  bool inside);
    // The driver has left the junction (or turned away from it).
    void Leave(const Trolleybus& vehicle);

    // Where the ways start and end, for a vehicle that has no route to say which way it takes.
    // The ways whose approach lane a front at `front`, heading along `heading`, is on: aligned with
    // the lane, within half a lane of its line and at most `reach` short of its entry (or a few
    // metres past it: a driver a metre past counts as in the junction). `distance` gets the distance to the
    // nearest of those entries.
    // `keeping` widens lane and angle for a vehicle already seen on one of them (it cuts a corner,
    // drifts in its lane).
    std::vector<int> WaysAhead(eng::Vector3 front, eng::Vector3 heading, float reach, float* distance,
                               bool keeping = false) const;
    // Whether a point lies in the junction: on the lane of one of its ways, between entry and exit.
    bool Covers(eng::Vector3 point) const;
    // Whether a point is anywhere about the junction (its middle and the first metres of its lanes).
    bool Near(eng::Vector3 point) const;
    // Whether a front at `front`, heading along `heading`, has driven out of the junction by `way`:
    // on the leaving lane, a body length past its start.
    bool LeftBy(int way, eng::Vector3 front, eng::Vector3 heading) const;

    // Who is at the junction now, for the state dump.
    struct Claim {
        eng::Ref<Trolleybus> vehicle;
        std::vector<int> ways;  // one for an AI driver; those it may take for one driven by hand
        float distance = 0, speed = 0;
        bool inside = false;
        bool yielding = false;
        bool byHand = false;  // driven by hand: announced, never waiting
        long arrival = 0;     // order of arrival: of two drivers waiting for each other the first goes
        double seen = 0;      // game time of its last report
    };
    std::vector<Claim> claims() const;

    template <class V>
    void Reflect(V& v) {
        v("ways", ways);
        v("signalled", signalled);
        v("gapSeconds", gapSeconds);
        v("closeDistance", closeDistance);
    }

private:
    bool Fresh(const Claim& c, double now) const;
    // The claim of `vehicle` for `ways`, made afresh (a new arrival) when its ways changed.
    Claim& ClaimOf(Trolleybus& vehicle, const std::vector<int>& ways, double now);
    std::vector<Claim> claims_;
    long arrivals_ = 0;
};

}  // namespace game
