// Right of way as the map builder writes it for the city's junctions: which ways through a junction
// conflict, and which of them gives way to which, with the map's priority streets, by the rule of the
// right without them, and at signals only within one green.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/mapbuilder/city.h"
#include "tools/mapbuilder/network.h"
#include "tools/mapbuilder/scene.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kSource = TROLLEYSIM_SOURCE_DIR;

json NskCity() {
    std::ifstream in(kSource / "content/maps/NSK/city.json");
    return json::parse(in, nullptr, true, true);
}

json BuildScene(const json& city) {
    mapbuilder::City c = mapbuilder::ParseCity(city.dump(), "maps/NSK/city.json");
    mapbuilder::Network net = mapbuilder::BuildNetwork(c);
    mapbuilder::SceneOptions opt;
    opt.templatesDir = (kSource / "content/templates").string();
    return json::parse(mapbuilder::BuildScene(c, net, opt).json);
}

const json* FindNamed(const json& o, const std::string& name) {
    if (o.is_object() && o.value("name", "") == name) return &o;
    const json* list = o.is_array() ? &o : (o.contains("children") ? &o["children"] : nullptr);
    if (list)
        for (const json& c : *list)
            if (const json* f = FindNamed(c, name)) return f;
    if (o.is_object() && o.contains("objects"))
        for (const json& c : o["objects"])
            if (const json* f = FindNamed(c, name)) return f;
    return nullptr;
}

const json* JunctionOf(const json& scene, const std::string& node) {
    const json* o = FindNamed(scene, node + " junction");
    if (!o || !o->contains("components")) return nullptr;
    for (const json& c : (*o)["components"])
        if (c.value("type", "") == "Junction") return &c;
    return nullptr;
}

// The index of the way from run `in` to run `out` ("SE-E1 to E1-M3": a way's name gives each run's
// street, heading and nodes); -1 when none or several.
int WayIndex(const json& junction, const std::string& spec) {
    const size_t to = spec.find(" to ");
    const std::string in = " " + spec.substr(0, to) + " to ", out = " " + spec.substr(to + 4);
    int found = -1;
    for (size_t i = 0; i < junction["ways"].size(); ++i)
        if (const std::string name = junction["ways"][i]["name"];
            name.find(in) != std::string::npos && name.size() > out.size() &&
            name.compare(name.size() - out.size(), out.size(), out) == 0) {
            if (found >= 0) return -1;
            found = static_cast<int>(i);
        }
    return found;
}

bool Lists(const json& list, int v) {
    for (const json& x : list)
        if (x.get<int>() == v) return true;
    return false;
}

struct RuleCase {
    const char* name;
    bool dropE1Priority;  // E1 as a junction of equal streets
    const char* node;
    const char* way;  // runs of the way, "SE-E1 to E1-M3"
    const char* other;
    const char* turn;  // of `way`
    bool conflicts;
    bool givesWay;  // `way` gives way to `other`
};

class JunctionRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(JunctionRules, GiveWayAsTheRuleOfTheRoadSays) {
    const RuleCase& c = GetParam();
    json city = NskCity();
    if (c.dropE1Priority) city["nodes"]["E1"].erase("priority");
    const json scene = BuildScene(city);
    const json* j = JunctionOf(scene, c.node);
    ASSERT_NE(j, nullptr) << c.node;
    const int a = WayIndex(*j, c.way), b = WayIndex(*j, c.other);
    ASSERT_GE(a, 0) << c.way;
    ASSERT_GE(b, 0) << c.other;
    const json& w = (*j)["ways"][static_cast<size_t>(a)];
    EXPECT_EQ(w["turn"], c.turn);
    EXPECT_EQ(Lists(w["conflicts"], b), c.conflicts);
    EXPECT_EQ(Lists(w["yieldsTo"], b), c.givesWay);
    // Of two ways, at most one gives way to the other: otherwise both would wait.
    if (c.givesWay) {
        EXPECT_FALSE(Lists((*j)["ways"][static_cast<size_t>(b)]["yieldsTo"], a));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nsk, JunctionRules,
    ::testing::Values(
        // E1: Frunze St has the right of way over Oktyabrskaya St.
        RuleCase{"LeftOffTheMainRoadWaitsForOncoming", false, "E1", "SE-E1 to E1-M3", "NE-E1 to E1-SE",
                 "left", true, true},
        RuleCase{"OncomingGoesFirst", false, "E1", "NE-E1 to E1-SE", "SE-E1 to E1-M3", "straight", true,
                 false},
        RuleCase{"SideRoadLeftWaitsForTheCrossing", false, "E1", "M3-E1 to E1-NE", "NE-E1 to E1-SE", "left",
                 true, true},
        RuleCase{"SideRoadLeftWaitsForTheLaneItJoins", false, "E1", "M3-E1 to E1-NE", "SE-E1 to E1-NE",
                 "left", true, true},
        RuleCase{"SideRoadRightWaitsForTheLaneItJoins", false, "E1", "M3-E1 to E1-SE", "NE-E1 to E1-SE",
                 "right", true, true},
        RuleCase{"SideRoadLeftWaitsForTheMainRoadsLeft", false, "E1", "M3-E1 to E1-NE", "SE-E1 to E1-M3",
                 "left", true, true},
        RuleCase{"StraightOnTheMainRoadCrossesNothingOncoming", false, "E1", "SE-E1 to E1-NE",
                 "NE-E1 to E1-SE", "straight", false, false},
        // E1 of equal streets: the vehicle from the right goes first, a left turn waits for oncoming.
        RuleCase{"EqualSouthboundWaitsForTheRight", true, "E1", "NE-E1 to E1-SE", "M3-E1 to E1-NE",
                 "straight", true, true},
        RuleCase{"EqualWestArmWaitsForTheRight", true, "E1", "M3-E1 to E1-NE", "SE-E1 to E1-NE", "left", true,
                 true},
        RuleCase{"EqualLeftStillWaitsForOncoming", true, "E1", "SE-E1 to E1-M3", "NE-E1 to E1-SE", "left",
                 true, true},
        RuleCase{"EqualNothingOnTheRightOfTheNorthbound", true, "E1", "SE-E1 to E1-M3", "M3-E1 to E1-NE",
                 "left", true, false},
        // C has signals: a left turn waits for oncoming traffic of its green only.
        RuleCase{"SignalledLeftWaitsForOncoming", false, "C", "N2-C to C-M3", "S2-C to C-N2", "left", true,
                 true},
        RuleCase{"SignalledOtherGreenIsKeptApartByTheLights", false, "C", "M3-C to C-S2", "S2-C to C-N2",
                 "left", true, false},
        // N2: the left turn from Kirova St into Gogolya St, the priority street, waits for both its lanes.
        RuleCase{"IntoThePriorityStreetWaitsForTheLaneItJoins", false, "N2", "C-N2 to N2-N1",
                 "N3-N2 to N2-N1", "left", true, true},
        RuleCase{"IntoThePriorityStreetWaitsForTheLaneItCrosses", false, "N2", "C-N2 to N2-N1",
                 "N1-N2 to N2-N3", "left", true, true}),
    [](const ::testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.name); });

// Every route's path lists each junction it passes, with a way of that junction and waypoints of the
// route that bracket the way's entry.
TEST(JunctionRules, RoutesListTheJunctionsTheyPass) {
    const json scene = BuildScene(NskCity());
    const json* routes = FindNamed(scene, "Routes");
    ASSERT_NE(routes, nullptr);
    int passages = 0;
    for (const json& r : (*routes)["children"]) {
        const json* path = nullptr;
        for (const json& c : r["components"])
            if (c.value("type", "") == "Path") path = &c;
        ASSERT_NE(path, nullptr);
        ASSERT_TRUE(path->contains("junctions")) << r["name"];
        const size_t n = (*path)["waypoints"].size();
        for (const json& p : (*path)["junctions"]) {
            ++passages;
            const int from = p["from"], to = p["to"];
            EXPECT_GE(from, 0);
            EXPECT_LT(static_cast<size_t>(to), n);
            // From the approach to past the exit: a few waypoints, never most of the loop.
            const size_t span = (static_cast<size_t>(to) + n - static_cast<size_t>(from)) % n;
            EXPECT_GE(span, 3u) << r["name"];
            EXPECT_LT(span, 20u) << r["name"];
            EXPECT_TRUE(p["junction"].contains("ref"));
        }
    }
    EXPECT_GT(passages, 20);
}

TEST(JunctionRules, PriorityMustNameAStreetOfAJunctionWithoutSignals) {
    struct Case {
        const char* node;
        const char* street;
        const char* message;
    };
    for (const Case& c : {Case{"C", "Kirova St", "traffic lights"}, Case{"E1", "Lenina Ave", "no street"}}) {
        json city = NskCity();
        city["nodes"][c.node] = {
            {"at", city["nodes"][c.node].is_array() ? city["nodes"][c.node] : city["nodes"][c.node]["at"]},
            {"priority", c.street}};
        std::string error;
        try {
            BuildScene(city);
        } catch (const mapbuilder::BuildError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(std::string("nodes.") + c.node), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
