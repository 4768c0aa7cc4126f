#pragma once
// A watch on every tram of a running map: loops completed, standstills (the longest and what the
// rays saw then), put-backs and non-finite positions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/runner/headless.h"
#include "game/traffic/Tram.h"

namespace traffic {

struct TramSoakStats {
    std::string name;
    int waypoints = 0;  // of its track
    long advances = 0;  // waypoints its rear bogie reached
    double longestStand = 0;
    std::string longestSeen;  // what the rays saw when the longest standstill began
    int resets = 0;
    bool nonFinite = false;
    double loops() const { return waypoints > 0 ? static_cast<double>(advances) / waypoints : 0; }

    int last = 0;
    double standSince = -1;
    std::string standSeen;  // what the rays saw as the current standstill began
};

class TramSoak {
public:
    explicit TramSoak(eng::HeadlessRun& run) : run_(run) {
        for (game::TramAI* ai : run_.world().FindObjectsOfType<game::TramAI>()) {
            game::Tram* t = ai->GetComponent<game::Tram>();
            if (!t || !t->rearBogie || !t->rearBogie->waypointContainer) continue;
            TramSoakStats s;
            s.name = ai->gameObject().name();
            s.waypoints = static_cast<int>(t->rearBogie->waypointContainer->waypoints.size());
            s.last = t->rearBogie->currentWaypointIndex;
            ais_.push_back(ai);
            stats_.push_back(s);
        }
    }

    // One look at every tram (call after each few frames).
    void Sample() {
        const double now = run_.time();
        for (size_t i = 0; i < ais_.size(); ++i) {
            game::TramAI& ai = *ais_[i];
            game::Tram& t = *ai.GetComponent<game::Tram>();
            TramSoakStats& s = stats_[i];
            const int n = std::max(1, s.waypoints);
            const int idx = t.rearBogie->currentWaypointIndex;
            s.advances += (idx - s.last + n) % n;
            s.last = idx;
            s.resets = ai.resets();
            const eng::Vector3 p = t.transform().position();
            if (!std::isfinite(p.x) || !std::isfinite(p.z) || !std::isfinite(t.speed)) s.nonFinite = true;
            if (t.speed < 0.1f) {
                if (s.standSince < 0) {
                    s.standSince = now;
                    s.standSeen = ai.seenObject();
                }
                if (now - s.standSince > s.longestStand) {
                    s.longestStand = now - s.standSince;
                    s.longestSeen = s.standSeen;
                }
            } else {
                s.standSince = -1;
            }
        }
    }

    const std::vector<TramSoakStats>& stats() const { return stats_; }

    void Print(std::FILE* out = stdout) const {
        std::fprintf(out, "%-16s %7s %7s %9s  %s\n", "tram", "loops", "resets", "longest",
                     "what its rays saw");
        for (const TramSoakStats& s : stats_)
            std::fprintf(out, "%-16s %7.2f %7d %9.1f  %s%s\n", s.name.c_str(), s.loops(), s.resets,
                         s.longestStand, s.longestSeen.c_str(), s.nonFinite ? "  NON-FINITE" : "");
    }

private:
    eng::HeadlessRun& run_;
    std::vector<game::TramAI*> ais_;
    std::vector<TramSoakStats> stats_;
};

}  // namespace traffic
