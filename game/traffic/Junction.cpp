#include "game/traffic/Junction.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
// A report older than this belongs to a vehicle that is gone or was taken off its route.
constexpr double kClaimLife = 0.5;

bool Has(const std::vector<int>& list, int v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

bool HasAny(const std::vector<int>& list, const std::vector<int>& values) {
    return std::any_of(values.begin(), values.end(), [&](int v) { return Has(list, v); });
}

// The geometry of a vehicle without a route, on the ground plane.
constexpr float kAligned = 0.7f;  // cosine of the largest angle between a vehicle and its lane (45 degrees)
constexpr float kAlignedKeeping = 0.5f;  // ... for one already seen on it (60 degrees)
constexpr float kHalfLane = 2.0f;
constexpr float kLaneBand = 2.5f;     // how far off a lane through the junction a vehicle's point is on it //
                                      // how far off a lane's line a vehicle still drives in it
constexpr float kBodyLength = 12.0f;  // a vehicle is out once its front is this far down the leaving lane
constexpr float kNearMargin = kBodyLength;  // about a junction: its middle and this much of its lanes

eng::Vector3 Flat(eng::Vector3 v) {
    v.y = 0;
    return v.normalized();
}

// Distance of `p` along a lane line through `start` heading along `heading`, and off it.
void OnLine(eng::Vector3 p, eng::Vector3 start, eng::Vector3 heading, float& along, float& off) {
    eng::Vector3 d = p - start;
    d.y = 0;
    const eng::Vector3 h = Flat(heading);
    along = eng::Vector3::Dot(d, h);
    off = std::fabs(d.x * h.z - d.z * h.x);
}
}  // namespace

bool Junction::Fresh(const Claim& c, double now) const {
    return c.vehicle && now - c.seen <= kClaimLife;
}

Junction::Claim& Junction::ClaimOf(Trolleybus& vehicle, const std::vector<int>& ways_, double now) {
    std::erase_if(claims_, [&](const Claim& c) { return !Fresh(c, now) && c.vehicle.get() != &vehicle; });
    auto mine = std::find_if(claims_.begin(), claims_.end(),
                             [&](const Claim& c) { return c.vehicle.get() == &vehicle; });
    if (mine == claims_.end() || mine->ways != ways_) {
        if (mine != claims_.end()) claims_.erase(mine);
        Claim c;
        c.vehicle = &vehicle;
        c.ways = ways_;
        c.arrival = ++arrivals_;
        claims_.push_back(c);
        mine = claims_.end() - 1;
    }
    mine->seen = now;
    return *mine;
}

bool Junction::Report(Trolleybus& vehicle, int way, float distance, float speed, bool inside,
                      const Trolleybus** holder) {
    const double now = eng::Time::timeAsDouble();
    if (holder) *holder = nullptr;
    Claim& mine = ClaimOf(vehicle, {way}, now);
    mine.distance = distance;
    mine.speed = speed;
    mine.inside = inside;
    mine.yielding = false;
    mine.byHand = false;
    // Once in the junction a driver goes on: the others let it clear.
    if (inside || way < 0 || way >= static_cast<int>(ways.size())) return false;

    const JunctionWay& w = ways[static_cast<size_t>(way)];
    const Claim me = mine;
    for (const Claim& c : claims_) {
        if (c.vehicle.get() == &vehicle || !HasAny(w.conflicts, c.ways)) continue;
        bool waitFor = false;
        if (c.inside) {
            waitFor = true;  // it crosses or joins this way inside the junction: let it clear first
        } else if (HasAny(w.yieldsTo, c.ways)) {
            const bool coming =
                c.distance <= closeDistance || (c.speed > 0.5f && c.distance / c.speed < gapSeconds);
            // Drivers that wait for each other (round a junction where each has another on its
            // right): the one that came first goes.
            waitFor = coming && !(c.yielding && me.arrival < c.arrival);
        }
        if (waitFor) {
            mine.yielding = true;
            if (holder) *holder = c.vehicle.get();
            return true;
        }
    }
    return false;
}

