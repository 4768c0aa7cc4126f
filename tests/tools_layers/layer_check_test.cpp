// The include check of the build: with the project's own table of layers, an include against a layer
// fails (naming the file and line) and an allowed one passes, and the source tree itself is clean.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = TROLLEYSIM_SOURCE_DIR;

struct CheckRun {
    int status = -1;
    std::string output;
};

CheckRun Check(const fs::path& root, const fs::path& stamp) {
    std::string cmd = "python3 '" + (kSource / "cmake/check_layers.py").string() + "' '" + root.string() +
                      "' '" + (kSource / "cmake/layers.txt").string() + "' --stamp '" + stamp.string() +
                      "' 2>&1";
    CheckRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.output += buf;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Headers of several units, so that includes of them resolve as they do in the tree.
void Skeleton(const fs::path& root) {
    for (const char* h :
         {"engine/math/math.h", "engine/core/world.h", "engine/render/renderer.h", "engine/platform/window.h",
          "engine/runner/headless.h", "engine/io/file_io.h", "game/vehicle/Trolleybus.h",
          "tests/support/temp_dir.h", "tests/engine_io/helper.h", "tools/mapbuilder/scene.h"})
        Write(root / h, "#pragma once\n");
}

struct Case {
    const char* file;     // the file that includes
    const char* include;  // what it includes, with its brackets or quotes
    bool allowed;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.file << " includes " << c.include;
}

class LayerCheck : public testing::TestWithParam<Case> {};

TEST_P(LayerCheck, IncludeIsJudgedByTheTable) {
    const Case& c = GetParam();
    trolleysim_test::TempDir dir;
    Skeleton(dir.path());
    Write(dir.path() / c.file, "// a planted file\n#include " + std::string(c.include) + "\n");
    const fs::path stamp = dir.path() / "layers.ok";
    CheckRun r = Check(dir.path(), stamp);
    if (c.allowed) {
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(fs::exists(stamp));
    } else {
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(std::string(c.file) + ":"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(stamp));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Includes, LayerCheck,
    testing::Values(
        // The engine never sees the game, and its libraries only see what they use.
        Case{"engine/core/object.cpp", "\"game/vehicle/Trolleybus.h\"", false},
        Case{"engine/core/sub/part.h", "\"../../../game/vehicle/Trolleybus.h\"", false},
        Case{"engine/math/math.cpp", "\"engine/core/world.h\"", false},
        Case{"engine/io/file_io.cpp", "\"engine/render/renderer.h\"", false},
        Case{"engine/render/renderer.cpp", "\"engine/platform/window.h\"", false},
        Case{"engine/io/file_io.cpp", "\"engine/math/math.h\"", true},
        Case{"engine/core/sub/part.h", "\"../world.h\"", true},
        Case{"engine/platform/window.cpp", "<SDL.h>", true},
        // The game uses the engine's wrappers, never a library nor the window or the runner.
        Case{"game/vehicle/Bus.cpp", "<SDL.h>", false},
        Case{"game/vehicle/Bus.cpp", "<btBulletDynamicsCommon.h>", false},
        Case{"game/vehicle/Bus.cpp", "\"engine/platform/window.h\"", false},
        Case{"game/vehicle/Bus.cpp", "\"engine/runner/headless.h\"", false},
        Case{"game/vehicle/Bus.cpp", "\"engine/render/renderer.h\"", true},
        Case{"game/vehicle/Bus.cpp", "<vector>", true},
        Case{"app/main.cpp", "\"engine/runner/headless.h\"", true},
        // Tools and tests keep to their layer; a test folder's name says which.
        Case{"tools/mapbuilder/city.cpp", "\"game/vehicle/Trolleybus.h\"", false},
        Case{"tests/engine_math/math_test.cpp", "\"game/vehicle/Trolleybus.h\"", false},
        Case{"tests/engine_io/io_test.cpp", "\"engine/render/renderer.h\"", false},
        Case{"tests/engine_io/io_test.cpp", "\"tests/support/temp_dir.h\"", true},
        Case{"tests/game_doors/doors_test.cpp", "\"tests/engine_io/helper.h\"", true},
        Case{"tests/scene_city/city_test.cpp", "\"tools/mapbuilder/scene.h\"", true},
        Case{"tests/oddname/odd_test.cpp", "<vector>", false}));

TEST(LayerCheckTree, TheSourceTreeKeepsItsLayers) {
    trolleysim_test::TempDir dir;
    CheckRun r = Check(kSource, dir.path() / "layers.ok");
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
