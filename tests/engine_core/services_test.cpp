// The log, the random source, the engine's preference store and single-instance services.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core_test_util.h"
#include "engine/core/engine_prefs.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/core/service.h"

using namespace eng;
using coretest::Probe;
using coretest::Trace;
using coretest::WorldTest;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- log

TEST(LogTest, EveryListenerGetsEveryRecordBeforeTheCallReturns) {
    Log::SetEcho(false);
    std::vector<std::string> a, b;
    // Listener a stores the level's text with the message, so the comparison below also pins what
    // ToString gives for the five levels. Listener b stores the message alone and stays registered
    // after a is removed.
    LogListenerId ia = Log::AddListener(
        [&](const LogRecord& r) { a.push_back(std::string(ToString(r.level)) + ":" + r.message); });
    LogListenerId ib = Log::AddListener([&](const LogRecord& r) { b.push_back(r.message); });
    Log::Info("один");
    EXPECT_EQ(a.size(), 1u);  // synchronous
    Log::Warning("two");
    Log::Error("three");
    Log::Exception("four");
    Log::Write(LogLevel::Assert, "five");
    EXPECT_EQ(a, (std::vector<std::string>{"info:один", "warning:two", "error:three", "exception:four",
                                           "assert:five"}));
    EXPECT_EQ(b.size(), 5u);
    // Removal goes by id and touches that listener alone: "six" still reaches b, while a stays at
    // five records.
    Log::RemoveListener(ia);
    Log::Info("six");
    EXPECT_EQ(a.size(), 5u);
    EXPECT_EQ(b.back(), "six");
    // Both listeners write to vectors on this test's stack, so they must be gone before it
    // returns, or the next record logged would reach dead storage.
    Log::RemoveListener(ib);
}

// The thrower and the re-logger are registered ahead of the counter, so the record has to get past
// both of them to be counted. The exception must not reach the code that called Log::Info either.
TEST(LogTest, AFailingOrLoggingListenerDoesNotStopTheOthers) {
    Log::SetEcho(false);
    int seen = 0, nested = 0;
    LogListenerId bad =
        Log::AddListener([](const LogRecord&) { throw std::runtime_error("listener broke"); });
    // A listener that logs from inside: bounded, not endless.
    LogListenerId echo = Log::AddListener([&](const LogRecord& r) {
        ++nested;
        // This listener receives its own record too, so without a limit inside the log each call
        // would lead to another until the stack ran out.
        Log::Info("again: " + r.message);
    });
    LogListenerId good = Log::AddListener([&](const LogRecord&) { ++seen; });
    EXPECT_NO_THROW(Log::Info("x"));
    // The nested records may reach this counter as well, so only a lower bound is checked here.
    EXPECT_GE(seen, 1);
    EXPECT_LT(nested, 10);
    Log::RemoveListener(bad);
    Log::RemoveListener(echo);
    Log::RemoveListener(good);
}

TEST(LogTest, WritingFromSeveralThreadsKeepsEveryRecord) {
    Log::SetEcho(false);
    int count = 0;  // guarded by the log's own serialisation
    LogListenerId id = Log::AddListener([&](const LogRecord&) { ++count; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) Log::Info("background");
        });
    // Joining comes before the listener is removed and the plain int is read, so no thread can
    // still be logging or counting at that point.
    for (auto& th : threads) th.join();
    Log::RemoveListener(id);
    // Four threads of 500 records each. A dropped record, or two listener calls overlapping on the
    // unguarded ++count, would leave the total short.
    EXPECT_EQ(count, 2000);
}

// ---------------------------------------------------------------- random

TEST(RandomTest, ASeedRepeatsTheSequence) {
    // One draw takes 150 numbers, mixing the three kinds in a fixed order, so it also shows that
    // they repeat together from one seed. The integers stay below 1000 and convert to float
    // exactly, which lets a single vector be compared with ==.
    auto draw = [] {
        std::vector<float> v;
        for (int i = 0; i < 50; ++i) {
            v.push_back(Random::value());
            v.push_back(static_cast<float>(Random::Range(0, 1000)));
            v.push_back(Random::Range(-5.0f, 5.0f));
        }
        return v;
    };
    Random::Seed(1234);
    auto first = draw();
    // Seeding again rewinds the sequence; without it the second draw would simply carry on from
    // number 151.
    Random::Seed(1234);
    EXPECT_EQ(draw(), first);
    Random::Seed(4321);
    EXPECT_NE(draw(), first);
}

