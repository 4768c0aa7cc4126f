// The map builder's tree option: each tree turns about the vertical by its own angle and takes one
// size for all three axes within the range, its trunk still on the ground, and nothing else of the
// map changes (the trees draw from a sequence of their own).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/mapbuilder/scene.h"

namespace {

using nlohmann::json;

void Collect(const json& objects, std::vector<const json*>& trees, std::string& rest) {
    for (const json& o : objects) {
        const std::string name = o.value("name", "");
        if (name.rfind("Tree ", 0) == 0) {
            trees.push_back(&o);
            continue;
        }
        json copy = o;
        copy.erase("children");
        rest += copy.dump();
        if (o.contains("children")) Collect(o["children"], trees, rest);
    }
}

TEST(RandomizeTrees, TurnsAndSizesEveryTreeWithinItsRangeAndMovesNothingElse) {
    const std::string city =
        (std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content" / "maps" / "NSK" / "city.json").string();
    mapbuilder::SceneOptions plainOptions, treeOptions;
    treeOptions.randomizeTrees = true;
    treeOptions.minScale = 0.8;
    treeOptions.maxScale = 1.25;
    const json plain = json::parse(mapbuilder::BuildMapFile(city, plainOptions).json);
    const json varied = json::parse(mapbuilder::BuildMapFile(city, treeOptions).json);
    std::vector<const json*> plainTrees, variedTrees;
    std::string plainRest, variedRest;
    Collect(plain["objects"], plainTrees, plainRest);
    Collect(varied["objects"], variedTrees, variedRest);
    ASSERT_GT(plainTrees.size(), 100u);
    ASSERT_EQ(variedTrees.size(), plainTrees.size());
    EXPECT_EQ(variedRest, plainRest) << "only the trees change";

    std::set<long> angles, sizes;
    for (size_t i = 0; i < plainTrees.size(); ++i) {
        const json& a = *plainTrees[i];
        const json& b = *variedTrees[i];
        EXPECT_FALSE(a.contains("scale"));
        ASSERT_TRUE(b.contains("scale") && b.contains("rotation"));
        const double s = b["scale"][0];
        EXPECT_EQ(b["scale"][1], b["scale"][0]);
        EXPECT_EQ(b["scale"][2], b["scale"][0]);
        EXPECT_GE(s, 0.8 - 1e-3);
        EXPECT_LE(s, 1.25 + 1e-3);
        const json& e = b["rotation"]["euler"];
        EXPECT_EQ(e[0], 0);
        EXPECT_EQ(e[2], 0);
        EXPECT_GE(e[1].get<double>(), 0.0);
        EXPECT_LT(e[1].get<double>(), 360.0);
        // Same place on the ground; the trunk's middle rises or sinks with its size.
        EXPECT_EQ(b["position"][0], a["position"][0]);
        EXPECT_EQ(b["position"][2], a["position"][2]);
        EXPECT_NEAR(b["position"][1].get<double>(), a["position"][1].get<double>() * s, 0.01);
        EXPECT_EQ(b["children"], a["children"]);
        angles.insert(std::lround(e[1].get<double>()));
        sizes.insert(std::lround(s * 100));
    }
    EXPECT_GT(angles.size(), 100u) << "each tree its own turn";
    EXPECT_GT(sizes.size(), 20u) << "and its own size";
}

}  // namespace
