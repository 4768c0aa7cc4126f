#pragma once
// A long run of AI trolleybuses with a watch on every vehicle: loops driven, waypoints skipped,
// standstills and what caused them, non-finite positions or speeds, pole contact.
//
// A vehicle stands when it is slower than 0.1 m/s. Each sample asks what holds it: a stop, a red
// light in its sensors, another trolleybus (which counts as the red light when that one waits for a
// red light, directly or down a queue), or nothing at all. A standstill "away from a red light" is
// a run of samples in which it stood for any reason but those and a stop serving it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/runner/headless.h"
#include "engine/scene/scene_file.h"
#include "game/traffic/Path.h"
#include "game/traffic/TrafficLight.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace traffic {

enum class Hold { Moving, Stop, Red, Queue, GiveWay, Vehicle, Nothing };

inline const char* HoldName(Hold h) {
    switch (h) {
        case Hold::Moving:
            return "moving";
        case Hold::Stop:
            return "stop";
        case Hold::Red:
            return "red light";
        case Hold::Queue:
            return "queue at a red light";
        case Hold::GiveWay:
            return "giving way at a junction";
        case Hold::Vehicle:
            return "another vehicle";
        case Hold::Nothing:
            return "nothing";
    }
    return "?";
}

struct VehicleSoak {
    std::string name;
    std::string route;
    int waypoints = 0;  // of its route
    long advances = 0;  // waypoints reached
    int skips = 0;      // advances by other than one waypoint
    int wraps = 0;      // passes from the last waypoint to the first
    bool nonFinite = false;
    double standing = 0;            // seconds stood in all
    double longestStand = 0;        // longest standstill for any reason
    double longestAtStop = 0;       // longest hold by a stop serving it
    double longestAwayFromRed = 0;  // longest standstill for neither a red light nor a stop
    Hold longestAwayCause = Hold::Moving;
    double awayStartedAt = -1;  // game time the longest one began
    double longestGiveWay = 0;  // longest standstill giving way at a junction
    int fallRescues = 0;
    double poleSamples = 0, poleConnected = 0;
    std::vector<std::string> incidents;  // standstills away from red lasting 30 s, as first seen
    double loops() const { return waypoints > 0 ? static_cast<double>(advances) / waypoints : 0; }

    // running state
    int lastWaypoint = -1;
    double standRun = 0, awayRun = 0, awayRunStart = 0, stopRun = 0, giveWayRun = 0;
    Hold awayRunCause = Hold::Moving;
};

class Soak {
public:
    explicit Soak(eng::HeadlessRun& run) : run_(run) {}

    // Every AI vehicle with a route in the world now is watched.
    void WatchAll() {
        for (game::Trolleybus* t : run_.world().FindObjectsOfType<game::Trolleybus>()) {
            if (!t->AI || !t->path) continue;
            VehicleSoak v;
            v.name = t->thisTrollRoot ? t->thisTrollRoot->name() : t->gameObject().name();
            v.route = t->path->gameObject().name();
            v.waypoints = t->path->count();
            v.lastWaypoint = t->nextWaypoint;
            watched_.push_back(t);
            stats_.push_back(v);
        }
    }

    // Runs `seconds` of game time, sampling every `every` frames.
    void Run(double seconds, int every = 6) {
        const double end = run_.time() + seconds;
        const double dt = static_cast<double>(run_.frameStep()) * every;
        while (run_.time() < end) {
            run_.RunFrames(every);
            Sample(dt);
        }
    }

    const std::vector<VehicleSoak>& stats() const { return stats_; }

