// NSK's tram line as the game loads it: a closed double track of 3 km or more crossing trolleybus
// routes at signalled and unsignalled crossings with its wire crossings drawn, nothing of it in the
// way of a vehicle, and every tram going round its loop among the trolleybuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/runner/headless.h"
#include "game/traffic/Path.h"
#include "game/traffic/TrafficLight.h"
#include "game/traffic/Tram.h"
#include "game/vehicle/BotBrake.h"
#include "tests/scene_nsk/nsk_once.h"
#include "tests/scene_nsk/nsk_plan.h"
#include "tests/support/succeeded.h"

namespace {

using nsktest::Flat;
using nsktest::NskPlan;

std::vector<mapbuilder::Vec2> Chain(const game::WaypointContainer& c) {
    std::vector<mapbuilder::Vec2> out;
    for (auto& w : c.waypoints)
        if (w) out.push_back(Flat(w->position()));
    return out;
}

// A crossing of a tram track with a route: where, and which route.
struct Meeting {
    mapbuilder::Vec2 at;
    std::string route;
};

class NskTrams : public nsktest::NskOnce {
protected:
    std::vector<game::WaypointContainer*> Tracks() {
        std::vector<game::WaypointContainer*> out;
        for (game::TramAI* ai : world().FindObjectsOfType<game::TramAI>())
            for (auto& b : ai->bogies)
                if (b && b->waypointContainer &&
                    std::find(out.begin(), out.end(), b->waypointContainer.get()) == out.end())
                    out.push_back(b->waypointContainer.get());
        return out;
    }
};

TEST_F(NskTrams, TheLineIsAClosedDoubleTrackOfThreeKilometresWithFourTramsOrMore) {
    const auto trams = world().FindObjectsOfType<game::TramAI>();
    EXPECT_GE(trams.size(), 4u);
    const auto tracks = Tracks();
    ASSERT_EQ(tracks.size(), 2u) << "trams run both ways";
    for (game::WaypointContainer* t : tracks) {
        const auto chain = Chain(*t);
        ASSERT_GE(chain.size(), 10u);
        double length = 0, longest = 0;
        for (size_t i = 0; i < chain.size(); ++i) {
            const double d = mapbuilder::Distance(chain[i], chain[(i + 1) % chain.size()]);
            length += d;
            longest = std::max(longest, d);
        }
        EXPECT_GE(length, 3000) << t->gameObject().name();
        // Closed: the last waypoint leads on to the first like any other.
        EXPECT_LE(longest, 10.5) << t->gameObject().name();
    }
    // The two tracks run side by side, one each way.
    const auto a = Chain(*tracks[0]), b = Chain(*tracks[1]);
    mapbuilder::Path pb;
    for (auto p : b) pb.push_back({p, {}, 0});
    for (size_t i = 0; i < a.size(); i += 20) EXPECT_NEAR(mapbuilder::PathDistance(pb, a[i]), 4.0, 0.3) << i;
    // Every tram stands on its track, the body on its rear bogie.
    for (game::TramAI* ai : trams) {
        game::Tram* tram = ai->GetComponent<game::Tram>();
        ASSERT_NE(tram, nullptr);
        for (game::Bogie* bg : {tram->frontBogie.get(), tram->rearBogie.get()}) {
            ASSERT_NE(bg, nullptr);
            mapbuilder::Path track;
            for (auto p : Chain(*bg->waypointContainer)) track.push_back({p, {}, 0});
            EXPECT_LT(mapbuilder::PathDistance(track, Flat(bg->transform().position())), 0.3)
                << ai->gameObject().name();
        }
    }
}

TEST_F(NskTrams, CrossesRoutesAtSignalledAndUnsignalledCrossingsWithTheWireCrossingsDrawn) {
    const nsktest::Plan& plan = NskPlan();
    std::vector<Meeting> meetings;
    for (game::WaypointContainer* t : Tracks()) {
        const auto chain = Chain(*t);
        for (const mapbuilder::RoutePlan& r : plan.net.routes)
            for (size_t i = 0; i < chain.size(); ++i)
                for (size_t j = 1; j < r.lane.size(); ++j) {
                    mapbuilder::Vec2 at;
                    if (mapbuilder::SegmentsCross(chain[i], chain[(i + 1) % chain.size()], r.lane[j - 1].p,
                                                  r.lane[j].p, &at))
                        meetings.push_back({at, r.name});
                }
    }
    // A crossing is signalled when a traffic light there holds stop boxes for both the trams
    // ("Trolleybus" with no vehicle) and the trolleybuses ("RedLight").
    auto signalled = [&](mapbuilder::Vec2 at) {
        for (game::TrafficLight* tl : world().FindObjectsOfType<game::TrafficLight>()) {
            if (mapbuilder::Distance(Flat(tl->transform().position()), at) > 15) continue;
            bool forTrams = false, forBuses = false;
            for (auto& o : tl->redLightZ)
                forTrams =
                    forTrams || (o && o->CompareTag("Trolleybus") && !o->GetComponent<game::BotBrake>());
            for (auto& o : tl->redLightX) forBuses = forBuses || (o && o->CompareTag("RedLight"));
            if (forTrams && forBuses) return true;
        }
        return false;
    };
    // Crossing places (both tracks and both directions of a street count as one place).
    std::vector<mapbuilder::Vec2> places;
    std::map<size_t, std::set<std::string>> routesAt;
    for (const Meeting& m : meetings) {
        size_t k = 0;
        while (k < places.size() && mapbuilder::Distance(places[k], m.at) > 20) ++k;
        if (k == places.size()) places.push_back(m.at);
        routesAt[k].insert(m.route);
    }
    std::set<std::string> signalledRoutes;
    int signalledPlaces = 0, plainPlaces = 0;
    for (size_t k = 0; k < places.size(); ++k) {
        if (signalled(places[k])) {
            ++signalledPlaces;
            signalledRoutes.insert(routesAt[k].begin(), routesAt[k].end());
        } else {
            ++plainPlaces;
        }
        // Where the tram wires pass under trolleybus wires, crossing pieces hang at wire height.
        int pieces = 0;
        for (eng::SceneObject* o : world().RootObjects())
            if (o->name() == "Tram lines")
                for (eng::Transform* line : o->transform().children())
                    for (eng::Transform* part : line->children())
                        if (part->gameObject().name().find("wire crossings") != std::string::npos)
                            for (eng::Transform* piece : part->children())
                                if (mapbuilder::Distance(Flat(piece->position()), places[k]) < 8 &&
                                    std::fabs(piece->position().y - 5.86f) < 0.1f)
                                    ++pieces;
        EXPECT_GE(pieces, 4) << "crossing near " << places[k].x << ", " << places[k].z;
    }
    EXPECT_GE(signalledPlaces, 2);
    EXPECT_GE(signalledRoutes.size(), 2u);
    EXPECT_GE(plainPlaces, 1);
}

TEST_F(NskTrams, NothingOfTheLineIsInAVehiclesWay) {
    eng::SceneObject* lines = nullptr;
    for (eng::SceneObject* o : world().RootObjects())
        if (o->name() == "Tram lines") lines = o;
    ASSERT_NE(lines, nullptr);
    int colliders = 0;
    for (eng::Collider* c : lines->GetComponentsInChildren<eng::Collider>(true)) {
        ++colliders;
        EXPECT_TRUE(c->isTrigger()) << c->gameObject().name() << " would stop a vehicle";
    }
    EXPECT_GT(colliders, 0);
    // The overhead line is drawn, not a collider: the trolleybuses' poles never meet it.
    const auto wires = world().FindObjectsOfType<game::TramWires>();
    ASSERT_EQ(wires.size(), 1u);
    ASSERT_NE(wires[0]->rightLine(), nullptr);
    EXPECT_GE(wires[0]->rightLine()->positionCount(), 60);
}

// The trams go round among the trolleybuses: every one completes its loop, stopping for red
// signals and for trolleybuses on the way, and none stands for long.
TEST(NskTramsDrive, EveryTramCompletesItsLoop) {
    eng::HeadlessRun run;
    ASSERT_TRUE(trolleysim_test::Succeeded(run.LoadScene("NSK")));
    run.RunFrames(1);
    struct Watch {
        game::TramAI* ai;
        game::Bogie* rear;
        int last;
        long advances = 0;
        double stoodSince = -1, longestStand = 0;
        bool stoppedForRed = false;
    };
    std::vector<Watch> watch;
    for (game::TramAI* ai : run.world().FindObjectsOfType<game::TramAI>()) {
        game::Bogie* rear = ai->GetComponent<game::Tram>()->rearBogie.get();
        watch.push_back({ai, rear, rear->currentWaypointIndex});
    }
    ASSERT_GE(watch.size(), 4u);
    auto done = [&] {
        for (const Watch& w : watch)
            if (w.advances < static_cast<long>(w.rear->waypointContainer->waypoints.size())) return false;
        return true;
    };
    while (!done() && run.time() < 700) {
        run.RunFrames(6);
        for (Watch& w : watch) {
            const int n = static_cast<int>(w.rear->waypointContainer->waypoints.size());
            w.advances += (w.rear->currentWaypointIndex - w.last + n) % n;
            w.last = w.rear->currentWaypointIndex;
            const bool standing = w.ai->tram->speed < 0.1f;
            if (standing && w.stoodSince < 0) w.stoodSince = run.time();
            if (!standing) w.stoodSince = -1;
            if (w.stoodSince >= 0) w.longestStand = std::max(w.longestStand, run.time() - w.stoodSince);
            if (w.ai->isStopped && w.ai->useBrake && !w.ai->troll && w.ai->seenTag() == "Trolleybus")
                w.stoppedForRed = true;
        }
    }
    bool anyRed = false;
    for (const Watch& w : watch) {
        const long n = static_cast<long>(w.rear->waypointContainer->waypoints.size());
        EXPECT_GE(w.advances, n) << w.ai->gameObject().name() << " went " << w.advances << " of " << n
                                 << " waypoints";
        EXPECT_LT(w.longestStand, 60) << w.ai->gameObject().name();
        EXPECT_EQ(w.ai->resets(), 0) << w.ai->gameObject().name() << " was put back";
        anyRed = anyRed || w.stoppedForRed;
    }
    EXPECT_TRUE(anyRed) << "no tram met a red signal";
}

}  // namespace
