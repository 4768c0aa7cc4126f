// The game executable as a user starts it: what --quiet leaves on the terminal, that the window
// writes its state dump at quit like a headless run, and what a machine without sound says.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/json.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kGame = std::string(TROLLEYSIM_BINARY_DIR) + "/app/trolleysim";

struct Ran {
    int exitCode = -1;
    std::string out;  // standard output only
};

// `sound`: the sound device OpenAL finds on the machine instead of its null output; both the standard
// output and the error output are kept then.
Ran RunGame(const std::string& args, const trolleysim_test::TempDir& data, bool sound = false) {
    const std::string command = (sound ? "env -u ALSOFT_DRIVERS -u ALSOFT_LOGLEVEL SDL_VIDEODRIVER=offscreen "
                                       : "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ") +
                                kGame + " --data-dir " + data.path().string() + " " + args +
                                (sound ? " 2>&1" : " 2>/dev/null");
    Ran r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

eng::Json ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return eng::Json::parse(ss.str(), nullptr, false);
}

TEST(GameRun, QuietLeavesNothingOnStandardOutputAndTheSummaryIsThereWithout) {
    ASSERT_TRUE(std::filesystem::exists(kGame)) << kGame;
    trolleysim_test::TempDir data;
    Ran loud = RunGame("--headless --scene Empty --seconds 0.1", data);
    ASSERT_EQ(loud.exitCode, 0);
    EXPECT_NE(loud.out.find("trolleysim: scene Empty"), std::string::npos) << loud.out;
    Ran quiet = RunGame("--headless --scene Empty --seconds 0.1 --quiet", data);
    ASSERT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
}

TEST(GameRun, TheWindowWritesTheStateDumpAtQuit) {
    ASSERT_TRUE(std::filesystem::exists(kGame)) << kGame;
    trolleysim_test::TempDir data;
    const auto dump = data.path() / "state.json";
    Ran r =
        RunGame("--scene TestStreet --frames 5 --size 320x240 --quiet --dump-state " + dump.string(), data);
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_TRUE(std::filesystem::exists(dump));
    eng::Json d = ReadJson(dump);
    ASSERT_TRUE(d.is_object());
    EXPECT_FALSE(d["vehicles"].empty());
    // A dump that cannot be written (a folder is in the way) is an error, not a silent success.
    Ran bad = RunGame(
        "--scene TestStreet --frames 2 --size 320x240 --quiet --dump-state " + data.path().string(), data);
    EXPECT_NE(bad.exitCode, 0);
    // ... and leaves nothing beside the folder it could not replace.
    const std::string name = data.path().filename().string();
    for (const auto& e : std::filesystem::directory_iterator(data.path().parent_path())) {
        const std::string other = e.path().filename().string();
        EXPECT_FALSE(other != name && other.rfind(name, 0) == 0) << "left behind: " << e.path();
    }
}

// The window opens the machine's sound device. Without a sound card that fails: the sound libraries'
// own complaints stay off the terminal, one line of the game's says so, and the game runs on. (With
// a card, or a sound server, nothing about sound is printed at all.)
TEST(GameRun, AMachineWithoutSoundSaysSoInOneLine) {
    ASSERT_TRUE(std::filesystem::exists(kGame)) << kGame;
    trolleysim_test::TempDir data;
    Ran r = RunGame("--scene TestStreet --frames 5 --size 320x240", data, true);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream lines(r.out);
    int aboutSound = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find("ALSA lib"), std::string::npos) << line;
        EXPECT_EQ(line.find("AL lib"), std::string::npos) << line;
        if (line.find("sound") != std::string::npos) ++aboutSound;
    }
    EXPECT_LE(aboutSound, 1) << r.out;
}

}  // namespace