    void Print(std::FILE* out = stdout) const {
        std::fprintf(out, "%-34s %-8s %7s %6s %5s %9s %9s %9s %9s %9s %7s  %s\n", "vehicle", "route", "loops",
                     "wraps", "skips", "stood s", "longest", "at stop", "give way", "away", "rescues",
                     "cause of the longest standstill away");
        for (auto& v : stats_)
            std::fprintf(out, "%-34s %-8s %7.2f %6d %5d %9.1f %9.1f %9.1f %9.1f %9.1f %7d  %s%s\n",
                         v.name.c_str(), v.route.c_str(), v.loops(), v.wraps, v.skips, v.standing,
                         v.longestStand, v.longestAtStop, v.longestGiveWay, v.longestAwayFromRed,
                         v.fallRescues, v.longestAwayFromRed > 0 ? HoldName(v.longestAwayCause) : "-",
                         v.nonFinite ? "  NON-FINITE" : "");
        for (auto& v : stats_)
            for (auto& line : v.incidents)
                std::fprintf(out, "  stood 30 s away from red: %s\n", line.c_str());
    }

    double LongestAwayFromRed() const {
        double m = 0;
        for (auto& v : stats_) m = std::max(m, v.longestAwayFromRed);
        return m;
    }
    double LongestGiveWay() const {
        double m = 0;
        for (auto& v : stats_) m = std::max(m, v.longestGiveWay);
        return m;
    }
    bool AnyNonFinite() const {
        for (auto& v : stats_)
            if (v.nonFinite) return true;
        return false;
    }

    // What holds a standing vehicle, before queues are resolved; `ahead` is the vehicle it waits for.
    static Hold DirectHold(game::Trolleybus& t, const eng::SceneObject** ahead = nullptr) {
        if (t.trollAI.onStop) return Hold::Stop;
        if (t.trollAI.givingWay) return Hold::GiveWay;
        // The driver's own obstacle check, run on the side; its sighting is put back.
        eng::Ref<eng::SceneObject> saw = t.trollAI.whatISee;
        t.trollAI.whatISee = nullptr;
        const bool blocked = t.trollAI.ObstacleAhead(*t.carRigidbody);
        const eng::SceneObject* seen = t.trollAI.whatISee.get();
        t.trollAI.whatISee = saw;
        if (ahead) *ahead = seen;
        if (!blocked) return Hold::Nothing;
        return seen ? Hold::Vehicle : Hold::Red;
    }

private:
    static bool Finite(eng::Vector3 v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }

    void Sample(double dt) {
        const double now = run_.time();
        // First every vehicle's own hold, then queues resolved down the line of sight.
        std::vector<Hold> hold(watched_.size(), Hold::Moving);
        std::map<const eng::SceneObject*, size_t> byRoot;
        std::vector<const eng::SceneObject*> ahead(watched_.size(), nullptr);
        for (size_t i = 0; i < watched_.size(); ++i) {
            game::Trolleybus* t = watched_[i].get();
            if (!t) continue;
            byRoot[t->thisTrollRoot.get()] = i;
            if (t->carRigidbody->velocity().magnitude() >= 0.1f) continue;
            hold[i] = DirectHold(*t, &ahead[i]);
        }
        for (size_t i = 0; i < watched_.size(); ++i) {
            size_t j = i;
            for (int depth = 0; depth < 40 && hold[j] == Hold::Vehicle; ++depth) {
                auto it = byRoot.find(ahead[j]);
                if (it == byRoot.end()) break;
                j = it->second;
            }
            if (hold[i] == Hold::Vehicle && (hold[j] == Hold::Red || hold[j] == Hold::Queue))
                hold[i] = Hold::Queue;
        }
        for (size_t i = 0; i < watched_.size(); ++i) {
            game::Trolleybus* t = watched_[i].get();
            VehicleSoak& v = stats_[i];
            if (!t) continue;
            const eng::Vector3 p = t->transform().position();
            const eng::Vector3 vel = t->carRigidbody->velocity();
            if (!Finite(p) || !Finite(vel)) v.nonFinite = true;
            const int n = t->path ? t->path->count() : 0;
            if (t->nextWaypoint != v.lastWaypoint && v.lastWaypoint >= 0 && n > 0) {
                const int step = ((t->nextWaypoint - v.lastWaypoint) % n + n) % n;
                v.advances += step;
                if (step != 1) ++v.skips;
                if (t->nextWaypoint < v.lastWaypoint) ++v.wraps;
            }
            v.lastWaypoint = t->nextWaypoint;
            v.fallRescues = t->fallRescue.rescues();
            v.poleSamples += 1;
            v.poleConnected += t->ShtangiIsConnected();

            if (hold[i] == Hold::Moving) {
                v.standRun = 0;
                v.awayRun = 0;
                v.stopRun = 0;
                v.giveWayRun = 0;
                continue;
            }
            v.standing += dt;
            if (hold[i] == Hold::GiveWay) {
                v.giveWayRun += dt;
                v.longestGiveWay = std::max(v.longestGiveWay, v.giveWayRun);
            } else {
                v.giveWayRun = 0;
            }
            v.standRun += dt;
            v.longestStand = std::max(v.longestStand, v.standRun);
            if (hold[i] == Hold::Stop) {  // serving passengers: reported on its own
                v.stopRun += dt;
                v.longestAtStop = std::max(v.longestAtStop, v.stopRun);
                v.awayRun = 0;
                continue;
            }
            v.stopRun = 0;
            if (hold[i] == Hold::Red || hold[i] == Hold::Queue) {
                v.awayRun = 0;
                continue;
            }
            if (v.awayRun == 0) {
                v.awayRunStart = now - dt;
                v.awayRunCause = hold[i];
            }
            v.awayRun += dt;
            if (v.awayRun >= 30 && v.awayRun - dt < 30) v.incidents.push_back(Describe(i, hold, ahead));
            if (v.awayRun > v.longestAwayFromRed) {
                v.longestAwayFromRed = v.awayRun;
                v.longestAwayCause = v.awayRunCause;
                v.awayStartedAt = v.awayRunStart;
            }
        }
    }