// The integer range leaves out its upper bound, while the float range may return it.
TEST(RandomTest, RangesHoldTheirBounds) {
    Random::Seed(7);
    std::set<int> ints;
    double sum = 0;
    // With this many draws each of the four integers is practically certain to turn up. The mean
    // of 20000 even draws from 0 to 1 strays by about 0.002, so the 0.02 tolerance below leaves
    // wide room.
    for (int i = 0; i < 20000; ++i) {
        int r = Random::Range(3, 7);
        EXPECT_GE(r, 3);
        EXPECT_LT(r, 7);
        ints.insert(r);
        float f = Random::Range(2.0f, 4.0f);
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 4.0f);
        float u = Random::value();
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
        sum += u;
    }
    EXPECT_EQ(ints, (std::set<int>{3, 4, 5, 6}));
    EXPECT_NEAR(sum / 20000, 0.5, 0.02);
    EXPECT_EQ(Random::Range(5, 5), 5);
    // An empty or reversed range gives back its first argument.
    EXPECT_EQ(Random::Range(5, 2), 5);
    EXPECT_EQ(Random::Range(1.5f, 1.5f), 1.5f);
    // INT_MAX - INT_MIN is 4294967295, which overflows a signed 32-bit int, so the span has to be
    // computed in a wider or unsigned type.
    int wide = Random::Range(INT_MIN, INT_MAX);  // a span wider than an int
    EXPECT_LT(wide, INT_MAX);
}

// ---------------------------------------------------------------- engine preferences

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetEcho(false);
        // The process id and the test's name keep test programs running side by side out of each
        // other's preference files.
        dir = fs::temp_directory_path() / ("trolleysim-prefs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        Paths::SetDataDir(dir);
        // The preferences are static and shared by the tests of this program. Reloading after the
        // directory is switched makes the next read look there instead of at values held from
        // before.
        EnginePrefs::Reload();
        listener = Log::AddListener([this](const LogRecord& r) { records.push_back(r); });
    }
    void TearDown() override {
        // The listener captures this fixture, so it has to go before the fixture does.
        Log::RemoveListener(listener);
        EnginePrefs::Reload();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::vector<LogRecord> records;
    LogListenerId listener = 0;
};

TEST_F(PrefsTest, RoundTripThroughTheFile) {
    // Asking for a missing key returns the caller's default and does not store it, as the HasKey
    // check after it shows.
    EXPECT_EQ(EnginePrefs::GetInt("UseJoy", 7), 7);
    EXPECT_FALSE(EnginePrefs::HasKey("UseJoy"));
    EnginePrefs::SetInt("UseJoy", 1);
    EnginePrefs::SetString("Name", "Троллейбус");
    // A Set call writes the file by itself; there is no separate save step. The temporary name
    // beside it must not be left behind.
    EXPECT_TRUE(fs::exists(dir / "engine-prefs.json"));
    EXPECT_FALSE(fs::exists(dir / "engine-prefs.json.tmp"));
    EnginePrefs::Reload();  // read back from the file
    EXPECT_EQ(EnginePrefs::GetInt("UseJoy"), 1);
    EXPECT_EQ(EnginePrefs::GetString("Name"), "Троллейбус");
    EXPECT_TRUE(EnginePrefs::HasKey("UseJoy"));
    // A key of another type reads as the default.
    EXPECT_EQ(EnginePrefs::GetInt("Name", -1), -1);
    EXPECT_EQ(EnginePrefs::GetString("UseJoy", "none"), "none");
    EnginePrefs::DeleteAll();
    // Reloading after the deletion shows that the keys are gone from the file and not just from
    // memory.
    EnginePrefs::Reload();
    EXPECT_FALSE(EnginePrefs::HasKey("UseJoy"));
}

TEST_F(PrefsTest, AnUnreadableFileIsKeptAsideAndDefaultsApply) {
    fs::create_directories(dir);
    { std::ofstream(dir / "engine-prefs.json") << "{ not json"; }
    // SetUp reloaded before this file existed, yet the damage is noticed here: the file is read on
    // the first access after a Reload, not by Reload itself.
    EXPECT_EQ(EnginePrefs::GetInt("UseJoy", 0), 0);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, LogLevel::Warning);
    // This writes a fresh file under the usual name, so the damaged one must have been moved away
    // by the time it is written.
    EnginePrefs::SetInt("UseJoy", 1);
    std::ifstream bad(dir / "engine-prefs.json.bad");
    std::stringstream ss;
    ss << bad.rdbuf();
    EXPECT_EQ(ss.str(), "{ not json");  // the player's file is still there to look at
    EnginePrefs::Reload();
    EXPECT_EQ(EnginePrefs::GetInt("UseJoy"), 1);
}

