// Trip statistics of the player's trolleybus through scene runs: what one run writes the next reads,
// the 9 m flush rule, the commit when the scene ends, and damaged statistics files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/io/aes.h"
#include "engine/io/base64.h"
#include "engine/io/text_encoding.h"
#include "tests/game_stops/scene_fixture.h"

namespace {

using game::StatisticSystem;
using game::Trolleybus;

constexpr const char* kMileage = "Probeg_Trolleybus";

class TripStatisticsTest : public scenetest::SceneTest {
protected:
    void DriveFor(double seconds) {
        Throttle(1);
        RunUntil([] { return false; }, seconds);
        Throttle(0);
    }
    void NewRun() {
        run = std::make_unique<eng::HeadlessRun>();
        Load();
    }
    std::filesystem::path file() const { return data / "Statistic.xml"; }
};

TEST_F(TripStatisticsTest, WhatOneRunWritesTheNextRunReadsAndAddsTo) {
    Load();
    Trolleybus& bus = Player();
    DriveFor(8);
    const float first = bus.trollStatistic.totalDistance;
    ASSERT_GT(first, 9.0f) << "the bus did not get going";
    Press(eng::Key::Tab);
    EXPECT_EQ(bus.trollStatistic.totalDistance, 0.0f);
    EXPECT_NEAR(StatisticSystem::GetFloat(kMileage), first / 1000.0f, 1e-6);

    // Two boarders for the player's bus; one for the AI's, which does not count.
    bus.trollStatistic.UpdatePassengers();
    bus.trollStatistic.UpdatePassengers();
    Ai().trollStatistic.UpdatePassengers();
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 2);

    // Less than 9 m more, never flushed by a key: the end of the scene commits it.
    DriveFor(1.5);
    run->RunFrames(70);  // the sampler's last second
    const float rest = bus.trollStatistic.totalDistance;
    ASSERT_GT(rest, 0.0f);
    run.reset();
    const float afterFirstRun = (first + rest) / 1000.0f;
    EXPECT_NEAR(StatisticSystem::GetFloat(kMileage), afterFirstRun, 1e-6);

    // A new process reads the same counts from the file.
    NewProcess();
    EXPECT_NEAR(StatisticSystem::GetFloat(kMileage), afterFirstRun, 1e-6);
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 2);

    NewRun();
    DriveFor(8);
    const float second = Player().trollStatistic.totalDistance;
    ASSERT_GT(second, 9.0f);
    Press(eng::Key::Escape);
    NewProcess();
    EXPECT_NEAR(StatisticSystem::GetFloat(kMileage), afterFirstRun + second / 1000.0f, 1e-5);
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 2);
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Warning) + log.CountContaining(eng::LogLevel::Error), 0);
}

struct FlushCase {
    const char* name;
    float metres;
    eng::Key key;            // Key::None: the on-screen "Pause" button instead
    float storedKilometres;  // 0: nothing stored, the distance kept
};

class FlushRuleTest : public TripStatisticsTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushRuleTest, AKeyFlushesNineMetresOrMore) {
    const FlushCase& c = GetParam();
    Load();
    Trolleybus& bus = Player();
    bus.trollStatistic.totalDistance = c.metres;  // standing still: the sampler adds nothing
    if (c.key == eng::Key::None) {
        world().input().QueueButton("Pause", true);
        run->RunFrames(1);
        world().input().QueueButton("Pause", false);
        run->RunFrames(1);
    } else {
        Press(c.key);
    }
    if (c.storedKilometres == 0.0f) {
        EXPECT_FALSE(StatisticSystem::HasKey(kMileage));
        EXPECT_EQ(bus.trollStatistic.totalDistance, c.metres);
    } else {
        EXPECT_NEAR(StatisticSystem::GetFloat(kMileage), c.storedKilometres, 1e-7);
        EXPECT_EQ(bus.trollStatistic.totalDistance, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, FlushRuleTest,
                         ::testing::Values(FlushCase{"EightMetresEscape", 8.0f, eng::Key::Escape, 0.0f},
                                           FlushCase{"NineMetresEscape", 9.0f, eng::Key::Escape, 0.009f},
                                           FlushCase{"NineMetresTab", 9.0f, eng::Key::Tab, 0.009f},
                                           FlushCase{"PauseButton", 12.5f, eng::Key::None, 0.0125f},
                                           FlushCase{"OtherKey", 50.0f, eng::Key::Return, 0.0f}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(TripStatisticsTest, OnlyManualDrivingUnderControlAccumulates) {
    Load();
    Trolleybus& bus = Player();
    DriveFor(4);
    ASSERT_GT(bus.trollStatistic.totalDistance, 1.0f);
    // Handed to the AI driver: the distance so far stays, nothing is added.
    Press(eng::Key::M);
    ASSERT_TRUE(bus.AI);
    run->RunFrames(70);
    const float kept = bus.trollStatistic.totalDistance;
    Throttle(1);
    RunUntil([] { return false; }, 3);
    EXPECT_EQ(bus.trollStatistic.totalDistance, kept);
    // The AI bus drove all along and has nothing.
    EXPECT_EQ(Ai().trollStatistic.totalDistance, 0.0f);
    EXPECT_GT(eng::Vector3::Distance(Ai().transform().position(), eng::Vector3{-1.75f, 1, 0}), 5.0f);
}

// A statistics file that does not decrypt: set aside with a warning, counting starts again, the scene
// plays on.
struct BadFileCase {
    const char* name;
    std::string (*bytes)();
};

std::string Utf16(const std::string& text) {
    return eng::io::EncodeUtf16Le(text, true).value();
}
std::string Encrypted(const std::string& plain, const std::string& key) {
    return Utf16(eng::io::Base64Encode(eng::io::AesCbcEncrypt(plain, key, std::string(16, '\0')).value()));
}
const std::string kDoc =
    "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<Statistics>\n  <Passengers value=\"7\" />\n</Statistics>";

class BadStatisticFileTest : public TripStatisticsTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadStatisticFileTest, IsSetAsideAndPlayGoesOn) {
    std::filesystem::create_directories(data);
    const std::string bytes = GetParam().bytes();
    testsupport::WriteAll(file(), bytes);
    NewProcess();
    Load();
    Trolleybus& bus = Player();
    bus.trollStatistic.totalDistance = 20.0f;
    Press(eng::Key::Tab);

    bool warned = false;
    for (const std::string& m : log.Messages(eng::LogLevel::Warning))
        warned = warned || m.rfind("Ошибка проверки файла статистики: ", 0) == 0;
    EXPECT_TRUE(warned);
    EXPECT_EQ(testsupport::ReadAll(data / "Statistic.xml.bad"), bytes) << "the damaged file is kept aside";
    EXPECT_NEAR(StatisticSystem::GetFloat(kMileage), 0.02f, 1e-7);
    EXPECT_EQ(StatisticSystem::GetInt("Passengers"), 0);

    // The scene plays on, and the new file reads back.
    const eng::Vector3 before = bus.transform().position();
    DriveFor(3);
    EXPECT_GT(eng::Vector3::Distance(bus.transform().position(), before), 2.0f);
    NewProcess();
    EXPECT_NEAR(StatisticSystem::GetFloat(kMileage), 0.02f, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadStatisticFileTest,
    ::testing::Values(BadFileCase{"NotBase64", [] { return Utf16("this is *not* Base64 at all"); }},
                      BadFileCase{"DecryptsToNothing",
                                  [] { return Encrypted("", game::GameConfig::StatisticsKey()); }},
                      BadFileCase{"AnotherKey", [] { return Encrypted(kDoc, "Another0123456789+/abcde"); }}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
