#pragma once
// NSK loaded once for a whole suite of checks that only look (loading the city is the slow part),
// after one frame: everything has woken, started and entered the physics world, and the stops have
// collected their passengers. A suite derives from it; every test fails at once if NSK does not load.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/result.h"
#include "engine/core/world.h"
#include "engine/runner/headless.h"

namespace nsktest {

class NskOnce : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = new eng::HeadlessRun;
        eng::Result<> loaded = run_->LoadScene("NSK");
        loaded_ = loaded.ok();
        error_ = loaded.error();
        if (loaded_) run_->RunFrames(1);
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded_) << error_; }
    eng::World& world() { return run_->world(); }

    static inline eng::HeadlessRun* run_ = nullptr;
    static inline bool loaded_ = false;
    static inline std::string error_;
};

}  // namespace nsktest
