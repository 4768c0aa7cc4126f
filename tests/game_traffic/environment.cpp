// The game's component types and state-dump sections are registered once for the whole test program.
#include <gtest/gtest.h>

#include "tests/game_traffic/traffic_fixture.h"

namespace {

class GameEnvironment : public ::testing::Environment {
public:
    void SetUp() override { traffic::SetUpGameOnce(); }
};

[[maybe_unused]] ::testing::Environment* const kGame =
    ::testing::AddGlobalTestEnvironment(new GameEnvironment);

}  // namespace
