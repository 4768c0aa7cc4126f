#include "game/traffic/Junction.h"

#include <algorithm>

#include "engine/core/time.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
// A report older than this belongs to a vehicle that is gone or was taken off its route.
constexpr double kClaimLife = 0.5;

bool Has(const std::vector<int>& list, int v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}
}  // namespace

bool Junction::Fresh(const Claim& c, double now) const {
    return c.vehicle && now - c.seen <= kClaimLife;
}

bool Junction::Report(Trolleybus& vehicle, int way, float distance, float speed, bool inside,
                      const Trolleybus** holder) {
    const double now = eng::Time::timeAsDouble();
    if (holder) *holder = nullptr;
    std::erase_if(claims_, [&](const Claim& c) { return !Fresh(c, now) && c.vehicle.get() != &vehicle; });
    auto mine = std::find_if(claims_.begin(), claims_.end(),
                             [&](const Claim& c) { return c.vehicle.get() == &vehicle; });
    if (mine == claims_.end() || mine->way != way) {
        if (mine != claims_.end()) claims_.erase(mine);
        Claim c;
        c.vehicle = &vehicle;
        c.arrival = ++arrivals_;
        claims_.push_back(c);
        mine = claims_.end() - 1;
    }
    mine->way = way;
    mine->distance = distance;
    mine->speed = speed;
    mine->inside = inside;
    mine->seen = now;
    mine->yielding = false;
    // Once in the junction a driver goes on: the others let it clear.
    if (inside || way < 0 || way >= static_cast<int>(ways.size())) return false;

    const JunctionWay& w = ways[static_cast<size_t>(way)];
    const Claim me = *mine;
    for (const Claim& c : claims_) {
        if (c.vehicle.get() == &vehicle || !Has(w.conflicts, c.way)) continue;
        bool waitFor = false;
        if (c.inside) {
            waitFor = true;  // it crosses or joins this way inside the junction: let it clear first
        } else if (Has(w.yieldsTo, c.way)) {
            const bool coming =
                c.distance <= closeDistance || (c.speed > 0.5f && c.distance / c.speed < gapSeconds);
            // Drivers that wait for each other (round a junction where each has another on its
            // right): the one that came first goes.
            waitFor = coming && !(c.yielding && me.arrival < c.arrival);
        }
        if (waitFor) {
            mine->yielding = true;
            if (holder) *holder = c.vehicle.get();
            return true;
        }
    }
    return false;
}

void Junction::Leave(const Trolleybus& vehicle) {
    std::erase_if(claims_, [&](const Claim& c) { return c.vehicle.get() == &vehicle || !c.vehicle; });
}

std::vector<Junction::Claim> Junction::claims() const {
    const double now = eng::Time::timeAsDouble();
    std::vector<Claim> out;
    for (const Claim& c : claims_)
        if (Fresh(c, now)) out.push_back(c);
    return out;
}

}  // namespace game
