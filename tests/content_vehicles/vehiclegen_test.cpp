// The generator itself: the same table always gives the same files, the committed files are what
// the table makes, and a faulty table is refused with a reason before anything is written.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "tests/content_vehicles/vehicles_fixture.h"

namespace vehicles {
namespace {

namespace fs = std::filesystem;

const fs::path kTool = fs::path(TROLLEYSIM_BINARY_DIR) / "tools/vehiclegen/vehiclegen";
const fs::path kTable = fs::path(TROLLEYSIM_SOURCE_DIR) / "content/vehicles/models.json";
const fs::path kContent = fs::path(TROLLEYSIM_SOURCE_DIR) / "content";
// The trams of content/vehicles/trams.json.
const char* const kTrams[] = {"KTM-5"};

struct ToolRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

ToolRun RunTool(const std::string& args) {
    ToolRun r;
    const std::string cmd = "'" + kTool.string() + "' " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file below a folder, by its path relative to it.
std::map<std::string, std::string> Tree(const fs::path& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = ReadAll(e.path());
    return out;
}

class ContentVehiclesGenerator : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(kTool)) << kTool << " is not built"; }
};

TEST_F(ContentVehiclesGenerator, TheSameTableMakesTheSameBytesEveryTime) {
    TempDir a, b;
    ToolRun first = RunTool(Quoted(kTable) + " " + Quoted(a.path()));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ToolRun second = RunTool(Quoted(kTable) + " " + Quoted(b.path()));
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const auto ta = Tree(a.path()), tb = Tree(b.path());
    // A template, a livery, a layout guide and the three liveries of the pack per model; a template,
    // a livery and a layout guide per tram (trams are not in the pack); nothing else.
    EXPECT_EQ(ta.size(), AllModels().size() * 6 + std::size(kTrams) * 3);
    for (const char* tram : kTrams)
        for (const std::string& f :
             {std::string("templates/") + tram + ".json", std::string("liveries/") + tram + "/default.png",
              std::string("liveries/") + tram + "/layout.png"})
            EXPECT_TRUE(ta.count(f)) << f;
    for (const ModelFacts& m : AllModels()) {
        EXPECT_TRUE(ta.count(std::string("templates/") + m.name + ".json")) << m.name;
        EXPECT_TRUE(ta.count(std::string("liveries/") + m.name + "/default.png")) << m.name;
        EXPECT_TRUE(ta.count(std::string("liveries/") + m.name + "/layout.png")) << m.name;
        for (const char* extra : {"city", "advert", "historic"})
            EXPECT_TRUE(ta.count(std::string("liveries/") + m.name + "/repaints/" + extra + ".png"))
                << m.name << " " << extra;
    }
    ASSERT_EQ(ta.size(), tb.size());
    for (const auto& [name, bytes] : ta) {
        auto it = tb.find(name);
        ASSERT_NE(it, tb.end()) << name;
        EXPECT_TRUE(bytes == it->second) << name << " differs between two runs";
    }
    // A second run over its own output finds nothing to change and leaves the files alone.
    const auto before = fs::last_write_time(a.path() / "templates/ZiU.json");
    ToolRun again = RunTool(Quoted(kTable) + " " + Quoted(a.path()));
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("0 file(s) written"), std::string::npos) << again.output;
    EXPECT_EQ(fs::last_write_time(a.path() / "templates/ZiU.json"), before);
}

TEST_F(ContentVehiclesGenerator, TheCommittedContentIsWhatTheTableMakes) {
    ToolRun r = RunTool("--check " + Quoted(kTable) + " " + Quoted(kContent));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // A stale file is reported by name.
    TempDir d;
    ASSERT_EQ(RunTool(Quoted(kTable) + " " + Quoted(d.path())).exitCode, 0);
    {
        std::ofstream f(d.path() / "templates/PAZ.json", std::ios::app);
        f << "\n";
    }
    r = RunTool("--check " + Quoted(kTable) + " " + Quoted(d.path()));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("PAZ.json"), std::string::npos) << r.output;
}

struct BadTable {
    const char* what;
    std::string text;
    const char* expected;  // part of the message
};

std::string OneModel(const std::string& extra) {
    return R"({"models": [{"name": "T", "length": 12, "width": 2.5, "height": 3.4, "mass": 11000,
                "axles": [2.7, 8.7], "drive": [1], "doors": [[1.3, 1.2], [5.5, 1.3]])" +
           extra + "}]}";
}

TEST_F(ContentVehiclesGenerator, AFaultyTableIsRefusedWithItsReasonAndNothingIsWritten) {
    const std::vector<BadTable> cases = {
        {"not JSON", "{\"models\": [", "models.json"},
        {"no models", "{\"models\": []}", "\"models\""},
        {"a misspelt field", OneModel(R"(, "lenght": 12)"), "unknown field \"lenght\""},
        {"a number out of range", OneModel(R"(, "mass": -5)"), "\"mass\""},
        {"a door over a wheel", OneModel(R"(, "doors": [[2.7, 1.2]])"), "wheel arch"},
        {"doors out of order", OneModel(R"(, "doors": [[5.5, 1.3], [1.3, 1.2]])"),
         "overlaps the door before"},
        {"a bad colour", OneModel(R"(, "colors": {"body": "red"})"), "#rrggbb"},
        {"an unknown roof", OneModel(R"(, "roof": "domed")"), "\"domed\""},
        {"a name that is no file name", R"({"models": [{"name": "../x"}]})", "the name"},
        {"poles that cannot reach the wire", OneModel(R"(, "height": 2.4, "poleLength": 4)"), "wire"},
        {"an articulated model without a rear axle",
         OneModel(R"(, "length": 16, "articulated": {"joint": 10, "trailerMass": 5000})"), "articulated"},
    };
    for (const BadTable& c : cases) {
        TempDir dir;
        const fs::path table = dir.path() / "models.json";
        {
            std::ofstream f(table);
            f << c.text;
        }
        const fs::path out = dir.path() / "out";
        ToolRun r = RunTool(Quoted(table) + " " + Quoted(out));
        EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_TRUE(Tree(out).empty()) << c.what << ": files were written";
    }
    // The good version of the same table goes through, so the cases fail for their own fault.
    TempDir dir;
    {
        std::ofstream f(dir.path() / "models.json");
        f << OneModel("");
    }
    ToolRun ok = RunTool(Quoted(dir.path() / "models.json") + " " + Quoted(dir.path() / "out"));
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_TRUE(fs::exists(dir.path() / "out/templates/T.json"));
}

}  // namespace
}  // namespace vehicles
