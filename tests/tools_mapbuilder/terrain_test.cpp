// Hills, rivers and surface grip in the map builder: everything stands at the level of the ground
// mesh the wheels touch, a street crossing a river gets a bridge at its own level, and the surface's
// friction is written on the colliders vehicles drive on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/tools_mapbuilder/mini_city.h"
#include "tools/mapbuilder/city.h"
#include "tools/mapbuilder/network.h"
#include "tools/mapbuilder/scene.h"

using nlohmann::json;

namespace {

// The mini city with a hill over East St and a river under West St.
json HillyCity() {
    json city = mapbuilder_test::MiniCity();
    city["surfaceFriction"] = 0.6;
    city["terrain"] = json::parse(R"({
        "hills": [{"name": "Hill", "at": [300, 150], "radius": 200, "height": 8}],
        "rivers": [{"name": "Brook", "points": [[-250, 150], [80, 150]], "width": 20, "depth": 4}]})");
    return city;
}

json Build(const json& city) {
    mapbuilder::City c = mapbuilder::ParseCity(city.dump(), "hilly.json");
    mapbuilder::Network net = mapbuilder::BuildNetwork(c);
    return json::parse(mapbuilder::BuildScene(c, net, {}).json);
}

const json* Named(const json& objects, const std::string& name) {
    for (const auto& o : objects)
        if (o.value("name", "") == name) return &o;
    return nullptr;
}

const json* ComponentOf(const json& o, const std::string& type) {
    if (!o.contains("components")) return nullptr;
    for (const auto& c : o["components"])
        if (c.value("type", "") == type) return &c;
    return nullptr;
}

void Walk(const json& list, const std::function<void(const json&)>& f) {
    for (const auto& o : list) {
        f(o);
        if (o.contains("children")) Walk(o["children"], f);
    }
}

// The height of the ground collider under (x, z), on its own triangles: (a, c, d) and (a, d, b) of
// every cell, a at the south-west corner.
struct GroundMesh {
    std::vector<double> x, y, z;
    int nx = 0, nz = 0;
    double cell = 50;
    explicit GroundMesh(const json& collider) {
        for (const auto& v : collider["vertices"]) {
            x.push_back(v[0].get<double>());
            y.push_back(v[1].get<double>());
            z.push_back(v[2].get<double>());
        }
        while (nx + 1 < static_cast<int>(x.size()) && z[static_cast<size_t>(nx + 1)] == z[0]) ++nx;
        nz = static_cast<int>(x.size()) / (nx + 1) - 1;
    }
    double At(double px, double pz) const {
        double fx = std::clamp((px - x[0]) / cell, 0.0, static_cast<double>(nx));
        double fz = std::clamp((pz - z[0]) / cell, 0.0, static_cast<double>(nz));
        int i = std::min(static_cast<int>(fx), nx - 1), j = std::min(static_cast<int>(fz), nz - 1);
        double u = fx - i, v = fz - j;
        auto h = [&](int di, int dj) { return y[static_cast<size_t>((j + dj) * (nx + 1) + i + di)]; };
        double a = h(0, 0), b = h(1, 0), c = h(0, 1), d = h(1, 1);
        return v >= u ? a + u * (d - c) + v * (c - a) : a + u * (b - a) + v * (d - b);
    }
};

bool NearBrook(double x, double z) {
    return x < 120 && std::fabs(z - 150) < 90;
}

class Terrain : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scene_ = new json(Build(HillyCity())); }
    static void TearDownTestSuite() {
        delete scene_;
        scene_ = nullptr;
    }
    const json& objects() { return (*scene_)["objects"]; }
    GroundMesh Ground() { return GroundMesh(*ComponentOf(*Named(objects(), "Ground"), "MeshCollider")); }
    static json* scene_;
};
json* Terrain::scene_ = nullptr;

TEST_F(Terrain, TheGroundRisesToTheHillAndIsCutForTheRiver) {
    GroundMesh g = Ground();
    double hi = *std::max_element(g.y.begin(), g.y.end()), lo = *std::min_element(g.y.begin(), g.y.end());
    EXPECT_NEAR(hi, 8.0, 0.5);
    EXPECT_NEAR(g.At(300, 150), 8.0, 0.5);
    EXPECT_NEAR(lo, -4.0, 1e-3);  // the river bed, far from the hill
    EXPECT_NEAR(g.At(-150, 150), -4.0, 1e-3);
    EXPECT_NEAR(g.At(-150, -100), 0.0, 1e-3);
    // The ground is shown by a mesh of its own (no flat plane under a hill).
    const json* shown = nullptr;
    for (const auto& c : Named(objects(), "Ground")->at("children"))
        if (c.value("name", "") == "Ground surface") shown = &c;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(ComponentOf(*shown, "MeshFilter")->at("mesh").value("primitive", ""), "");
}

