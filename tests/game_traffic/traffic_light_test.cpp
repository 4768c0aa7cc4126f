// Signal cycles as the lamps show them, frame by frame, and the brake zone's pulse.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/persistence/FilePrefs.h"
#include "game/traffic/BrakeZone.h"
#include "game/traffic/TrafficLight.h"
#include "tests/game_traffic/scene_parts.h"
#include "tests/game_traffic/traffic_fixture.h"

namespace traffic {
namespace {

constexpr double kFrame = 1.0 / 60;

// A junction "Light" with one lamp object per group, all authored switched on.
eng::Json Junction(eng::Json fields) {
    eng::Json tl = {{"type", "TrafficLight"},
                    {"redLightX", {{{"ref", "redX"}}}},
                    {"greenLightX", {{{"ref", "greenX"}}}},
                    {"redLightZ", {{{"ref", "redZ"}}}},
                    {"greenLightZ", {{{"ref", "greenZ"}}}},
                    {"yellowLight", {{{"ref", "yellow"}}}}};
    for (auto& [k, v] : fields.items()) tl[k] = v;
    eng::Json children = eng::Json::array();
    for (const char* id : {"redX", "greenX", "redZ", "greenZ", "yellow"})
        children.push_back({{"id", id}, {"name", id}});
    return {{"id", "Light"}, {"name", "Light"}, {"components", {tl}}, {"children", children}};
}

// The lamps lit in one frame, as a short text: "gX rZ", "rX y", "" (dark).
struct Segment {
    std::string lamps;
    double start = 0;
    double length = 0;
};

class TrafficSignal : public TrafficTest {
protected:
    void LoadJunction(eng::Json fields) {
        SceneDoc doc;
        doc.Add(Junction(std::move(fields)));
        Load(doc);
        light = world().FindObjectOfType<game::TrafficLight>();
        ASSERT_NE(light, nullptr);
    }
    std::string Lamps() {
        std::string s;
        auto add = [&](const char* id, const char* label) {
            if (world().FindByName(id, true)->activeSelf()) s += s.empty() ? label : std::string(" ") + label;
        };
        add("greenX", "gX");
        add("redX", "rX");
        add("greenZ", "gZ");
        add("redZ", "rZ");
        add("yellow", "y");
        return s;
    }
    // Runs `seconds` and returns the lamp states as runs of frames.
    std::vector<Segment> Record(double seconds, const std::function<void()>& each = nullptr) {
        std::vector<Segment> out;
        const int frames = static_cast<int>(seconds / kFrame + 0.5);
        for (int i = 0; i < frames; ++i) {
            run().RunFrames(1);
            if (each) each();
            const std::string l = Lamps();
            if (out.empty() || out.back().lamps != l) out.push_back({l, now(), 0});
            out.back().length = now() - out.back().start + kFrame;
        }
        return out;
    }
    // Start times of the segments showing `lamps`.
    static std::vector<double> Starts(const std::vector<Segment>& segs, const std::string& lamps) {
        std::vector<double> t;
        for (auto& s : segs)
            if (s.lamps == lamps) t.push_back(s.start);
        return t;
    }
    static std::string Describe(const std::vector<Segment>& segs) {
        std::ostringstream o;
        for (auto& s : segs) o << "[" << s.lamps << "] " << s.length << " s\n";
        return o.str();
    }
    game::TrafficLight* light = nullptr;
};

// Durations of one cycle as a list of (lamps, seconds); a timed wait ends in the frame that reaches
// it and is followed by one more frame, so each phase may run up to three frames long.
struct Phase {
    const char* lamps;
    double seconds;
};

void ExpectCycle(const std::vector<Segment>& segs, size_t from, const std::vector<Phase>& phases,
                 const std::string& all) {
    ASSERT_GE(segs.size(), from + phases.size()) << all;
    for (size_t i = 0; i < phases.size(); ++i) {
        const Segment& s = segs[from + i];
        EXPECT_EQ(s.lamps, phases[i].lamps) << "phase " << i << "\n" << all;
        EXPECT_GE(s.length, phases[i].seconds - 1e-6) << "phase " << i << " [" << s.lamps << "]\n" << all;
        EXPECT_LE(s.length, phases[i].seconds + 3.5 * kFrame) << "phase " << i << " [" << s.lamps << "]\n"
                                                              << all;
    }
}

const std::vector<Phase> kPlainCycle = {{"gX rZ", 10}, {"rZ y", 5}, {"rX gZ", 10}, {"rX y", 5}, {"", kFrame}};

const std::vector<Phase> kFlashingCycle = {
    {"gX rZ", 10},  {"rZ", 0.5}, {"gX rZ", 0.5}, {"rZ", 0.5}, {"gX rZ", 0.5}, {"rZ", 0.5},
    {"gX rZ", 0.5}, {"rZ y", 3}, {"rX gZ", 10},  {"rX", 0.5}, {"rX gZ", 0.5}, {"rX", 0.5},
    {"rX gZ", 0.5}, {"rX", 0.5}, {"rX gZ", 0.5}, {"rX y", 3}, {"", kFrame}};

TEST_F(TrafficSignal, PlainCycleLastsThirtySeconds) {
    LoadJunction({});
    const std::vector<Segment> segs = Record(65);
    const std::string all = Describe(segs);
    // Authored lit, the other groups are dark from the start; the cycle begins with X green.
    ExpectCycle(segs, 0, kPlainCycle, all);
    ExpectCycle(segs, kPlainCycle.size(), kPlainCycle, all);
    const std::vector<double> starts = Starts(segs, "gX rZ");
    ASSERT_GE(starts.size(), 3u) << all;
    EXPECT_NEAR(starts[1] - starts[0], 30.0, 0.15);
    EXPECT_NEAR(starts[2] - starts[1], 30.0, 0.15);
    EXPECT_STREQ(light->phase(), "XGreen");  // the third cycle began at about 60.1 s
}

TEST_F(TrafficSignal, FlashingGreenCycleLastsThirtyTwoSeconds) {
    game::FilePrefs::SetInt("MigayshiyZeleniy", 1);
    LoadJunction({});
    const std::vector<Segment> segs = Record(70);
    const std::string all = Describe(segs);
    ExpectCycle(segs, 0, kFlashingCycle, all);
    ExpectCycle(segs, kFlashingCycle.size(), kFlashingCycle, all);
    const std::vector<double> starts = Starts(segs, "rZ y");
    ASSERT_GE(starts.size(), 2u) << all;
    EXPECT_NEAR(starts[1] - starts[0], 32.0, 0.3);
}

// The setting is read at the start of each cycle: a change shows from the next cycle on.
TEST_F(TrafficSignal, SettingChangeTakesEffectFromTheNextCycle) {
    LoadJunction({});
    bool set = false;
    const std::vector<Segment> segs = Record(64, [&] {
        if (!set && now() > 5) {
            game::FilePrefs::SetInt("MigayshiyZeleniy", 1);
            set = true;
        }
    });
    const std::string all = Describe(segs);
    ExpectCycle(segs, 0, kPlainCycle, all);
    ExpectCycle(segs, kPlainCycle.size(), kFlashingCycle, all);
}

TEST_F(TrafficSignal, ShortBufferWithFlashingGreenGivesAnEmptyYellowPhase) {
    game::FilePrefs::SetInt("MigayshiyZeleniy", 1);
    LoadJunction({{"XTime", 2}, {"ZTime", 2}, {"bufferTime", 1.5}});
    const std::vector<Segment> segs = Record(20);
    const std::string all = Describe(segs);
    bool sawYellow = false;
    for (auto& s : segs) {
        if (s.lamps == "rZ y" || s.lamps == "rX y") {
            sawYellow = true;
            EXPECT_LE(s.length, 2.5 * kFrame) << all;  // a negative wait ends in the next frame
        }
    }
    EXPECT_TRUE(sawYellow) << all;
}

TEST_F(TrafficSignal, NotWorkingJunctionOnlyFlashesYellow) {
    LoadJunction({{"notWorking", true}});
    const std::vector<Segment> segs = Record(12);
    const std::string all = Describe(segs);
    ASSERT_GE(segs.size(), 10u) << all;
    for (size_t i = 0; i + 1 < segs.size(); ++i) {  // the last run may be cut short
        EXPECT_TRUE(segs[i].lamps == "y" || segs[i].lamps.empty()) << all;
        EXPECT_NEAR(segs[i].length, 1.0, 3 * kFrame) << all;
    }
    EXPECT_EQ(segs[0].lamps, "y");
    EXPECT_STREQ(light->phase(), "Flashing");
}

TEST_F(TrafficSignal, SwitchedToNotWorkingFlashesFromTheNextCycle) {
    LoadJunction({});
    bool set = false;
    const std::vector<Segment> segs = Record(40, [&] {
        if (!set && now() > 5) {
            light->notWorking = true;
            set = true;
        }
    });
    const std::string all = Describe(segs);
    ExpectCycle(segs, 0, kPlainCycle, all);
    for (size_t i = kPlainCycle.size(); i < segs.size(); ++i)
        EXPECT_TRUE(segs[i].lamps == "y" || segs[i].lamps.empty()) << all;
}

// ---- brake zones ----

TEST_F(TrafficTest, BrakeZoneColliderPulses) {
    SceneDoc doc;
    doc.Add(Box("Zone", "RedLight", {0, 1, 0}, {3, 2, 1}, true, {{{"type", "BrakeZone"}}}));
    Load(doc);
    eng::BoxCollider* box = world().FindByName("Zone")->GetComponent<eng::BoxCollider>();
    std::vector<std::pair<bool, double>> runs;  // enabled, seconds
    for (int i = 0; i < 5 * 60; ++i) {
        run().RunFrames(1);
        const bool on = box->enabled();
        if (runs.empty() || runs.back().first != on) runs.push_back({on, 0});
        runs.back().second += kFrame;
    }
    ASSERT_GE(runs.size(), 20u);
    int on = 0, off = 0;
    for (size_t i = 1; i + 1 < runs.size(); ++i) {  // the first and last runs are cut by the window
        if (runs[i].first) {
            ++on;
            EXPECT_NEAR(runs[i].second, 0.1 + kFrame / 2, kFrame);
        } else {
            ++off;
            EXPECT_NEAR(runs[i].second, 0.25 + 1.5 * kFrame, kFrame);
        }
    }
    // About one pulse every 0.37 s.
    EXPECT_NEAR(on, 5 / 0.37, 2);
    EXPECT_NEAR(off, on, 1);
}

TEST_F(TrafficTest, BrakeZoneWithoutBoxColliderIsReportedOnce) {
    LogLines log;
    SceneDoc doc;
    doc.Add({{"name", "BareZone"}, {"tag", "RedLight"}, {"components", {{{"type", "BrakeZone"}}}}});
    Load(doc);
    RunFor(2.0);
    std::vector<std::string> bad = log.AtLeast(eng::LogLevel::Error);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_NE(bad[0].find("BareZone"), std::string::npos) << bad[0];
}

}  // namespace
}  // namespace traffic
