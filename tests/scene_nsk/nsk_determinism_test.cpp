// A seeded run of the game repeats exactly: the game itself, headless, runs two minutes of NSK twice
// with one seed and once with another while the player's trolleybus raises its poles, drives,
// signals and is handed to the AI driver, and the whole state dump is compared by its hash. Every
// trolleybus draws a random livery (the livery files of its model are in the data folder), so the
// seed reaches the game's random source and another seed must show.
//
// The runs are processes of their own, as a player's are: nothing carried over in a process's
// static state can hide a difference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "game/liveries/LiveryFolders.h"
#include "game/persistence/FilePrefs.h"
#include "tests/scene_nsk/nsk_plan.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using nsktest::kSource;

// Game seconds of each run.
constexpr double kSeconds = 120;

// The player's trolleybus: poles up, pulling out of its track, braking, the left indicator, the
// hazard lights, the cab view and back, then the AI driver takes it over for the rest of the run.
constexpr const char* kScript =
    "0.5 key T down\n0.6 key T up\n"
    "4 key W down\n12 key W up\n"
    "12 key Space down\n15 key Space up\n"
    "16 key 1 down\n16.1 key 1 up\n"
    "20 key 3 down\n20.1 key 3 up\n"
    "25 key C down\n25.1 key C up\n"
    "30 key C down\n30.1 key C up\n"
    "35 key M down\n35.1 key M up\n";

std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A data folder with random liveries on and every model's painted liveries in its livery folder.
void PrepareDataDir(const fs::path& dir) {
    const fs::path before = eng::Paths::DataDir();
    eng::Paths::SetDataDir(dir);
    game::FilePrefs::ReloadForTests();
    game::FilePrefs::SetInt("ApplyRandomRepaints", 1);
    eng::Paths::SetDataDir(before);
    game::FilePrefs::ReloadForTests();
    for (const auto& model : fs::directory_iterator(kSource / "content/liveries")) {
        const fs::path painted = model.path() / "repaints";
        if (!fs::is_directory(painted)) continue;
        const fs::path to = game::LiveryRoot(dir) / model.path().filename();
        fs::create_directories(to);
        for (const auto& png : fs::directory_iterator(painted))
            fs::copy_file(png.path(), to / png.path().filename());
    }
}

struct GameRun {
    std::uint64_t hash = 0;
    eng::Json dump;
};

// One headless run of the game in a fresh data folder.
GameRun RunGame(unsigned long long seed, const fs::path& work, const std::string& tag) {
    const fs::path data = work / ("data-" + tag), dumpFile = work / ("dump-" + tag + ".json"),
                   script = work / "drive.txt", log = work / ("log-" + tag + ".txt");
    PrepareDataDir(data);
    if (!fs::exists(script)) std::ofstream(script) << kScript;
    std::ostringstream cmd;
    cmd << '"' << TROLLEYSIM_BINARY_DIR << "/app/trolleysim\" --headless --quiet --scene NSK --seconds "
        << kSeconds << " --seed " << seed << " --input \"" << script.string() << "\" --data-dir \""
        << data.string() << "\" --content-dir \"" << (kSource / "content").string() << "\" --dump-state \""
        << dumpFile.string() << "\" > \"" << log.string() << "\" 2>&1";
    const int status = std::system(cmd.str().c_str());
    EXPECT_EQ(status, 0) << cmd.str() << "\n" << ReadAll(log);
    GameRun r;
    const std::string text = ReadAll(dumpFile);
    r.hash = Fnv1a(text);
    r.dump = eng::Json::parse(text, nullptr, false);
    EXPECT_FALSE(r.dump.is_discarded()) << "the dump of run " << tag << " is no JSON document";
    return r;
}

// The top-level sections in which two dumps differ, to say where a run went its own way.
std::string DifferingSections(const eng::Json& a, const eng::Json& b) {
    std::string out;
    if (!a.is_object() || !b.is_object()) return "(no dump)";
    for (const auto& [key, value] : a.items())
        if (!b.contains(key) || b[key] != value) out += " " + key;
    for (const auto& [key, value] : b.items())
        if (!a.contains(key)) out += " " + key;
    return out;
}

TEST(NskDeterminism, TheSameSeedRepeatsTheWholeStateAndAnotherSeedDoesNot) {
    trolleysim_test::TempDir work;
    const GameRun first = RunGame(1, work.path(), "first");
    const GameRun again = RunGame(1, work.path(), "again");
    const GameRun other = RunGame(2, work.path(), "other");
    ASSERT_TRUE(first.dump.is_object());
    EXPECT_NEAR(first.dump.value("time", 0.0), kSeconds, 0.01);
    EXPECT_EQ(first.hash, again.hash)
        << "same seed, different state in:" << DifferingSections(first.dump, again.dump);
    EXPECT_NE(first.hash, other.hash) << "seeds 1 and 2 gave the same state";
}

}  // namespace
