// The map's trees and grass come in the three vegetation layers the player's level shows one by one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/tools_mapbuilder/mini_city.h"
#include "tools/mapbuilder/city.h"
#include "tools/mapbuilder/network.h"
#include "tools/mapbuilder/scene.h"

using nlohmann::json;

namespace {

const json* FindByName(const json& objects, const std::string& name) {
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

}  // namespace

TEST(VegetationLayers, EveryTreeAndPatchOfGrassIsInExactlyOneLayerOfTheMap) {
    for (const char* map : {"NSK", "StarGorod"}) {
        SCOPED_TRACE(map);
        const std::filesystem::path city =
            std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content" / "maps" / map / "city.json";
        mapbuilder::SceneResult r = mapbuilder::BuildMapFile(city.string(), {});
        json scene = json::parse(r.json);
        const json* trees = FindByName(scene["objects"], "Trees");
        ASSERT_NE(trees, nullptr);
        const json* veg = ComponentOf(*trees, "Vegetation");
        ASSERT_NE(veg, nullptr);

        // The component names the three children, in order of the level that shows them.
        std::map<std::string, std::string> layerOfId;
        for (const auto& child : (*trees)["children"])
            layerOfId[child.value("id", "")] = child.value("name", "");
        const char* names[] = {"Low", "Medium", "High"};
        const char* fields[] = {"low", "medium", "high"};
        std::map<std::string, int> treesIn, grassIn;
        for (const auto& layer : (*trees)["children"]) {
            const std::string l = layer.value("name", "");
            for (const auto& o : layer.value("children", json::array())) {
                const std::string n = o.value("name", "");
                if (n.rfind("Tree ", 0) == 0) ++treesIn[l];
                if (n == "Grass") ++grassIn[l];
            }
        }
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(layerOfId[(*veg)[fields[i]].value("ref", "")], names[i]);
            EXPECT_GT(treesIn[names[i]], 0);
        }
        EXPECT_EQ(treesIn["Low"] + treesIn["Medium"] + treesIn["High"], r.stats.trees);
        // Each level adds a real share of the trees, the lowest keeps the streets lined.
        EXPECT_GT(treesIn["Low"] * 5, r.stats.trees);
        EXPECT_GT(grassIn["High"], 0);
        EXPECT_EQ(grassIn["Low"] + grassIn["Medium"], 0);
    }
}

// Every tree has the part that takes the season's picture, and the map's trees a TreeManager; only
// summer trees (which keep their look) are joined into shared draws.
TEST(VegetationLayers, TreesTakeTheSeasonsPictureAndOnlySummerTreesAreJoined) {
    for (const char* season : {"summer", "autumn", "winter"}) {
        SCOPED_TRACE(season);
        json city = mapbuilder_test::MiniCity();
        city["season"] = season;
        mapbuilder::City c = mapbuilder::ParseCity(city.dump(), "maps/Mini/city.json");
        mapbuilder::Network net = mapbuilder::BuildNetwork(c);
        json scene = json::parse(mapbuilder::BuildScene(c, net, {}).json);
        const json* trees = FindByName(scene["objects"], "Trees");
        ASSERT_NE(trees, nullptr);
        const json* manager = ComponentOf(*trees, "TreeManager");
        ASSERT_NE(manager, nullptr);
        for (const char* field : {"autumn", "winter", "winter_ng"})
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) /
                                                         "content" / (*manager)[field].get<std::string>()))
                << field;
        int count = 0, seasonal = 0;
        for (const auto& layer : (*trees)["children"]) {
            EXPECT_EQ(ComponentOf(layer, "StaticBatch") != nullptr, std::string(season) == "summer")
                << layer.value("name", "");
            for (const auto& t : layer.value("children", json::array())) {
                if (t.value("name", "").rfind("Tree ", 0) != 0) continue;
                ++count;
                // On the crown, or on the trunk of a bare winter tree; with a renderer to show it.
                const json* part = &t;
                if (t.contains("children"))
                    for (const auto& k : t["children"])
                        if (k.value("name", "") == "Crown") part = &k;
                seasonal +=
                    ComponentOf(*part, "Tree") != nullptr && ComponentOf(*part, "MeshRenderer") != nullptr;
            }
        }
        EXPECT_GT(count, 10);
        EXPECT_EQ(seasonal, count);
    }
}
