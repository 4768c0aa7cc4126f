#include "game/vehicle/TrollAI.h"

#include <algorithm>
#include <cmath>

#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/traffic/BrakeZone.h"
#include "game/traffic/Path.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void TrollAI::BuildRays() {
    const float F = sensorFrontOffset, S = sensorSideOffset, E = sensorEndShift, L = sensorLength;
    sensorRays = {
        {{0, 0, -F}, {0, 0, -L}, "Center", false},
        {{-S, 0, -F}, {0, 0, -L}, "Left", false},
        {{-S, 0, -F}, {-E, 0, -L}, "Left Diagonal", false},
        {{S, 0, -F}, {0, 0, -L}, "Right", false},
        {{S, 0, -F}, {E, 0, -L}, "Right Diagonal", false},
        {{-S, 0, -F / 3}, {-2 * E, 0, -L}, "Side Left", true},
    };
    priorityRays = {
        {{S, 0, -F}, {E, 0, -L / 1.1f}, "Left Diagonal", false},
        {{S, 0, -F / 3}, {20 * E, 0, -1}, "Side Left", true},
    };
}

void TrollAI::Init(Trolleybus* t) {
    main = t;
    BuildRays();
    if (Path* p = main->path.get()) main->nextWaypoint = p->NearestWaypoint(main->transform().position());
    if (boost) main->StartTask(StuckPush());
}

// Steering demand towards the waypoint at `target`, and the advance to the next one once either the
// body's centre or one of its sides (half the width out) is within the threshold.
void TrollAI::SteerTowards(eng::Vector3 target, int waypointCount) {
    Trolleybus& m = *main;
    eng::Transform& body = m.transform();
    const eng::Vector3 P = body.position();
    eng::Vector3 T = target;
    T.y = P.y;
    const eng::Vector3 side = body.right() * (m.vehicleWidth * 0.5f);
    const float g = std::fmin(eng::Vector3::Distance(T, P), std::fmin(eng::Vector3::Distance(T, P - side),
                                                                      eng::Vector3::Distance(T, P + side)));
    if (g <= distanceTreshold) m.nextWaypoint = NextWaypointIndex(m.nextWaypoint, waypointCount);
    const float x = body.InverseTransformPoint(T).x;
    if (g > 0) m.steeringInput = x / g * -1.15f;
}

void TrollAI::UpdateAI() {
    Trolleybus& m = *main;
    if (!m.AI) return;
    if (m.nextWaypoint == -1) {
        m.motorInput = 0;
        m.steeringInput = 0;
        m.isBraking = true;
        return;
    }
    // An AI vehicle always has traction power, except one that carries a battery: that one runs on
    // its charge, so the battery alone decides.
    if (!m.HasBattery()) m.isOn = true;

    Path* path = m.path.get();
    const int n = path ? path->count() : 0;
    if (!path || n == 0) {
        if (path) m.nextWaypoint = -1;  // a route without points is no route
        m.motorInput = 0;
        m.steeringInput = 0;
        m.isBraking = true;
    } else {
        // An index the route does not have (a stale save, an edited route) starts the route again.
        if (m.nextWaypoint < 0 || m.nextWaypoint >= n) m.nextWaypoint = 0;
        if (Waypoint* w = path->waypoints[static_cast<size_t>(m.nextWaypoint)].get()) {
            SteerTowards(w->position(), n);
        } else {
            m.nextWaypoint = NextWaypointIndex(m.nextWaypoint, n);  // a removed waypoint is passed over
        }
        if (m.isOn && !m.isBraking && !onStop) m.motorInput = 1;
    }

    // Pole watchdog: one pole on the wire and the other off for 3 s -> both down.
    if (m.shtangi.size() >= 2 && m.shtangi[0] && m.shtangi[1]) {
        bool a = m.shtangi[0]->isConnected, b = m.shtangi[1]->isConnected;
        if (a != b) {
            shtangiTimeout += eng::Time::deltaTime();
            if (shtangiTimeout >= 3.0f) {
                for (auto& s : m.shtangi)
                    if (s) s->Reset();
                shtangiTimeout = 0;
            }
        } else {
            shtangiTimeout = 0;
        }
    }
}