// Damaged twice over two runs: the second damaged file does not replace the first one.
TEST_F(PrefsTest, ASecondUnreadableFileKeepsTheFirstAside) {
    fs::create_directories(dir);
    for (const char* text : {"{ first", "{ second"}) {
        { std::ofstream(dir / "engine-prefs.json") << text; }
        // Without this the second round would still see the value set in the first one and would
        // not read the damaged file.
        EnginePrefs::Reload();
        EXPECT_EQ(EnginePrefs::GetInt("UseJoy", 0), 0);
        EnginePrefs::SetInt("UseJoy", 1);
    }
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    // The newest damaged file takes the plain .bad name, and the one already there moves on to
    // .bad.1.
    EXPECT_EQ(read(dir / "engine-prefs.json.bad"), "{ second");
    EXPECT_EQ(read(dir / "engine-prefs.json.bad.1"), "{ first");
    EnginePrefs::Reload();
    EXPECT_EQ(EnginePrefs::GetInt("UseJoy"), 1);
}

// ---------------------------------------------------------------- single-instance services

namespace {

class Service : public Component {
public:
    explicit Service(Trace* t) : trace(t) {}
    Trace* trace;
    bool claimed = false;
    void Awake() override {
        // Claiming in Awake settles the matter before OnEnable: a losing component is disabled by
        // then, so it gets no OnEnable, Start or Update.
        claimed = SingleInstance<Service>::Claim(*this);
        trace->push_back(gameObject().name() + (claimed ? ":instance" : ":duplicate"));
    }
    void OnEnable() override { trace->push_back(gameObject().name() + ":OnEnable"); }
    void Start() override { trace->push_back(gameObject().name() + ":Start"); }
    void Update() override { trace->push_back(gameObject().name() + ":Update"); }
    // IsInstance still answers correctly inside OnDestroy, so clean-up meant for the real instance
    // can be skipped by a duplicate.
    void OnDestroy() override {
        trace->push_back(gameObject().name() +
                         (SingleInstance<Service>::IsInstance(*this) ? ":instance gone" : ":gone"));
    }
};

using Services = WorldTest;

}  // namespace

TEST_F(Services, FirstToWakeWinsLaterOnesGo) {
    // Objects created from here on belong to this scene, which gives the claim something to take
    // the first object out of.
    int scene = world.BeginScene();
    SceneObject* first = world.CreateObject("First");
    Service* s1 = first->AddComponent<Service>(&trace);
    EXPECT_EQ(SingleInstance<Service>::Get(), s1);
    EXPECT_EQ(first->sceneId(), -1);  // survives scene loads

    SceneObject* second = world.CreateObject("Second");
    Service* s2 = second->AddComponent<Service>(&trace);
    // The failed claim has already disabled the component and marked its object destroyed, but the
    // memory lasts until the end of the frame, so s2 and second may still be read here.
    EXPECT_FALSE(s2->claimed);
    EXPECT_FALSE(s2->enabled());
    EXPECT_TRUE(second->isDestroyed());
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"First:instance", "First:OnEnable", "Second:duplicate", "First:Start",
                            "First:Update", "Second:gone"}));
    EXPECT_EQ(world.FindByName("Second"), nullptr);

    // The instance outlives its scene, and a new one may claim once it is gone.
    world.UnloadScene(scene);
    EXPECT_EQ(SingleInstance<Service>::Get(), s1);
    world.DestroyImmediate(first);
    // Destroying the instance gives up the claim without a call to Release.
    EXPECT_EQ(SingleInstance<Service>::Get(), nullptr);
    Service* s3 = world.CreateObject("Third")->AddComponent<Service>(&trace);
    EXPECT_TRUE(s3->claimed);
    // Release gives up the claim while the component itself lives on.
    SingleInstance<Service>::Release(*s3);
    EXPECT_EQ(SingleInstance<Service>::Get(), nullptr);
}