// Roads, wires and vehicles at their heights above the ground mesh, all over the hill.
TEST_F(Terrain, RoadsWiresAndVehiclesStandAtTheirHeightAboveTheGround) {
    GroundMesh g = Ground();
    struct Case {
        const char* part;
        const char* nameHas;
        double above;
    };
    const Case cases[] = {
        {"Streets", " road ", 0.02}, {"Streets", " pavement ", 0.12}, {"Streets", " kerb ", 0.15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameHas);
        int points = 0;
        double worst = 0;
        Walk(Named(objects(), c.part)->at("children"), [&](const json& o) {
            if (o.value("name", "").find(c.nameHas) == std::string::npos) return;
            const json* mf = ComponentOf(o, "MeshFilter");
            if (!mf) return;
            for (const auto& p : mf->at("mesh")["path"]) {
                double px = p[0], py = p[1], pz = p[2];
                if (NearBrook(px, pz)) continue;
                worst = std::max(worst, std::fabs(py - g.At(px, pz) - c.above));
                ++points;
            }
        });
        EXPECT_GT(points, 200);
        EXPECT_LT(worst, 0.002);
    }
    // Both contact wires at their height over the road, every tube point.
    int wirePoints = 0, climbing = 0;
    double worst = 0;
    Walk(Named(objects(), "Overhead wires")->at("children"), [&](const json& o) {
        if (!o.contains("tag")) return;
        for (const auto& p : ComponentOf(o, "MeshFilter")->at("mesh")["path"]) {
            double px = p[0], py = p[1], pz = p[2];
            if (NearBrook(px, pz)) continue;
            double ground = g.At(px, pz);
            worst = std::max(worst, std::fabs(py - ground - 5.8));
            climbing += ground > 2;
            ++wirePoints;
        }
    });
    EXPECT_GT(climbing, 50) << "wires run over the hill";
    EXPECT_LT(worst, 0.002);
    // Every vehicle, and the spawn place they hang under, stands on level road 1 m above it.
    const json* zone = Named(objects(), "SpawnZone");
    ASSERT_NE(zone, nullptr);
    const json& zp = (*zone)["position"];
    EXPECT_NEAR(zp[1].get<double>() - g.At(zp[0], zp[2]), 1.0, 0.002);
    const double yaw =
        zone->contains("rotation") ? (*zone)["rotation"]["euler"][1].get<double>() * M_PI / 180 : 0;
    int vehicles = 0;
    for (const auto& v : zone->at("children")) {
        if (!v.contains("template")) continue;
        ++vehicles;
        // Vehicles stand in the spawn zone's frame, which turns about the vertical only.
        const double lx = v["position"][0], ly = v["position"][1], lz = v["position"][2];
        double x = zp[0].get<double>() + lx * std::cos(yaw) + lz * std::sin(yaw);
        double y = zp[1].get<double>() + ly;
        double z = zp[2].get<double>() - lx * std::sin(yaw) + lz * std::cos(yaw);
        EXPECT_NEAR(y - g.At(x, z), 1.0, 0.05) << v.value("_label", "");
    }
    EXPECT_EQ(vehicles, 2);
}

// West St crosses the brook: a deck at the road's level over the cut bed, parapets that collide,
// the snow's grip on deck and ground, and no building or tree in the bed.
TEST_F(Terrain, AStreetOverTheRiverGetsABridgeAtItsOwnLevel) {
    GroundMesh g = Ground();
    const json* bridges = Named(objects(), "Bridges");
    ASSERT_NE(bridges, nullptr);
    ASSERT_EQ(bridges->at("children").size(), 1u);
    const json& bridge = bridges->at("children")[0];
    EXPECT_NE(bridge.value("name", "").find("West St bridge"), std::string::npos);
    const json* deck = nullptr;
    int parapets = 0;
    for (const auto& c : bridge["children"]) {
        if (c.value("name", "").find(" deck") != std::string::npos) deck = ComponentOf(c, "MeshCollider");
        if (c.value("name", "").find(" parapet ") != std::string::npos && ComponentOf(c, "BoxCollider"))
            ++parapets;
    }
    ASSERT_NE(deck, nullptr);
    EXPECT_GT(parapets, 4);
    EXPECT_DOUBLE_EQ(deck->value("friction", 1.0), 0.6);
    EXPECT_DOUBLE_EQ(ComponentOf(*Named(objects(), "Ground"), "MeshCollider")->value("friction", 1.0), 0.6);
    double deepest = 0;
    for (const auto& v : deck->at("vertices"))
        deepest = std::max(deepest, v[1].get<double>() - g.At(v[0].get<double>(), v[2].get<double>()));
    EXPECT_GT(deepest, 3.0) << "the deck spans the cut bed";
    // Nothing built stands in the bed.
    for (const char* part : {"Buildings", "Trees"})
        Walk(Named(objects(), part)->at("children"), [&](const json& o) {
            if (!o.contains("position")) return;
            double x = o["position"][0], z = o["position"][2];
            EXPECT_FALSE(x < 80 && x > -250 && std::fabs(z - 150) < 40) << o.value("name", "");
        });
}