void TrollAI::Brain(eng::Rigidbody& rb) {
    Trolleybus& m = *main;
    whatISee = nullptr;
    if (!m.AI) {
        AnnounceAtJunctions(rb);
        return;
    }
    // Without a waypoint to drive to the vehicle stays as the frame work left it: braked. (Driving on
    // the rays alone would send it straight ahead at full throttle on a route with no points.)
    if (!m.path || m.nextWaypoint == -1) {
        if (junction) LeaveJunction();
        return;
    }
    if (onStop) {
        m.isBraking = true;
    } else if (!m.isOn) {
        // Without traction power (a battery nearly empty) the vehicle creeps on what is left; it still
        // looks ahead and brakes for what it sees, or it would push whatever stands in its way.
        if (ObstacleAhead(rb)) {
            m.isBraking = true;
        } else {
            m.motorInput = 0.2f;
            m.isBraking = false;
        }
    } else if (GiveWay(rb)) {
        m.isBraking = true;
    } else if (PriorityGranted()) {
        m.motorInput = 1;
        m.isBraking = false;
    } else if (ObstacleAhead(rb)) {
        m.isBraking = true;
    } else {
        m.motorInput = 1;
        m.isBraking = false;
    }
}

namespace {
// The colliders about a table of sensor rays, gathered once for all of them.
eng::RayGroup GatherRays(Trolleybus& m, const std::vector<TrollAI::SensorRay>& rays, float length) {
    eng::Transform& body = m.transform();
    eng::Vector3 lo = body.position(), hi = lo;
    for (const TrollAI::SensorRay& ray : rays) {
        const eng::Vector3 origin = body.position() + body.rotation() * ray.startOffset;
        const eng::Vector3 end = origin + (body.rotation() * ray.direction).normalized() * length;
        lo = eng::Vector3::Min(lo, eng::Vector3::Min(origin, end));
        hi = eng::Vector3::Max(hi, eng::Vector3::Max(origin, end));
    }
    const eng::Vector3 pad{0.01f, 0.01f, 0.01f};
    return eng::Physics::world().GatherRays(lo - pad, hi + pad);
}

template <class Fn>
void CastRay(Trolleybus& m, const eng::RayGroup& group, const TrollAI::SensorRay& ray, float length,
             Fn&& onHit) {
    eng::Transform& body = m.transform();
    eng::Vector3 origin = body.position() + body.rotation() * ray.startOffset;
    eng::Vector3 dir = (body.rotation() * ray.direction).normalized();
    if (dir.sqrMagnitude() == 0.0f) return;
    eng::SceneObject* own = m.thisTrollRoot.get();
    for (const eng::RaycastHit& hit : eng::Physics::world().RaycastAll(group, origin, dir, length)) {
        eng::SceneObject& obj = hit.collider->gameObject();
        if (own && &obj == own) continue;
        if (!onHit(hit, obj)) return;  // the ray ends here
    }
}
}  // namespace

bool TrollAI::PriorityGranted() {
    Trolleybus& m = *main;
    eng::SceneObject* own = m.thisTrollRoot.get();
    bool granted = false;
    const eng::RayGroup group = GatherRays(m, priorityRays, sensorLength);
    for (const SensorRay& ray : priorityRays) {
        CastRay(m, group, ray, sensorLength, [&](const eng::RaycastHit&, eng::SceneObject& obj) {
            if (obj.CompareTag("Separator")) return false;
            if (obj.CompareTag("Trolleybus")) {
                if (BotBrake* bb = obj.GetComponent<BotBrake>()) {
                    whatISee = bb->troll;
                    Trolleybus* other = bb->_troll.get();
                    if (other && other != &m && own && other->trollAI.whatISee.get() == own) {
                        granted = true;
                        return false;
                    }
                }
            }
            return true;
        });
        if (granted) return true;
    }
    return false;
}

bool TrollAI::ObstacleAhead(eng::Rigidbody& rb) {
    Trolleybus& m = *main;
    bool obstacle = false;
    const eng::RayGroup group = GatherRays(m, sensorRays, sensorLength);
    for (const SensorRay& ray : sensorRays) {
        CastRay(m, group, ray, sensorLength, [&](const eng::RaycastHit&, eng::SceneObject& obj) {
            if (obj.CompareTag("Separator")) return false;
            if (obj.CompareTag("Trolleybus")) {
                obstacle = true;
                if (BotBrake* bb = obj.GetComponent<BotBrake>()) whatISee = bb->troll;
                return false;
            }
            if (obj.CompareTag("RedLight")) {
                BrakeZone* zone = obj.GetComponent<BrakeZone>();
                if (!zone || rb.velocity().magnitude() >= zone->speedLimit) {
                    obstacle = true;
                    return false;
                }
            }
            return true;
        });
        if (obstacle) break;
    }
    if (!obstacle) whatISee = nullptr;
    return obstacle;
}