    // Where a vehicle stands and what it waits for, down the line of vehicles it waits for.
    std::string Describe(size_t i, const std::vector<Hold>& hold,
                         const std::vector<const eng::SceneObject*>& ahead) {
        std::string out;
        char buf[400];
        std::snprintf(buf, sizeof buf, "t=%.0f s:", run_.time());
        out += buf;
        std::vector<size_t> seen;
        for (size_t j = i; j < watched_.size();) {
            game::Trolleybus* t = watched_[j].get();
            if (!t) break;
            const eng::Vector3 p = t->transform().position();
            std::snprintf(buf, sizeof buf, " %s [%s] at (%.1f, %.1f) heading %.0f wp %d, %s;",
                          stats_[j].name.c_str(), stats_[j].route.c_str(), p.x, p.z,
                          t->transform().eulerAngles().y, t->nextWaypoint, HoldName(hold[j]));
            out += buf;
            seen.push_back(j);
            size_t next = watched_.size();
            for (size_t k = 0; k < watched_.size(); ++k)
                if (watched_[k] && watched_[k]->thisTrollRoot.get() == ahead[j]) next = k;
            if (next == watched_.size()) {
                if (ahead[j]) out += std::string(" waits for ") + ahead[j]->name();
                break;
            }
            if (std::find(seen.begin(), seen.end(), next) != seen.end()) {
                out += " ... which waits for " + stats_[next].name + " (a circle)";
                break;
            }
            out += " waits for";
            j = next;
        }
        return out;
    }

    eng::HeadlessRun& run_;
    std::vector<eng::Ref<game::Trolleybus>> watched_;
    std::vector<VehicleSoak> stats_;
};