// An open square inside the mini city's block: paved, nothing built on it but its landmark, which
// stands on the ground and collides.
TEST(Squares, AreOpenPavedAndHoldTheirLandmark) {
    json city = mapbuilder_test::MiniCity();
    city["squares"] = json::parse(
        R"([{"name": "Market Sq", "at": [150, 150], "size": [200, 180], "landmark": {"size": [20, 30], "height": 25}}])");
    json scene = Build(city);
    const json& objects = scene["objects"];
    const json* squares = Named(objects, "Squares");
    ASSERT_NE(squares, nullptr);
    const json& sq = squares->at("children")[0];
    const json* paving = nullptr;
    const json* landmark = nullptr;
    for (const auto& c : sq["children"]) {
        if (c.value("name", "") == "Market Sq paving") paving = &c;
        if (c.value("name", "") == "Market Sq landmark") landmark = &c;
    }
    ASSERT_NE(paving, nullptr);
    ASSERT_NE(landmark, nullptr);
    // The paving covers the square: its vertices span 200 x 180 m about the centre.
    double lox = 1e9, hix = -1e9, loz = 1e9, hiz = -1e9;
    const json& v = ComponentOf(*paving, "MeshFilter")->at("mesh")["vertices"];
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        lox = std::min(lox, v[i].get<double>());
        hix = std::max(hix, v[i].get<double>());
        loz = std::min(loz, v[i + 2].get<double>());
        hiz = std::max(hiz, v[i + 2].get<double>());
    }
    EXPECT_DOUBLE_EQ(lox, 50);
    EXPECT_DOUBLE_EQ(hix, 250);
    EXPECT_DOUBLE_EQ(loz, 60);
    EXPECT_DOUBLE_EQ(hiz, 240);
    ASSERT_NE(ComponentOf(*landmark, "BoxCollider"), nullptr);
    EXPECT_NEAR((*landmark)["position"][1].get<double>(), 25 * 0.55 / 2, 1e-3);
    int inside = 0, buildings = 0;
    for (const char* part : {"Buildings", "Trees"})
        Walk(Named(objects, part)->at("children"), [&](const json& o) {
            const std::string name = o.value("name", "");
            const bool building = name.rfind("Building", 0) == 0, tree = name.rfind("Tree", 0) == 0;
            if (!o.contains("position") || !(building || tree)) return;
            buildings += building;
            double x = o["position"][0], z = o["position"][2];
            inside += std::fabs(x - 150) < 100 && std::fabs(z - 150) < 90;
        });
    EXPECT_GT(buildings, 0);
    EXPECT_EQ(inside, 0);
}

TEST(TerrainDescription, FaultsNameTheirPlace) {
    struct Case {
        const char* patch;
        const char* message;
    };
    const Case cases[] = {
        {R"({"terrain": {"hills": [{"at": [0, 0], "radius": 100, "height": 10}]}})", "steeper than 10 %"},
        {R"({"terrain": {"hills": [{"radius": 300}]}})", "terrain.hills[0]: \"at\" is missing"},
        {R"({"terrain": {"rivers": [{"points": [[0, 0]]}]}})", "terrain.rivers[0]: a river needs two"},
        {R"({"terrain": {"rivers": [{"points": [[0, 0], [1, 1]], "depth": 0}]}})", "\"depth\" is 1 to 30 m"},
        {R"({"terrain": {"mountains": []}})", "terrain: unknown key \"mountains\""},
        {R"({"surfaceFriction": 0})", "\"surfaceFriction\" is 0.1"},
        {R"({"squares": [{"name": "Sq", "at": [0, 0], "size": [50, 50], "landmark": {"size": [60, 10]}}]})",
         "squares[0].landmark: the landmark is 2 m or more across and smaller than its square"},
        {R"({"squares": [{"at": [0, 0]}]})", "squares[0]: \"name\" is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        json city = mapbuilder_test::MiniCity();
        city.merge_patch(json::parse(c.patch));
        try {
            mapbuilder::ParseCity(city.dump(), "bad.json");
            ADD_FAILURE() << "accepted";
        } catch (const mapbuilder::BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A description without terrain or grip keeps the flat ground and writes neither rivers, bridges nor
// a friction.
TEST(TerrainDescription, AFlatCityWritesNoTerrain) {
    json scene = Build(mapbuilder_test::MiniCity());
    const json& objects = scene["objects"];
    EXPECT_EQ(Named(objects, "Rivers"), nullptr);
    EXPECT_EQ(Named(objects, "Bridges"), nullptr);
    const json* ground = ComponentOf(*Named(objects, "Ground"), "MeshCollider");
    EXPECT_FALSE(ground->contains("friction"));
    for (const auto& v : ground->at("vertices")) EXPECT_EQ(v[1].get<double>(), 0.0);
}

}  // namespace
