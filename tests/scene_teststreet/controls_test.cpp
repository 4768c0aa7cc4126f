// The bus's own keys on the street: C cycles its views, M hands it to the AI driver and back.
#include "tests/scene_teststreet/teststreet_fixture.h"

namespace street {
namespace {

// Names of the cameras the dump reports as showing.
std::vector<std::string> Showing(const eng::Json& dump) {
    std::vector<std::string> out;
    for (auto& c : dump["cameras"])
        if (c["enabled"] == true) out.push_back(c["name"]);
    return out;
}

TEST_F(TestStreet, CCyclesTheViewsAndWrapsAround) {
    ASSERT_EQ(bus().cameras.size(), 2u);
    Script(
        "1.0 key C down\n1.1 key C up\n"
        "2.0 key C down\n2.1 key C up\n"
        "3.0 key C down\n3.1 key C up\n");
    RunUntil(0.5);
    using V = std::vector<std::string>;
    EXPECT_EQ(Showing(run().Dump()), V{"ChaseCamera"});
    RunUntil(1.5);
    EXPECT_EQ(bus().camIndex, 1);
    EXPECT_EQ(Showing(run().Dump()), V{"CabCamera"});
    RunUntil(2.5);
    EXPECT_EQ(bus().camIndex, 0);  // past the last view: back to the first
    EXPECT_EQ(Showing(run().Dump()), V{"ChaseCamera"});
    RunUntil(3.5);
    EXPECT_EQ(Showing(run().Dump()), V{"CabCamera"});
}

TEST_F(TestStreet, ABusNotUnderControlShowsNoViewAndIgnoresC) {
    Script("1.0 key C down\n1.1 key C up\n");
    RunUntil(0.5);
    TakeControlAway();
    RunUntil(0.6);  // views off within a frame
    EXPECT_TRUE(Showing(run().Dump()).empty());
    RunUntil(1.5);
    EXPECT_EQ(bus().camIndex, 0);
    bus().activeControl = true;
    RunUntil(1.6);
    EXPECT_EQ(Showing(run().Dump()), std::vector<std::string>{"ChaseCamera"});
}

TEST_F(TestStreet, MHandsTheBusToTheAiAndBackWithTheLogLine) {
    LogLines log;
    Script(
        "0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n"
        "3.0 key M down\n3.1 key M up\n"
        "5.0 key M down\n5.1 key M up\n");
    RunUntil(2.9);
    EXPECT_FALSE(bus().AI);
    EXPECT_GT(speed(), 1.0f);
    RunUntil(3.5);
    EXPECT_TRUE(bus().AI);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Trolleybus переключен на автоматическое управление"), 1);
    // The AI driver without a route holds the bus: no pedal, brake on, whatever the player's pedal.
    EXPECT_FLOAT_EQ(bus().motorInput, 0.0f);
    EXPECT_TRUE(bus().isBraking);
    RunUntil(5.5);
    EXPECT_FALSE(bus().AI);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Trolleybus переключен на ручное управление"), 1);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "Trolleybus переключен на автоматическое управление"), 1);
    // The player's pedal drives again.
    RunUntil(6.0);
    EXPECT_FLOAT_EQ(bus().motorInput, 1.0f);
    EXPECT_FALSE(bus().isBraking);
}

}  // namespace
}  // namespace street