// Gives every approach of every signal a second stop trigger, lit with the yellow lamps: the AI
// then treats yellow as stop, and the junction is clear of the last vehicles of one direction when
// the other gets green. (A scene-side cure for vehicles caught in a junction by the crossing green.)
inline int AddYellowStops(eng::World& world) {
    int added = 0;
    for (game::TrafficLight* light : world.FindObjectsOfType<game::TrafficLight>()) {
        std::vector<eng::SceneObject*> stops;
        for (auto* group : {&light->redLightX, &light->redLightZ})
            for (auto& o : *group)
                if (o)
                    for (eng::BoxCollider* b : o->GetComponentsInChildren<eng::BoxCollider>(true))
                        if (b->gameObject().CompareTag("RedLight")) stops.push_back(&b->gameObject());
        for (eng::SceneObject* stop : stops) {
            const eng::BoxCollider* src = stop->GetComponent<eng::BoxCollider>();
            eng::SceneObject* y = world.CreateObject(stop->name() + " (yellow)");
            y->SetTag("RedLight");
            y->transform().SetPositionAndRotation(stop->transform().position(), stop->transform().rotation());
            y->transform().SetLocalScale(stop->transform().lossyScale());
            auto* box = y->AddComponent<eng::BoxCollider>();
            box->SetIsTrigger(true);
            box->SetCenter(src->center());
            box->SetSize(src->size());
            light->yellowLight.emplace_back(y);
            ++added;
        }
    }
    return added;
}

// A new AI trolleybus of `templateName` named `name` on waypoint `at` of `route`, facing the next one
// and heading for it, as the route menu sends one out.
inline game::Trolleybus* PutOnRoute(const std::string& templateName, const std::string& name,
                                    game::Path& route, int at, eng::Transform* parent = nullptr) {
    const int n = route.count();
    const eng::Vector3 a = route.waypoints[static_cast<size_t>(at)]->position();
    const eng::Vector3 b = route.waypoints[static_cast<size_t>((at + 1) % n)]->position();
    eng::Vector3 d = b - a;
    d.y = 0;
    d = d.normalized();
    const float yaw = std::atan2(-d.x, -d.z) * 57.29578f;
    eng::SceneObject* copy =
        eng::Instantiate(templateName, parent, a + eng::Vector3{0, 1, 0}, eng::Quaternion::Euler(0, yaw, 0));
    if (!copy) return nullptr;
    copy->SetName(name);
    game::Trolleybus* t = copy->GetComponentInChildren<game::Trolleybus>(true);
    if (!t) return nullptr;
    t->path = &route;
    t->AI = true;
    t->activeControl = false;
    t->nextWaypoint = (at + 1) % n;
    return t;
}

// Puts more AI trolleybuses of `templateName` on the routes of the running scene until there are
// `total` AI vehicles with routes, each where it is farthest from every other vehicle.
inline int FillWithAIVehicles(eng::World& world, const std::string& templateName, int total) {
    std::vector<game::Path*> routes;
    for (game::Path* p : world.FindObjectsOfType<game::Path>())
        if (p->count() > 1) routes.push_back(p);
    if (routes.empty()) return 0;
    auto vehicles = [&] { return world.FindObjectsOfType<game::Trolleybus>(); };
    int ai = 0;
    std::map<game::Path*, int> onRoute;
    for (game::Trolleybus* t : vehicles())
        if (t->AI && t->path) {
            ++ai;
            ++onRoute[t->path.get()];
        }
    int added = 0;
    while (ai < total) {
        // The route with the most waypoints per vehicle, and on it the waypoint farthest from any
        // vehicle (with room to stand).
        game::Path* route = routes[0];
        double best = -1;
        for (game::Path* p : routes) {
            const double room = static_cast<double>(p->count()) / (1 + onRoute[p]);
            if (room > best) {
                best = room;
                route = p;
            }
        }
        std::vector<eng::Vector3> others;
        for (game::Trolleybus* t : vehicles()) others.push_back(t->transform().position());
        int at = 0;
        float far = -1;
        for (int i = 0; i < route->count(); ++i) {
            const eng::Vector3 w = route->waypoints[static_cast<size_t>(i)]->position();
            float d = std::numeric_limits<float>::infinity();
            for (auto& o : others) d = std::min(d, eng::Vector3::Distance(o, w + eng::Vector3{0, 1, 0}));
            if (d > far) {
                far = d;
                at = i;
            }
        }
        if (!PutOnRoute(templateName, templateName + " (soak " + std::to_string(++added) + ")", *route, at))
            break;
        ++ai;
        ++onRoute[route];
    }
    return added;
}

}  // namespace traffic
