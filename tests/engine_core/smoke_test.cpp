/*
 * Builds an empty world, runs one frame and checks that it was counted.
 */
#include <gtest/gtest.h>
#include "engine/core/world.h"
TEST(Smoke, WorldRuns) { eng::World w; w.Frame(0.02f); EXPECT_EQ(w.time().frameCount, 1); }
