// The map builder: the same description gives the same bytes, broken descriptions stop the build with
// a message naming the place, the lane and wire geometry keeps to the right and joins up, and what it
// writes is a scene the game loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/render/mesh_renderer.h"
#include "engine/runner/headless.h"
#include "game/shell/GameSetup.h"
#include "game/stops/Passenger.h"
#include "game/stops/Stop.h"
#include "game/traffic/BlinkerActivator.h"
#include "game/traffic/Path.h"
#include "game/ui/DrivingReadout.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/Strelka.h"
#include "tests/support/succeeded.h"
#include "tests/support_game/game_environment.h"
#include "tests/tools_mapbuilder/mini_city.h"
#include "tools/mapbuilder/json_out.h"
#include "tools/mapbuilder/network.h"
#include "tools/mapbuilder/scene.h"

namespace fs = std::filesystem;
using mapbuilder::BuildError;
using nlohmann::json;

namespace {

const fs::path kSource = TROLLEYSIM_SOURCE_DIR;
// The command-line program from the build tree, run by RunBuilder as a separate process. The tests
// that need it assert first that it exists, since a missing program would otherwise show up as
// nothing but a shell exit code.
const fs::path kBuilder = fs::path(TROLLEYSIM_BINARY_DIR) / "tools" / "mapbuilder" / "mapbuilder";

// Owns a scratch folder for as long as the object lives. It sits in the unnamed namespace, so it
// does not clash with trolleysim_test::TempDir, which arrives through game_environment.h.
class TempDir {
public:
    TempDir() {
        // A writable array rather than a pointer to a literal, because mkdtemp replaces the X's in
        // place with the unique name.
        char pattern[] = "/tmp/mapbuilder_test_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() {
        // With an error_code, remove_all reports file system failures there instead of throwing;
        // an exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Binary mode hands over the bytes unchanged, which the byte-for-byte comparisons rely on. A file
// that cannot be opened reads as "" and raises no error, so the determinism test checks the exit
// codes before it compares two outputs.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is flushed and closed on return, so a program or loader started right afterwards sees
// the whole text.
void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Takes a description through all three stages (parse, network, scene), so a fault found in any of
// them reaches the caller as a BuildError. The path is a label for messages: the text comes from
// `city`, not from disk. The default scene options name no templates folder.
mapbuilder::SceneResult Build(const json& city) {
    mapbuilder::City c = mapbuilder::ParseCity(city.dump(), "maps/Mini/city.json");
    mapbuilder::Network net = mapbuilder::BuildNetwork(c);
    return mapbuilder::BuildScene(c, net, {});
}

// Returns the message of a failed build, or "" when the build succeeds, so one call serves both
// outcomes. Other exception types are let through and fail the test, because a broken description
// has to end in the builder's own error. The trailing underscore keeps the name apart from the
// BuildError type.
std::string BuildError_(const json& city) {
    try {
        Build(city);
    } catch (const BuildError& e) {
        return e.what();
    }
    return "";
}

// The exit code stays -1 when the process did not exit by itself, for example when a signal ended
// it, so it can match neither the 0 nor the 1 that the tests expect.
struct ProcessResult {
    int exitCode = -1;
    std::string err;
};
// Runs the program through the shell with its error output sent to stderr.txt in `dir`, then reads
// that file back. A second run in the same folder overwrites the file, but the first result
// already holds its own copy of the text. The single quotes keep paths with spaces in one piece.
ProcessResult RunBuilder(const fs::path& in, const fs::path& out, const fs::path& dir) {
    fs::path errFile = dir / "stderr.txt";
    std::string cmd = "'" + kBuilder.string() + "' '" + in.string() + "' '" + out.string() + "' --quiet 2>'" +
                      errFile.string() + "'";
    int status = std::system(cmd.c_str());
    ProcessResult r;
    // std::system returns a wait status, not the exit code: on Linux a program that exits with 1
    // gives 256, from which WEXITSTATUS takes the 1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadFile(errFile);
    return r;
}

// ---------------------------------------------------------------------------- determinism

TEST(MapBuilder, SameDescriptionGivesTheSameBytes) {
    const std::string city = (kSource / "content/maps/NSK/city.json").string();
    mapbuilder::SceneOptions opt;
    opt.templatesDir = (kSource / "content/templates").string();
    mapbuilder::SceneResult a = mapbuilder::BuildMapFile(city, opt);
    mapbuilder::SceneResult b = mapbuilder::BuildMapFile(city, opt);
    // Two empty or nearly empty results would also be equal, so the comparison counts only once
    // the scene has a plausible size.
    ASSERT_GT(a.json.size(), 100000u);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both texts, each over 100000
    // characters, on a mismatch.
    EXPECT_TRUE(a.json == b.json) << "two builds of NSK differ";

    // The program, run twice, writes the same bytes, and they are what the library makes.
    ASSERT_TRUE(fs::exists(kBuilder)) << kBuilder;
    TempDir dir;
    ProcessResult r1 = RunBuilder(city, dir.path() / "one.json", dir.path());
    ProcessResult r2 = RunBuilder(city, dir.path() / "two.json", dir.path());
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    ASSERT_EQ(r2.exitCode, 0) << r2.err;
    std::string one = ReadFile(dir.path() / "one.json"), two = ReadFile(dir.path() / "two.json");
    EXPECT_TRUE(one == two);
    // Built with default options to match the command line in RunBuilder, which names no templates
    // folder. Here the lengths are compared.
    mapbuilder::SceneResult plain = mapbuilder::BuildMapFile(city, {});
    EXPECT_EQ(one.size(), plain.json.size());
}

TEST(MapBuilder, FloatsAreWrittenToTheMillimetre) {
    // Three decimals at most, with trailing zeros dropped: 2.0 becomes 2, 1.23449 rounds down to
    // 1.234 and -7.1256 rounds to -7.126. A value that rounds to zero loses its sign too, so
    // -0.0004 is written 0 and not -0.
    mapbuilder::Json j = mapbuilder::Json::array({1.23449, -0.0004, 2.0, -7.1256, 1e-9, 12345.6789});
    EXPECT_EQ(mapbuilder::WriteCompact(j), "[1.234,0,2,-7.126,0,12345.679]");
}

// ---------------------------------------------------------------------------- broken descriptions

TEST(MapBuilder, JsonTheLibraryCannotHoldIsTheBuildersOwnError) {
    // Each text is well-formed JSON that a parser can still refuse. A double ends near 1.8e308, so
    // -11e308 (that is, -1.1e309) and 1e400 do not fit. The nested case has 2000 opening and 2000
    // closing brackets, so its depth is the one thing to object to.
    struct Case {
        const char* what;
        std::string text;
        const char* messagePart;
    } cases[] = {
        {"number below the range of double", R"({"map": "Mini", "seed": -11e308})", "-11e308"},
        {"number above the range of double", R"({"map": "Mini", "laneWidth": 1e400})", "1e400"},
        {"nested 2000 levels deep", "{\"map\": " + std::string(2000, '[') + std::string(2000, ']') + "}",
         "nested deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            mapbuilder::ParseCity(c.text, "maps/Mini/city.json");
            // Reached when ParseCity returns normally. ADD_FAILURE records the failure without
            // leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "parsed without complaint";
        } catch (const BuildError& e) {
            // The message needs both halves: the label passed to ParseCity, and the offending
            // number or the complaint about depth, so that a map author can find the spot.
            const std::string msg = e.what();
            EXPECT_NE(msg.find("maps/Mini/city.json: not valid JSON"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.messagePart), std::string::npos) << msg;
        }
    }
}

// One row of the table: an edit that spoils a valid description in place, and the pieces of text
// its error must hold. The pieces are looked up separately, so their order in the message does not
// matter.
struct Broken {
    const char* what;
    std::function<void(json&)> breakIt;
    std::vector<std::string> mustName;  // pieces the message must contain
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Broken& b, std::ostream* os) {
    *os << b.what;
}

class BrokenDescription : public ::testing::TestWithParam<Broken> {};

// Each row gets a fresh MiniCity, so edits cannot pile up from one row to the next.
TEST_P(BrokenDescription, StopsWithAMessageNamingThePlace) {
    const Broken& b = GetParam();
    json city = mapbuilder_test::MiniCity();
    // The same description has to build before the edit; otherwise an error seen afterwards could
    // come from MiniCity itself and the row would prove nothing.
    ASSERT_EQ(BuildError_(city), "") << "the unbroken description must build";
    b.breakIt(city);
    std::string msg = BuildError_(city);
    // Stops here when the build went through, as the checks on an empty message would add nothing
    // but noise.
    ASSERT_FALSE(msg.empty()) << b.what << ": built without complaint";
    EXPECT_NE(msg.find("maps/Mini/city.json: "), std::string::npos) << msg;
    for (const std::string& piece : b.mustName)
        EXPECT_NE(msg.find(piece), std::string::npos) << b.what << ": " << msg;
}

// The rows address MiniCity by position: streets[1] is East St, streets[3] is West St, routes[0]
// is route 1 and stops[0] is Market. Reordering that description shifts both the edits and the
// paths expected in the messages. The text of `what` also becomes the test's name, so it has to be
// unique within the table.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenDescription,
    ::testing::Values(
        Broken{"unknown node in a street",
               [](json& c) { c["streets"][1]["nodes"][1] = "X"; },
               {"streets[1] \"East St\".nodes[1]", "unknown node \"X\""}},
        Broken{"unknown node in a route",
               [](json& c) { c["routes"][0]["nodes"][2] = "Q"; },
               {"routes[0] \"1\".nodes[2]", "unknown node \"Q\""}},
        Broken{"route through nodes no street joins",
               [](json& c) {
                   // All four nodes exist, so the unknown-node check has nothing to report; the
                   // first leg, A to C, is the one that has no street.
                   c["routes"][0]["nodes"] = {"A", "C", "N", "D"};
               },
               {"routes[0] \"1\"", "\"A\"", "\"C\"", "not joined"}},
        Broken{"route against a one-way street",
               [](json& c) {
                   // One lane forward and none back makes East St one-way from B to C, and its
                   // wires are cut to the same direction. The route is then turned round, so its
                   // leg from C to B runs against the street.
                   c["streets"][1]["lanes"] = {1, 0};
                   c["streets"][1]["wires"] = "forward";
                   c["routes"][0]["nodes"] = {"A", "D", "N", "C", "B"};
               },
               {"routes[0] \"1\"", "\"C\"", "\"B\"", "not joined"}},
        Broken{"fork without a right branch",
               [](json& c) { c["forks"][0].erase("right"); },
               {"forks[0] at node \"B\"", "both a \"left\" and a \"right\""}},
        Broken{"fork with one branch twice",
               [](json& c) { c["forks"][0]["right"] = "C"; },
               {"forks[0] at node \"B\"", "same node"}},
        Broken{"fork branch to a node the fork does not reach",
               [](json& c) { c["forks"][0]["left"] = "D"; },
               {"forks[0] at node \"B\"", "\"left\" branch", "\"B\"", "\"D\""}},
        Broken{"fork branches swapped",
               [](json& c) { std::swap(c["forks"][0]["left"], c["forks"][0]["right"]); },
               {"forks[0] at node \"B\"", "does not lie left"}},
        Broken{"wires split without a fork",
               [](json& c) { c.erase("forks"); },
               {"nodes.B", "split", "declare a fork"}},
        Broken{"route over an unwired street",
               [](json& c) { c["streets"][3]["wires"] = "none"; },
               {"routes[0] \"1\"", "from \"D\" to \"A\" (West St)", "no wires"}},
        Broken{"wires cross where no crossing is listed",
               [](json& c) { c.erase("crossings"); },
               {"nodes.B", "cross", "\"crossings\""}},
        Broken{"battery stretch the route does not pass",
               [](json& c) {
                   // The route drives West St from D to A. This stretch names the same street from
                   // A to D, so the direction alone makes it one the route does not pass.
                   c["battery"] = {{{"name", "Loop"}, {"nodes", {"A", "D"}}, {"routes", {"1"}}}};
               },
               {"battery[0] \"Loop\"", "route \"1\""}},
        Broken{"misspelt key",
               [](json& c) { c["routes"][0]["node"] = c["routes"][0]["nodes"]; },
               {"routes[0] \"1\"", "unknown key \"node\""}},
        Broken{"two vehicles under control",
               [](json& c) { c["vehicles"][1]["control"] = true; },
               {"vehicles", "exactly one"}},
        Broken{"stop between nodes no street joins",
               [](json& c) { c["stops"][0]["to"] = "C"; },
               {"stops[0] \"Market\"", "no street leads from \"A\" to \"C\""}},
        Broken{"stop in the junction",
               [](json& c) { c["stops"][0]["at"] = 40; },
               {"stops[0] \"Market\"", "clear of the junctions"}},
        Broken{"stop beyond its street",
               [](json& c) { c["stops"][0]["at"] = 320; },
               {"stops[0] \"Market\"", "beyond the street"}},
        Broken{"stop no route passes",
               [](json& c) {
                   // The stop moves to a wired-up pair of nodes that route 1 leaves aside. Its
                   // distance is erased as well, so that a value meant for South St cannot be what
                   // the builder rejects.
                   c["stops"][0]["from"] = "B";
                   c["stops"][0]["to"] = "E";
                   c["stops"][0].erase("at");
               },
               {"stops[0] \"Market\"", "no route drives from \"B\" to \"E\""}},
        Broken{"stop in a curve",
               [](json& c) {
                   // West St runs from D to A through a via point, the one that a later row moves
                   // far away, so it is the street with a curve to refuse.
                   c["stops"][0]["from"] = "D";
                   c["stops"][0]["to"] = "A";
               },
               {"stops[0] \"Market\"", "straight stretch"}},
        Broken{"stop with too many people",
               [](json& c) { c["stops"][0]["passengers"] = 9; },
               {"stops[0] \"Market\"", "\"passengers\" is 3 to 6"}},
        Broken{"two stops on top of each other",
               [](json& c) {
                   // Market stands 150 m from A on the same street and in the same direction, so a
                   // stop at 190 is 40 m from it, inside the 60 m limit.
                   c["stops"].push_back({{"name", "Fair"}, {"from", "A"}, {"to", "B"}, {"at", 190}});
               },
               {"stops[1] \"Fair\"", "within 60 m of stop \"Market\""}},
        Broken{"vehicle model that makes no statistics key",
               [](json& c) { c["vehicles"][1]["model"] = "ZiU (route 1)"; },
               {"vehicles[1]", "\"ZiU (route 1)\" cannot name a vehicle"}},
        Broken{"turn too tight",
               [](json& c) {
                   // The object form of a node is needed to give it a setback. At 8 m the lanes
                   // end much closer to B than the 15.5 m the blinker test counts on, which leaves
                   // the turn too little room for its radius.
                   c["nodes"]["B"] = {{"at", {300, 0}}, {"setback", 8}};
               },
               {"node \"B\"", "radius", "setback"}},
        // Descriptions whose extent or counts would make the builder loop without end or grow
        // without bound.
        Broken{"nodes and no streets",
               [](json& c) {
                   // Everything that refers to streets goes along with them; otherwise a fork or
                   // route left without its street could be reported in place of the missing
                   // streets.
                   for (const char* key :
                        {"streets", "forks", "crossings", "routes", "lights", "depots", "vehicles", "stops"})
                       c.erase(key);
               },
               {"a city needs at least one street"}},
        Broken{"node far outside any city",
               [](json& c) {
                   // The node stays a valid pair of numbers; its distance alone is wrong, 1e9 m
                   // against a limit of 10000 m.
                   c["nodes"]["E"] = {1e9, 0};
               },
               {"nodes.E", "within 10000 m"}},
        Broken{"bend point far outside any city",
               [](json& c) {
                   // Limits on nodes alone would miss this one: the street's ends stay where they
                   // were and a single point between them lies 1e7 m away.
                   c["streets"][3]["nodes"][1]["via"][0] = {-30, -1e7};
               },
               {"streets[3] \"West St\".nodes[1].via[0]", "within 10000 m"}},
        Broken{"ground margin of a continent",
               [](json& c) { c["scenery"]["groundMargin"] = 1e7; },
               {"scenery", "groundMargin"}},
        Broken{"park of a billion trees",
               [](json& c) { c["scenery"]["parkTrees"] = 1000000000; },
               {"scenery", "parkTrees"}},
        Broken{"whole number beyond any int",
               [](json& c) { c["depots"][0]["tracks"] = 1e300; },
               {"depots[0]", "\"tracks\" is a whole number"}},
        Broken{"seed with a fraction",
               [](json& c) { c["seed"] = 1.5; },
               {"\"seed\" is a whole number from 0 to 4294967295"}},
        Broken{"length beyond any street",
               [](json& c) { c["depots"][0]["length"] = 1e12; },
               {"depots[0]", "\"length\" must be between"}}),
    [](const ::testing::TestParamInfo<Broken>& i) {
        // GoogleTest accepts letters, digits and underscores in a test name, so each other
        // character turns into an underscore: "misspelt key" becomes misspelt_key.
        std::string n;
        // The cast below matters for bytes above 127: isalnum is undefined for a negative char.
        for (const char* p = i.param.what; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

TEST(MapBuilder, ProgramExitsNonZeroAndKeepsTheOldScene) {
    ASSERT_TRUE(fs::exists(kBuilder)) << kBuilder;
    TempDir dir;
    json city = mapbuilder_test::MiniCity();
    // The second node of the route is replaced by one that does not exist, which is an error found
    // after the JSON itself has parsed.
    city["routes"][0]["nodes"][1] = "Nowhere";
    fs::path in = dir.path() / "city.json", out = dir.path() / "Mini.json";
    WriteFile(in, city.dump(2));
    // Stands in for the scene of an earlier, successful build at the very path the program is told
    // to write.
    WriteFile(out, "old scene");
    ProcessResult r = RunBuilder(in, out, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    // The program labels its errors with the input path it was given, unlike Build above, which
    // passes a fixed label.
    EXPECT_NE(r.err.find(in.string() + ": routes[0] \"1\".nodes[1]: unknown node \"Nowhere\""),
              std::string::npos)
        << r.err;
    // A failed build must leave the output file as it was: neither emptied nor half written, so
    // the last good map stays usable.
    EXPECT_EQ(ReadFile(out), "old scene");
}

TEST(MapBuilder, BatteryStretchLetsARouteLeaveTheWires) {
    json city = mapbuilder_test::MiniCity();
    // The same edit makes a row of the table above fail with "no wires"; here the battery stretch
    // on the next line is what makes it allowed.
    city["streets"][3]["wires"] = "none";
    // The nodes are given in the direction route 1 drives, D to A, and the stretch applies to the
    // routes it lists.
    city["battery"] = {{{"name", "West St"}, {"nodes", {"D", "A"}}, {"routes", {"1"}}}};
    mapbuilder::City c = mapbuilder::ParseCity(city.dump(), "city.json");
    mapbuilder::Network net = mapbuilder::BuildNetwork(c);
    ASSERT_EQ(net.routes.size(), 1u);
    ASSERT_EQ(net.routes[0].unwired.size(), 1u);
    const auto& u = net.routes[0].unwired[0];
    // The stretch runs from where the lane leaves North St's wires at D to where it joins South St's at A.
    double len = mapbuilder::PathLength(net.routes[0].lane);
    mapbuilder::Sample from = mapbuilder::PointAt(net.routes[0].lane, u.from);
    // The lane is a loop, so a stretch may end beyond the lane's length when it passes the start.
    // Adding the length and taking the remainder brings the end back onto the lane: with a lane of
    // 1200 m, an end at 1210 becomes fmod(2410, 1200) = 10.
    mapbuilder::Sample to = mapbuilder::PointAt(net.routes[0].lane, std::fmod(u.to + len, len));
    // D lies at (0, 300) and A at (0, 0). The ends are tested with 40 m of slack because the lanes
    // stop short of the nodes to leave room for the turns.
    EXPECT_LT(mapbuilder::Distance(from.p, {0, 300}), 40);
    EXPECT_LT(mapbuilder::Distance(to.p, {0, 0}), 40);
    // The two nodes are 300 m apart. The plain difference works because `to` is not wrapped: it
    // stays larger than `from` even when the stretch passes the start of the loop.
    EXPECT_GT(u.to - u.from, 280);
    mapbuilder::SceneResult r = mapbuilder::BuildScene(c, net, {});
    EXPECT_NE(r.json.find("\"West St battery Down (route 1)\""), std::string::npos);
    EXPECT_NE(r.json.find("\"West St battery Up (route 1)\""), std::string::npos);
}

// The scene's objects named `group` at the top level, and their children.
const json& Group(const json& scene, const std::string& group) {
    // Returns a reference into `scene`, so the parsed scene has to be kept in a variable that
    // outlives it.
    for (const json& o : scene["objects"])
        if (o.value("name", "") == group) return o["children"];
    // A missing group throws, which GoogleTest reports as a failure of the running test; callers
    // therefore need no null check.
    throw std::runtime_error("no group " + group);
}
// The first component of that type, or nullptr. The object must have a "components" list: reading
// an absent key from a const json with [] is undefined behaviour.
const json* ComponentOf(const json& o, const std::string& type) {
    for (const json& c : o["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

// Follows one stop through the written scene: its place on the lane, its zone, its sign, its
// waiting people and the marker beyond it. Distances along the zone are in the stop's local frame;
// the stop and the marker are checked in world coordinates.
TEST(MapBuilder, StopStandsOnTheRoutesLaneWithItsZoneAheadItsSignAndItsPeople) {
    mapbuilder::SceneResult r = Build(mapbuilder_test::MiniCity());
    json scene = json::parse(r.json);
    const json& stops = Group(scene, "Stops");
    ASSERT_EQ(stops.size(), 1u);
    const json& st = stops[0];
    EXPECT_EQ(st["name"], "Market stop (route 1)");
    // 150 m from A along South St, on the eastbound lane, turned like a bus driving east.
    EXPECT_EQ(st["position"], json::array({150, 0, -1.75}));
    // Forward is local -Z, and a turn of -90 degrees about Y carries that to +X, which is east.
    // The same turn carries local -X to the south, the pavement side of this lane.
    EXPECT_EQ(st["rotation"]["euler"][1], -90);
    const json* zone = ComponentOf(st, "BoxCollider");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ((*zone)["isTrigger"], true);
    EXPECT_EQ((*zone)["center"], json::array({0, 1.5, -10}));  // ahead: the bus drives to local -Z
    // A length of 20 centred 10 m ahead covers local Z from 0 to -20, so the zone begins at the
    // stop itself and reaches from x 150 to x 170 in the world. In height it spans 0 to 3 m.
    EXPECT_EQ((*zone)["size"], json::array({3, 3, 20}));
    const json* stop = ComponentOf(st, "Stop");
    ASSERT_NE(stop, nullptr);
    for (const char* m : {"red", "yellow", "green"}) EXPECT_TRUE((*stop)[m].contains("color")) << m;
    // The marker is the sign at the kerb, ahead of the zone's start.
    std::string sign = (*stop)["meshRenderer"]["ref"];
    bool signFound = false;
    int people = 0;
    for (const json& c : st["children"]) {
        if (c["name"] == "Marker") {
            // The stop refers to its sign by id, so the id has to turn up among the marker's own
            // children; a reference to something else in the scene would leave signFound false.
            for (const json& k : c["children"]) signFound = signFound || k.value("id", "") == sign;
            EXPECT_LT(c["position"][0].get<double>(), -2.25) << "the sign stands on the pavement";
            EXPECT_LT(c["position"][2].get<double>(), 0) << "ahead";
        }
        // The tag tells the people from the stop's other children, such as the marker.
        if (c.value("tag", "") != "Player") continue;
        ++people;
        for (const char* t : {"CharacterController", "Animator", "Passenger"})
            EXPECT_NE(ComponentOf(c, t), nullptr) << t;
        // Local -X is the driver's right: on the pavement, past the kerb 2.25 m from the lane centre.
        double x = c["position"][0], z = c["position"][2];
        EXPECT_LT(x, -2.25);
        EXPECT_GT(x, -6.0);
        EXPECT_LT(std::fabs(z), 6.0) << "beside the doors of a bus halted in the zone";
    }
    EXPECT_TRUE(signFound);
    // The same range of 3 to 6 that the builder enforces when a description sets "passengers"
    // itself.
    EXPECT_GE(people, 3);
    EXPECT_LE(people, 6);
    EXPECT_EQ(r.stats.stops, 1);
    EXPECT_EQ(r.stats.passengers, people);

    // The pull-out blinker is switched off 15 m past the zone.
    bool pullOut = false;
    for (const json& m : Group(scene, "Blinker markers"))
        if (m["name"] == "Market stop pull-out blinkers off") {
            pullOut = true;
            // The zone ends at x 170 and the marker comes 15 m later, at 185. It keeps the lane's
            // z of -1.75, so a bus driving straight on meets it.
            EXPECT_EQ(m["position"], json::array({185, 1.5, -1.75}));
            EXPECT_EQ((*ComponentOf(m, "BlinkerActivator"))["toDisable"], true);
        }
    EXPECT_TRUE(pullOut);
}

// Plates with writing: the stop's name and routes under its marker, and before every junction a
// street sign on the right-hand kerb of each approach naming the other streets that meet there.
const json* FindNamed(const json& o, const std::string& name) {
    // Searches depth first, beginning with the object itself, and returns the first match in
    // document order as a pointer into the given tree, or nullptr. It descends through "children"
    // alone, so it takes a single object and not the whole scene.
    if (o.value("name", "") == name) return &o;
    if (o.contains("children"))
        for (const json& c : o["children"])
            if (const json* f = FindNamed(c, name)) return f;
    return nullptr;
}

TEST(MapBuilder, StopsAndJunctionsCarryPlatesWithTheirNames) {
    mapbuilder::SceneResult r = Build(mapbuilder_test::MiniCity());
    json scene = json::parse(r.json);
    const json& stop = Group(scene, "Stops")[0];
    const json* plate = FindNamed(stop, "Name plate");
    ASSERT_NE(plate, nullptr);
    // A plate has a child for each face, and all of them must carry the same lines: the stop's
    // name, then the route that halts there.
    for (const json& face : (*plate)["children"]) {
        const json* sp = ComponentOf(face, "SignPlate");
        ASSERT_NE(sp, nullptr) << face["name"];
        EXPECT_EQ((*sp)["lines"], json::array({"Market", "1"})) << face["name"];
    }
    int signs = 0;
    for (const json& post : Group(scene, "Street signs")) {
        ++signs;
        const json* p = FindNamed(post, "Plate");
        ASSERT_NE(p, nullptr);
        const json* sp = ComponentOf((*p)["children"][0], "SignPlate");
        ASSERT_NE(sp, nullptr);
        // The name holds the street's own name after " street sign on ", which is 16 characters
        // long: "B street sign on South St" leaves "South St".
        const std::string name = post["name"];
        // "<node> street sign on <street>": the plate names the other streets, never its own.
        const std::string own = name.substr(name.find(" street sign on ") + 16);
        // Without this check an empty plate would pass, as the loop below would have nothing to
        // compare.
        ASSERT_FALSE((*sp)["lines"].empty()) << name;
        for (const json& l : (*sp)["lines"]) EXPECT_NE(l.get<std::string>(), own) << name;
    }
    EXPECT_GE(signs, 3) << "a junction of three streets has a sign on each approach";
}

// Where a sign's pole runs through its plate's writing, on either face: the pole (a cylinder) and the
// plate (its board) are children of one holder. Empty when the pole hides nothing.
std::string PoleThroughPlate(const json& holder, const std::string& plateName) {
    // Compares the two as boxes in the frame of their common holder: the pole upright, the board
    // along the axes. The writing is hidden when they overlap in width, height and depth together.
    const json* pole = FindNamed(holder, "Pole");
    const json* plate = FindNamed(holder, plateName);
    // A missing part also gives a non-empty text, so a caller that expects "" fails instead of
    // passing for want of anything to measure.
    if (!pole || !plate) return "no pole or no plate";
    const json& cyl = (*ComponentOf(*pole, "MeshFilter"))["mesh"];
    const json& board = (*ComponentOf(*plate, "MeshFilter"))["mesh"];
    const double r = cyl["radius"], len = cyl["height"];
    const double px = (*pole)["position"][0], py = (*pole)["position"][1], pz = (*pole)["position"][2];
    const double qx = (*plate)["position"][0], qy = (*plate)["position"][1], qz = (*plate)["position"][2];
    const double w = board["size"][0], h = board["size"][1], d = board["size"][2];
    constexpr double kTouch = 0.002;  // m: a pole that only meets the board's edge hides nothing
    // Usual overlap of two intervals, with the plate narrowed by kTouch at both ends. Say the pole
    // has x 0 and radius 0.04, and the plate is 0.9 wide around -0.5: its right edge is at -0.05,
    // the pole begins at -0.04, so they stay apart.
    const bool across = px + r > qx - w / 2 + kTouch && px - r < qx + w / 2 - kTouch;
    // Both positions are centres, so half the pole's length counts up and down from py. A pole
    // that ends at the plate's lower edge does not count as overlapping.
    const bool along = py + len / 2 > qy - h / 2 + kTouch && py - len / 2 < qy + h / 2 - kTouch;
    // Distance between the centres against the pole's radius, half the board's thickness and the
    // gap to the faces: with 0.04, 0.02 and 0.02, anything under 0.08 m runs through the board or
    // its writing.
    const bool through = std::fabs(pz - qz) < r + d / 2 + 0.02;  // the faces stand 0.02 off the board
    // One separated axis is enough to keep the pole clear: it may stand behind the plate, beside
    // it or below it.
    if (!across || !along || !through) return "";
    std::ostringstream o;
    o << "the pole (x " << px << ", y " << py - len / 2 << ".." << py + len / 2 << ") crosses the plate (x "
      << qx - w / 2 << ".." << qx + w / 2 << ", y " << qy - h / 2 << ".." << qy + h / 2 << ")";
    return o.str();
}

TEST(MapBuilder, NoSignsPoleHidesTheWritingOnItsPlate) {
    json scene = json::parse(Build(mapbuilder_test::MiniCity()).json);
    int checked = 0;
    for (const json& stop : Group(scene, "Stops")) {
        const json* marker = FindNamed(stop, "Marker");
        ASSERT_NE(marker, nullptr) << stop["name"];
        EXPECT_EQ(PoleThroughPlate(*marker, "Name plate"), "") << stop["name"];
        // The plate stays off the road: the marker stands on the pavement, the plate farther out.
        EXPECT_LT(double((*FindNamed(*marker, "Name plate"))["position"][0]), 0.0) << stop["name"];
        ++checked;
    }
    for (const json& post : Group(scene, "Street signs")) {
        EXPECT_EQ(PoleThroughPlate(post, "Plate"), "") << post["name"];
        ++checked;
    }
    // One stop and at least three street signs, so the loops above cannot pass by finding nothing
    // to check.
    EXPECT_GE(checked, 4);
}

// Each approach's stop for the AI is there twice: lit with the red lamps of its direction, and with
// the yellow lamps of the junction, in the same place and of the same size.
TEST(MapBuilder, EverySignalStopsTheAiOnYellowAsOnRed) {
    json scene = json::parse(Build(mapbuilder_test::MiniCity()).json);
    const json& lights = Group(scene, "Traffic lights");
    ASSERT_FALSE(lights.empty());
    for (const json& tl : lights) {
        // The light refers to its lamps and stops by id, and this table resolves those ids. It
        // holds pointers into `scene`, which must not change while they are in use.
        std::map<std::string, const json*> byId;
        for (const json& c : tl["children"])
            if (c.contains("id")) byId[c["id"]] = &c;
        const json* light = ComponentOf(tl, "TrafficLight");
        ASSERT_NE(light, nullptr);
        // Picks from a lamp group the children tagged "RedLight". The lamps listed in the same
        // group lack that tag and are passed over, as are references to ids outside this light's
        // children. The yellow group is searched for the same tag, since its stops have to look to
        // the AI exactly like red ones.
        auto stopsOf = [&](const json& group) {
            std::vector<const json*> out;
            for (const json& ref : group)
                if (auto it = byId.find(ref["ref"]);
                    it != byId.end() && it->second->value("tag", "") == "RedLight")
                    out.push_back(it->second);
            return out;
        };
        // Red is split by direction, X and Z, while yellow is one group for the whole junction.
        // The two red lists are therefore joined before the counts are compared.
        std::vector<const json*> red = stopsOf((*light)["redLightX"]), redZ = stopsOf((*light)["redLightZ"]);
        red.insert(red.end(), redZ.begin(), redZ.end());
        const std::vector<const json*> yellow = stopsOf((*light)["yellowLight"]);
        // Two empty lists would have equal sizes and satisfy everything below.
        ASSERT_FALSE(red.empty()) << tl["name"];
        ASSERT_EQ(yellow.size(), red.size()) << tl["name"] << ": one yellow stop per approach";
        for (const json* r : red) {
            // Looks for a yellow stop equal in place, turn and components. Names and ids are left
            // out of the comparison because the twins are separate objects; the order in the lists
            // does not matter either.
            const bool twin = std::any_of(yellow.begin(), yellow.end(), [&](const json* y) {
                return (*y)["position"] == (*r)["position"] && (*y)["rotation"] == (*r)["rotation"] &&
                       (*y)["components"] == (*r)["components"];
            });
            EXPECT_TRUE(twin) << (*r)["name"];
        }
    }
}

// Every route has a start on its own lane, clear of the vehicles, and the map's windows know it.
TEST(MapBuilder, RoutesGetAStartALineAndTheirPlaceInTheRouteMenu) {
    json scene = json::parse(Build(mapbuilder_test::MiniCity()).json);
    const json& starts = Group(scene, "RouteStarts");
    ASSERT_EQ(starts.size(), 1u);
    const json& start = starts[0];
    EXPECT_EQ(start["name"], "Start of route 1");
    const json& lines = Group(scene, "RouteLines");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["name"], "1") << "named like its route: the navigation shows it by that name";
    const json* line = ComponentOf(lines[0], "RouteLine");
    ASSERT_NE(line, nullptr);
    const json* path = nullptr;
    // Keeps the last path found, which is the right one as long as MiniCity has a single route,
    // like the single start and line asserted above.
    for (const json& r : Group(scene, "Routes")) path = ComponentOf(r, "Path");
    ASSERT_NE(path, nullptr);
    // Compares the whole lists of references, so a waypoint that is missing, added or out of order
    // fails.
    EXPECT_EQ((*line)["route"], (*path)["waypoints"]) << "through every waypoint of the route";
    const json* windows = nullptr;
    // The windows are an instance of a template, so what the map sets for them is found under
    // "overrides" and not in components of the object itself.
    for (const json& o : scene["objects"])
        if (o.value("template", "") == "MapWindows") windows = &o;
    ASSERT_NE(windows, nullptr);
    // The keys below are spelled as the scene has them, "routeDecscription" and "swartWP"
    // included; correcting one here would make the lookup miss.
    const json& menu = (*windows)["overrides"]["routesWindow"]["components"]["RoutesMenu"];
    ASSERT_EQ(menu["routeProperties"].size(), 1u);
    const json& props = menu["routeProperties"][0];
    EXPECT_EQ(props["startPosition"]["ref"], start["id"]);
    EXPECT_EQ(props["routeDecscription"], "описаниемаршрута1");
    EXPECT_EQ(props["needAX"], false);
    // The start stands on the waypoint before the first one driven to, 25 m or more from every vehicle.
    const int first = props["swartWP"];
    // Guards the subtraction on the next line: with 0, first - 1 would turn into a huge index when
    // cast to size_t.
    ASSERT_GT(first, 0);
    // With "swartWP" at 5, for instance, the start has to stand on waypoint 4.
    const json& wp = (*path)["waypoints"][static_cast<size_t>(first - 1)];
    std::string wpId = wp["ref"];
    // The path holds bare references, so the waypoint object with its position is looked up by id
    // among the children of the routes.
    const json* wpObj = nullptr;
    for (const json& r : Group(scene, "Routes"))
        for (const json& c : r["children"])
            if (c["id"] == wpId) wpObj = &c;
    ASSERT_NE(wpObj, nullptr);
    // X and Z are compared, while the height is left open: the start and the waypoint need to
    // agree on the ground plan.
    EXPECT_EQ((*wpObj)["position"][0], start["position"][0]);
    EXPECT_EQ((*wpObj)["position"][2], start["position"][2]);
    const json& spawner = (*windows)["overrides"]["spawnerWindow"]["components"]["SpawnerRemover"];
    EXPECT_EQ(spawner["spawnZone"]["ref"], "spawnZone");
    EXPECT_FALSE(spawner["trolleybusProperties"].empty());
}

TEST(MapBuilder, OnlyTurnsAtJunctionsGetBlinkerMarkers) {
    // Route 1 turns left at B (a junction), goes straight through N (a junction) and round the bends C,
    // D and A (two streets each).
    mapbuilder::SceneResult r = Build(mapbuilder_test::MiniCity());
    json scene = json::parse(r.json);
    std::vector<const json*> on, off;
    for (const json& m : Group(scene, "Blinker markers")) {
        const json* b = ComponentOf(m, "BlinkerActivator");
        ASSERT_NE(b, nullptr) << m["name"];
        if (b->value("toDisable", false)) {
            // Markers that switch blinkers off come from turns and from stops. Those of stops have
            // "pull-out" in their names and are left out here, as this test counts turns.
            if (m["name"].get<std::string>().find("pull-out") == std::string::npos) off.push_back(&m);
        } else {
            on.push_back(&m);
        }
    }
    // One switch-on marker for the whole loop: B is the one junction where the route turns. N is
    // crossed straight on, and a bend that joins two streets needs no signal.
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ((*on[0])["name"], "B turn blinkers South St eastbound A-B");
    const json* b = ComponentOf(*on[0], "BlinkerActivator");
    // Eastbound on South St and then north on East St is a left turn, so route 1 belongs in the
    // left list and the right one stays empty.
    EXPECT_EQ((*b)["routesToLeft"], json::array({"1"}));
    EXPECT_EQ((*b)["routesToRight"], json::array());
    // 30 m before the lane ends, 15.5 m before B (the junction's setback).
    EXPECT_EQ((*on[0])["position"], json::array({254.5, 1.5, -1.75}));
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ((*off[0])["name"], "B blinkers off East St northbound B-C");
    // East St's northbound lane lies 1.75 m east of x 300. It begins 15.5 m beyond B, and the
    // marker stands another 15 m along it, at z 30.5.
    EXPECT_EQ((*off[0])["position"], json::array({301.75, 1.5, 30.5}));
    // Counts the turn once, although the turn has one marker to switch on and one to switch off.
    EXPECT_EQ(r.stats.turnMarkers, 1);
}

TEST(MapBuilder, VehiclesAreNamedExactlyTheirModelAndEveryMapCarriesTheServicesAndTheHud) {
    json city = mapbuilder_test::MiniCity();
    // A well-formed name that has no template, unlike the table's "ZiU (route 1)", which is
    // refused outright. This one should lead to a fallback and a note.
    city["vehicles"][1]["model"] = "NoSuchModel";
    mapbuilder::City c = mapbuilder::ParseCity(city.dump(), "maps/Mini/city.json");
    mapbuilder::Network net = mapbuilder::BuildNetwork(c);
    mapbuilder::SceneOptions opt;
    // The builder needs the real templates folder here to find out which models exist.
    opt.templatesDir = (kSource / "content/templates").string();
    mapbuilder::SceneResult r = mapbuilder::BuildScene(c, net, opt);
    json scene = json::parse(r.json);
    const json& buses = Group(scene, "SpawnZone");
    ASSERT_EQ(buses.size(), 2u);
    for (const json& b : buses)
        EXPECT_EQ(b["name"], b["template"]) << "the statistics key is \"Probeg_\" + the name";
    EXPECT_EQ(buses[0]["_label"], "Yard track 2 slot 0");
    EXPECT_EQ(buses[1]["_label"], "route 1 #1");
    EXPECT_EQ(buses[1]["name"], "Trolleybus")
        << "a model without a template falls back, and so does its name";
    // The fallback is reported as a note and the build still succeeds, so a map with an unknown
    // model remains usable.
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("NoSuchModel"), std::string::npos);

    std::map<std::string, std::string> instances;
    // Maps each template used at the top level to the id of its instance. A template that is
    // absent reads as "" below, so the check fails with a readable difference.
    for (const json& o : scene["objects"])
        if (o.contains("template")) instances[o["template"]] = o["id"];
    EXPECT_EQ(instances["GameServices"], "services");
    EXPECT_EQ(instances["DrivingHUD"], "hud");
}

// ---------------------------------------------------------------------------- ground

// World positions of every object whose place is known from translations alone (the subtree of a
// rotated object is left out), with the object's name.
void CollectPlaces(const json& objects, double x, double y, double z,
                   std::vector<std::pair<std::string, std::array<double, 3>>>& out) {
    // Adds up the translations on the way down: a child at (5, 0, 0) under a parent at (100, 0,
    // 20) is recorded at (105, 0, 20). The caller starts at the origin.
    for (const json& o : objects) {
        double px = x, py = y, pz = z;
        // An object without a position array stands where its parent does, so the inherited values
        // are kept.
        if (o.contains("position") && o["position"].is_array()) {
            px += o["position"][0].get<double>();
            py += o["position"][1].get<double>();
            pz += o["position"][2].get<double>();
        }
        const std::string name = o.value("name", "?");
        // Scenery fills the ground to its edges: what matters is everything a vehicle drives to.
        if (name == "Buildings" || name == "Trees") continue;
        // Recorded before the rotation is looked at, so a turned object still counts with its own
        // place; its children are what gets left out, since their offsets would have to be turned
        // first.
        out.push_back({name, {px, py, pz}});
        if (o.contains("children") && !o.contains("rotation")) CollectPlaces(o["children"], px, py, pz, out);
    }
}

// Every map has ground under everything on it a vehicle can reach and well beyond, even when its
// description asks for no margin: a vehicle leaving the streets anywhere still stands on it.
TEST(MapBuilder, GroundCoversEverythingOnTheMapWithAMargin) {
    constexpr double kMargin = 100;
    struct Map {
        const char* name;
        json city;
    };
    // The last argument lets the parser skip comments in the city files; the one before it makes
    // malformed text throw.
    auto shipped = [](const char* map) {
        std::ifstream in(kSource / "content/maps" / map / "city.json");
        return json::parse(in, nullptr, true, true);
    };
    json bare = mapbuilder_test::MiniCity();
    // The margin asked for is 0, yet the test still demands kMargin around everything, so the
    // builder has to keep a minimum of its own.
    bare["scenery"]["groundMargin"] = 0;
    for (const Map& m : {Map{"Mini", mapbuilder_test::MiniCity()}, Map{"MiniWithoutMargin", bare},
                         Map{"NSK", shipped("NSK")}, Map{"StarGorod", shipped("StarGorod")}}) {
        mapbuilder::City c =
            mapbuilder::ParseCity(m.city.dump(), std::string("maps/") + m.name + "/city.json");
        mapbuilder::Network net = mapbuilder::BuildNetwork(c);
        mapbuilder::SceneOptions opt;
        opt.templatesDir = (kSource / "content/templates").string();
        const json scene = json::parse(mapbuilder::BuildScene(c, net, opt).json);
        // Bounds of the ground in plan: index 0 is X, index 1 is Z. They begin inverted and far
        // out, so the first vertex replaces all four.
        double lo[2] = {1e18, 1e18}, hi[2] = {-1e18, -1e18};
        bool found = false;
        for (const json& o : scene["objects"]) {
            if (o.value("name", "") != "Ground") continue;
            const json* mc = ComponentOf(o, "MeshCollider");
            ASSERT_NE(mc, nullptr) << m.name;
            // The corners come from the collider, which is what a vehicle stands on, and they are
            // used as world coordinates. Several "Ground" objects would be merged into one box.
            for (const json& v : (*mc)["vertices"]) {
                lo[0] = std::min(lo[0], v[0].get<double>()), hi[0] = std::max(hi[0], v[0].get<double>());
                lo[1] = std::min(lo[1], v[2].get<double>()), hi[1] = std::max(hi[1], v[2].get<double>());
            }
            found = true;
        }
        ASSERT_TRUE(found) << m.name << ": no ground";
        std::vector<std::pair<std::string, std::array<double, 3>>> places;
        CollectPlaces(scene["objects"], 0, 0, 0, places);
        // Makes sure the walk found the map's contents; with a short list the loop below would
        // prove little.
        ASSERT_GT(places.size(), 50u) << m.name;
        for (const auto& [name, p] : places) {
            // Each place must lie inside the ground's box shrunk by kMargin on all four sides. For
            // ground from -200 to 500 in X, the allowed range is -100 to 400.
            EXPECT_TRUE(p[0] >= lo[0] + kMargin && p[0] <= hi[0] - kMargin && p[2] >= lo[1] + kMargin &&
                        p[2] <= hi[1] - kMargin)
                << m.name << ": " << name << " at (" << p[0] << ", " << p[2] << ") is within " << kMargin
                << " m of the ground's edge or beyond it";
        }
    }
}

// ---------------------------------------------------------------------------- geometry

TEST(MapBuilder, LanesKeepToTheRightAndWiresJoinUp) {
    mapbuilder::City c = mapbuilder::ParseCity(mapbuilder_test::MiniCity().dump(), "city.json");
    mapbuilder::Network net = mapbuilder::BuildNetwork(c);
    mapbuilder::Run east, north;
    // FindRun fills the run through its pointer, so both calls have to succeed before the runs are
    // used.
    ASSERT_TRUE(net.FindRun(c.nodeIndex.at("A"), c.nodeIndex.at("B"), &east));
    ASSERT_TRUE(net.FindRun(c.nodeIndex.at("B"), c.nodeIndex.at("C"), &north));
    // Right-hand traffic: eastbound on the south side, northbound on the east side, one lane out.
    mapbuilder::Path e = net.RunLane(east), n = net.RunLane(north);
    // The middle sample is taken to stay away from the ends of the lane. South is negative Z, so
    // the eastbound lane lies half a lane width below the street's centre line.
    EXPECT_NEAR(e[e.size() / 2].p.z, -c.laneWidth / 2, 1e-6);
    EXPECT_NEAR(n[n.size() / 2].p.x, 300 + c.laneWidth / 2, 1e-6);

    // Every wired way through a node starts where its lane in ends and ends where its lane out starts,
    // with the same heading, so the wires are one unbroken line.
    int wired = 0;
    for (const mapbuilder::Movement& m : net.movements) {
        if (!m.wired) continue;
        ++wired;
        mapbuilder::Path in = net.RunLane(m.in), out = net.RunLane(m.out);
        // Compares positions first and then the unit headings: equal positions alone would still
        // allow a corner in the wire.
        EXPECT_LT(mapbuilder::Distance(m.lane.front().p, in.back().p), 1e-6);
        EXPECT_LT(mapbuilder::Distance(m.lane.back().p, out.front().p), 1e-6);
        EXPECT_LT(mapbuilder::Distance(m.lane.front().t, in.back().t), 1e-6);
        EXPECT_LT(mapbuilder::Distance(m.lane.back().t, out.front().t), 1e-6);
        EXPECT_GE(m.minRadius, 10.0);
        for (size_t i = 1; i < m.lane.size(); ++i)
            if (m.lane[i - 1].radius != 0 && m.lane[i].radius != 0) {
                // A radius of 0 marks a straight sample. Pieces with a straight end may be long,
                // so the limit of 5 m applies where both ends lie on a curve.
                EXPECT_LE(mapbuilder::Distance(m.lane[i - 1].p, m.lane[i].p), 5.0)
                    << "curves are short straight pieces";
            }
    }
    EXPECT_GE(wired, 8);

    // The route is one smooth line round the loop, ending where it began: every piece runs the way
    // the headings at its ends point (a jump between lanes would not).
    const mapbuilder::Path& lane = net.routes[0].lane;
    for (size_t i = 1; i < lane.size(); ++i) {
        // Direction of the piece from one sample to the next, as a unit vector. A dot product
        // above 0.95 allows about 18 degrees between it and the heading; a sideways hop between
        // lanes would be near 90 degrees and give about 0.
        mapbuilder::Vec2 chord = (lane[i].p - lane[i - 1].p).Normalized();
        EXPECT_GT(mapbuilder::Dot(chord, lane[i - 1].t), 0.95) << "a kink in the route at " << i;
        EXPECT_GT(mapbuilder::Dot(chord, lane[i].t), 0.95) << "a kink in the route at " << i;
    }
    EXPECT_LT(mapbuilder::Distance(lane.front().p, lane.back().p), 1e-6);

    // The fork's branches share the wire from the fork point for a few metres.
    ASSERT_EQ(net.forks.size(), 1u);
    EXPECT_GE(net.forks[0].lead, 5.0);
    // The fork stores its branches as indexes into net.movements. Route 1 takes the left one,
    // towards C, so the right one exists as wire but carries no route.
    EXPECT_EQ(net.movements[static_cast<size_t>(net.forks[0].left)].routes, std::vector<std::string>{"1"});
    EXPECT_TRUE(net.movements[static_cast<size_t>(net.forks[0].right)].routes.empty());
}

TEST(MapBuilder, ConnectorTurnsWithATangentArc) {
    double r = 0;
    // A right turn from heading north at (0, -20) to heading east at (20, 0).
    mapbuilder::Path p = mapbuilder::Connector({0, -20}, {0, 1}, {20, 0}, {1, 0}, 1.0, &r);
    // The quarter circle has its centre at (20, -20), which is 20 m from both ends and at right
    // angles to both headings; that is why each sample below must lie 20 m from it.
    EXPECT_NEAR(r, 20, 1e-9);
    for (const mapbuilder::Sample& s : p) EXPECT_NEAR(mapbuilder::Distance(s.p, {20, -20}), 20, 1e-9);
    EXPECT_LT(p.back().radius, 0) << "right-hand curves carry a negative radius";
    // Parallel lanes a lane apart: an S-curve with its own ends' headings.
    mapbuilder::Path s = mapbuilder::Connector({0, 0}, {1, 0}, {30, 3.5}, {1, 0}, 2.5, &r);
    EXPECT_LT(mapbuilder::Distance(s.back().p, {30, 3.5}), 1e-9);
    EXPECT_LT(mapbuilder::Distance(s.front().t, {1, 0}), 1e-9);
    // `r` now holds the S-curve's radius. Two equal arcs that shift 3.5 m over 30 m would have
    // (30² + 3.5²) / (4 × 3.5), about 65 m, so the bound of 10 is a loose one.
    EXPECT_GT(r, 10);
}

// ---------------------------------------------------------------------------- the scene loads

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new trolleysim_test::GameEnvironment);

// Passes the builder's output through the game's own loader and compares what the components hold
// with what the builder reported. It depends on the environment registered above for component
// types, templates and content.
TEST(MapBuilder, WrittenSceneLoadsWithItsSwitchRoutesAndVehicles) {
    mapbuilder::SceneResult r = Build(mapbuilder_test::MiniCity());
    TempDir dir;
    fs::path file = dir.path() / "Mini.json";
    WriteFile(file, r.json);
    // Declared after the folder, so it is destroyed first and the scene's file outlasts the run
    // that loaded it.
    eng::HeadlessRun run;
    ASSERT_TRUE(trolleysim_test::Succeeded(run.LoadScene(file.string())));
    auto switches = run.world().FindObjectsOfType<game::Strelka>();
    ASSERT_EQ(switches.size(), 1u);
    // Two entries per branch, one for each wire of the pair. The order is part of the contract:
    // plus first, minus second, as the tags below confirm.
    EXPECT_EQ(switches[0]->toLeft.size(), 2u);
    EXPECT_EQ(switches[0]->toRight.size(), 2u);
    EXPECT_EQ(switches[0]->routesToLeft, std::vector<std::string>{"1"});
    // The references must have resolved before they are followed; a null one stops the test here
    // instead of crashing it.
    ASSERT_TRUE(switches[0]->toLeft[0] && switches[0]->toLeft[1]);
    EXPECT_TRUE(switches[0]->toLeft[0]->gameObject().CompareTag("WirePlus"));
    EXPECT_TRUE(switches[0]->toLeft[1]->gameObject().CompareTag("WireMinus"));
    auto paths = run.world().FindObjectsOfType<game::Path>();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->gameObject().name(), "1");
    EXPECT_GT(paths[0]->count(), 60);
    EXPECT_EQ(r.stats.vehicles, 2);
    ASSERT_NE(run.world().FindWithTag("Separator"), nullptr);
    ASSERT_NE(run.world().FindWithTag("RedLight"), nullptr);
    // One simulated second lets the components start and update, which the checks below on
    // passengers and the marker's material depend on.
    run.Run(1.0);
    // The stop has found its people and shows itself free; the HUD reads out the driven vehicle.
    auto stops = run.world().FindObjectsOfType<game::Stop>();
    ASSERT_EQ(stops.size(), 1u);
    // The builder's count against what the stop gathered at run time: a passenger written to the
    // scene but not found by its stop would show as a difference.
    EXPECT_EQ(static_cast<int>(stops[0]->passenger.size()), r.stats.passengers);
    EXPECT_EQ(stops[0]->WaitingCount(), r.stats.passengers);
    ASSERT_TRUE(stops[0]->meshRenderer && stops[0]->meshRenderer->sharedMaterial());
    EXPECT_EQ(stops[0]->meshRenderer->sharedMaterial()->name, "Mini stop marker green");
    // The lane's centre is at z -1.75 and the kerb 2.25 m to its right, so the pavement begins at
    // z -4.
    for (auto& p : stops[0]->passenger) EXPECT_LT(p->transform().position().z, -4.0f) << "south of South St";
    EXPECT_EQ(run.world().FindObjectsOfType<game::DrivingReadout>().size(), 1u);
    // Three in all: on and off for the turn at B, and off after the Market stop.
    EXPECT_EQ(run.world().FindObjectsOfType<game::BlinkerActivator>().size(), 3u);
}

}  // namespace