void Junction::Announce(Trolleybus& vehicle, const std::vector<int>& ways_, float distance, float speed,
                        bool inside) {
    Claim& mine = ClaimOf(vehicle, ways_, eng::Time::timeAsDouble());
    mine.distance = distance;
    mine.speed = speed;
    mine.inside = inside;
    mine.yielding = false;
    mine.byHand = true;
}

std::vector<int> Junction::WaysAhead(eng::Vector3 front, eng::Vector3 heading, float reach, float* distance,
                                     bool keeping) const {
    std::vector<int> out;
    float nearest = reach;
    const eng::Vector3 h = Flat(heading);
    const float aligned = keeping ? kAlignedKeeping : kAligned;
    const float halfLane = keeping ? 2 * kHalfLane : kHalfLane;
    for (size_t i = 0; i < ways.size(); ++i) {
        const JunctionWay& w = ways[i];
        if (eng::Vector3::Dot(h, Flat(w.entryHeading)) < aligned) continue;
        float along = 0, off = 0;
        OnLine(front, w.entry, w.entryHeading, along, off);
        const float toEntry = -along;
        if (off > halfLane || toEntry > reach || toEntry < -3.0f) continue;
        out.push_back(static_cast<int>(i));
        nearest = std::min(nearest, toEntry);
    }
    if (distance) *distance = nearest;
    return out;
}

namespace {
// The middle of a junction's entries and exits, and the farthest of them from it.
struct Extent {
    eng::Vector3 centre;
    float outer = 0;
};

Extent ExtentOf(const std::vector<JunctionWay>& ways) {
    Extent e;
    if (ways.empty()) return e;
    for (const JunctionWay& w : ways) e.centre = e.centre + w.entry + w.exit;
    e.centre = e.centre * (1.0f / static_cast<float>(2 * ways.size()));
    for (const JunctionWay& w : ways)
        for (eng::Vector3 p : {w.entry, w.exit}) {
            p = p - e.centre;
            p.y = 0;
            e.outer = std::max(e.outer, p.magnitude());
        }
    return e;
}

float FlatDistance(eng::Vector3 a, eng::Vector3 b) {
    eng::Vector3 d = a - b;
    d.y = 0;
    return d.magnitude();
}
}  // namespace

bool Junction::Covers(eng::Vector3 point) const {
    // Each way's lane through the junction, drawn as the curve that leaves its entry along the entry
    // heading and reaches its exit (a quadratic curve through the point half a chord ahead of the
    // entry), in eight pieces: the point is in the junction when it is on one of those lanes. (A
    // circle round the entries would take in the end of a side road no route uses.)
    constexpr int kPieces = 8;
    for (const JunctionWay& w : ways) {
        const float chord = FlatDistance(w.exit, w.entry);
        const eng::Vector3 bend = w.entry + Flat(w.entryHeading) * (chord * 0.5f);
        eng::Vector3 last = w.entry;
        for (int i = 1; i <= kPieces; ++i) {
            const float t = static_cast<float>(i) / kPieces;
            const eng::Vector3 next =
                w.entry * ((1 - t) * (1 - t)) + bend * (2 * (1 - t) * t) + w.exit * (t * t);
            eng::Vector3 ab = next - last, ap = point - last;
            ab.y = ap.y = 0;
            const float len2 = eng::Vector3::Dot(ab, ab);
            const float u = len2 > 0 ? std::clamp(eng::Vector3::Dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
            if ((ap - ab * u).magnitude() <= kLaneBand) return true;
            last = next;
        }
    }
    return false;
}

bool Junction::Near(eng::Vector3 point) const {
    const Extent e = ExtentOf(ways);
    return !ways.empty() && FlatDistance(point, e.centre) < e.outer + kNearMargin;
}

bool Junction::LeftBy(int way, eng::Vector3 front, eng::Vector3 heading) const {
    if (way < 0 || way >= static_cast<int>(ways.size())) return false;
    const JunctionWay& w = ways[static_cast<size_t>(way)];
    float along = 0, off = 0;
    OnLine(front, w.exit, w.exitHeading, along, off);
    return along > kBodyLength && off <= 2 * kHalfLane &&
           eng::Vector3::Dot(Flat(heading), Flat(w.exitHeading)) >= kAligned;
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