// The passage of the route whose stretch of waypoints holds the one driven to; of two that overlap,
// the one left first (the junction still being cleared).
const JunctionPassage* TrollAI::CurrentPassage() const {
    const Path* path = main->path.get();
    const int n = path ? path->count() : 0;
    const int next = main->nextWaypoint;
    if (n == 0 || next < 0) return nullptr;
    const JunctionPassage* best = nullptr;
    int bestLeft = n;
    for (const JunctionPassage& p : path->junctions) {
        if (!p.junction) continue;
        const int span = ((p.to - p.from) % n + n) % n;
        const int done = ((next - p.from) % n + n) % n;
        if (done > span) continue;
        if (span - done < bestLeft) {
            bestLeft = span - done;
            best = &p;
        }
    }
    return best;
}

void TrollAI::LeaveJunction() {
    if (Junction* j = junction.get()) j->Leave(*main);
    junction = nullptr;
    junctionWay = -1;
    junctionWays.clear();
    junctionDistance = 0;
    insideJunction = false;
    givingWay = false;
    givingWayTo = nullptr;
}

namespace {
// What the junction rule takes of a bus's braking: it brakes for a junction once it could stop just
// short of the entry with this deceleration, plus a margin.
constexpr float kGiveWayDeceleration = 3.0f;
constexpr float kGiveWayMargin = 2.5f;

eng::Vector3 Flat(eng::Vector3 v) {
    v.y = 0;
    return v.normalized();
}
}  // namespace

bool TrollAI::GiveWay(eng::Rigidbody& rb) {
    Trolleybus& m = *main;
    const JunctionPassage* at = CurrentPassage();
    Junction* j = at ? at->junction.get() : nullptr;
    if (!j || at->way < 0 || at->way >= static_cast<int>(j->ways.size())) {
        if (junction) LeaveJunction();
        return false;
    }
    if (junction.get() != j || junctionWay != at->way) {
        LeaveJunction();
        junction = j;
        junctionWay = at->way;
    }
    if (junctionWays.size() != 1 || junctionWays[0] != at->way) junctionWays = {at->way};
    const JunctionWay& way = j->ways[static_cast<size_t>(at->way)];
    eng::Transform& body = m.transform();
    eng::Vector3 front = body.position() + Flat(body.rotation() * eng::Vector3::back()) * sensorFrontOffset;
    eng::Vector3 toEntry = way.entry - front;
    toEntry.y = 0;
    junctionDistance = eng::Vector3::Dot(toEntry, Flat(way.entryHeading));
    // Once its front is a metre into the junction the driver is committed and goes on.
    insideJunction = insideJunction || junctionDistance < -1.0f;
    const float speed = rb.velocity().magnitude();
    const Trolleybus* holder = nullptr;
    givingWay = j->Report(m, at->way, junctionDistance, speed, insideJunction, &holder);
    givingWayTo = const_cast<Trolleybus*>(holder);
    if (!givingWay) return false;
    return junctionDistance <= speed * speed / (2 * kGiveWayDeceleration) + kGiveWayMargin;
}

const std::vector<eng::Ref<Junction>>& TrollAI::Junctions() {
    // The junctions come with the map and stay as it was built, and a vehicle lives in one map: one
    // look over the whole scene finds them. A map without any is looked at again now and then (a
    // look costs a walk over every object).
    const double now = eng::Time::timeAsDouble();
    if (junctionsFound_ < 0 ||
        (junctions_.empty() && (now < junctionsFound_ || now - junctionsFound_ > 5.0))) {
        junctions_.clear();
        for (Junction* j : main->world().FindObjectsOfType<Junction>()) junctions_.emplace_back(j);
        junctionsFound_ = now;
    }
    return junctions_;
}

void TrollAI::AnnounceAtJunctions(eng::Rigidbody& rb) {
    Trolleybus& m = *main;
    eng::Transform& body = m.transform();
    const eng::Vector3 heading = Flat(body.rotation() * eng::Vector3::back());
    const eng::Vector3 front = body.position() + heading * sensorFrontOffset;
    const float speed = rb.velocity().magnitude();
    givingWay = false;  // the player decides
    givingWayTo = nullptr;
    auto toEntry = [&front](const JunctionWay& w) {
        eng::Vector3 d = w.entry - front;
        d.y = 0;
        return eng::Vector3::Dot(d, Flat(w.entryHeading));
    };

    // Once in, it holds every way it may be on until it has driven out by one of them (or away).
    if (Junction* j = junction.get(); j && insideJunction && !junctionWays.empty()) {
        bool out = !j->Near(front);
        for (int w : junctionWays) out = out || j->LeftBy(w, front, heading);
        if (!out) {
            junctionDistance = toEntry(j->ways[static_cast<size_t>(junctionWays.front())]);
            j->Announce(m, junctionWays, junctionDistance, speed, true);
            return;
        }
        LeaveJunction();
    }

    Junction* at = nullptr;
    std::vector<int> ways;
    float distance = 0;
    bool inside = false;
    // Seen approaching already: it keeps those ways while it stays roughly in their lane (a driver
    // drifts in the lane and cuts into the junction), and is in once it is in the junction's middle.
    if (Junction* j = junction.get(); j && !junctionWays.empty()) {
        std::vector<int> still = j->WaysAhead(front, heading, 10.0f + speed * j->gapSeconds, nullptr, true);
        std::erase_if(still, [this](int w) {
            return std::find(junctionWays.begin(), junctionWays.end(), w) == junctionWays.end();
        });
        if (!still.empty() || j->Covers(front)) {
            at = j;
            inside = still.empty();
            ways = still.empty() ? junctionWays : std::move(still);
            distance = toEntry(j->ways[static_cast<size_t>(ways.front())]);
        }
    }
    // Approaching: the nearest junction ahead whose approach lane it is on, looking as far ahead as
    // the drivers there look out for it.
    if (!at)
        for (const eng::Ref<Junction>& ref : Junctions()) {
            Junction* j = ref.get();
            if (!j) continue;
            float d = 0;
            std::vector<int> w = j->WaysAhead(front, heading, 10.0f + speed * j->gapSeconds, &d);
            if (!w.empty() && (!at || d < distance)) {
                at = j;
                ways = std::move(w);
                distance = d;
            }
        }
    // In a junction's middle without having come down one of its approaches (put there, turned
    // round, come out of a yard): it may be on any of its ways.
    if (!at)
        for (const eng::Ref<Junction>& ref : Junctions()) {
            Junction* j = ref.get();
            if (!j || !(j->Covers(front) || j->Covers(body.position()))) continue;
            at = j;
            for (size_t i = 0; i < j->ways.size(); ++i) ways.push_back(static_cast<int>(i));
            distance = toEntry(j->ways.front());
            inside = true;
            break;
        }
    if (!at) {
        if (junction) LeaveJunction();
        return;
    }
    // A route followed through here names the way, when it is one of those the lane allows.
    if (const JunctionPassage* p = CurrentPassage();
        p && p->junction.get() == at && std::find(ways.begin(), ways.end(), p->way) != ways.end())
        ways = {p->way};
    if (junction.get() != at) {
        LeaveJunction();
        junction = at;
    }
    junctionWays = std::move(ways);
    junctionWay = junctionWays.size() == 1 ? junctionWays.front() : -1;
    junctionDistance = distance;
    // Like an AI driver, it is in once its front is a metre past the entry.
    insideJunction = inside || distance < -1.0f;
    at->Announce(m, junctionWays, junctionDistance, speed, insideJunction);
}

eng::Task TrollAI::StuckPush() {
    for (;;) {
        co_await eng::WaitSeconds{1.0f};
        co_await eng::WaitUntil{[this] {
            Trolleybus& m = *main;
            return m.AI && m.isOn && !m.isBraking && m.motorInput == 1.0f && m.carRigidbody &&
                   m.carRigidbody->velocity().magnitude() < 1.0f;
        }};
        Trolleybus& m = *main;
        m.carRigidbody->SetVelocity(m.transform().rotation() * eng::Vector3::back() * boostValue);
        co_await eng::NextFrame{};
    }
}

}  // namespace game
