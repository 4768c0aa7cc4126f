// Every vehicle model photographed from the same viewpoint in the showroom, in a real (hidden)
// window: each must look unlike every other, and like its reference picture in content/vehicles/
// (made by tools/vehicleshots) more than like any other model's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/texture.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/StatisticSystem.h"
#include "game/shell/GameSetup.h"
#include "game/vehicle/ModelPortrait.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;

// Two colours a viewer tells apart: a clear step in some channel.
bool Distinct(eng::Color32 p, eng::Color32 q) {
    return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 40;
}

// Of the pixels where either picture shows a vehicle (differs from the empty yard), the share where
// the two pictures differ.
double Difference(const eng::Texture2D& a, const eng::Texture2D& b, const eng::Texture2D& yard) {
    int differ = 0, all = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const eng::Color32 p = a.GetPixel32(x, y), q = b.GetPixel32(x, y), e = yard.GetPixel32(x, y);
            if (!Distinct(p, e) && !Distinct(q, e)) continue;
            ++all;
            differ += Distinct(p, q) ? 1 : 0;
        }
    return all ? static_cast<double>(differ) / all : 0.0;
}

class ModelPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        game::SetupGame("test");
        eng::WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.hidden = true;
        o.vsync = 0;
        eng::Result<std::unique_ptr<eng::Window>> opened = eng::Window::Create(o);
        error_ = opened.error();
        window_ = std::move(opened).value_or(nullptr).release();
        if (!window_) return;
        eng::Log::SetEchoMinimum(eng::LogLevel::Warning);
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        data_ = new trolleysim_test::TempDir();
        eng::Paths::SetDataDir(data_->path());
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
        {
            auto world = std::make_unique<eng::World>();
            auto yard = game::PhotographModel(*world, "", false);
            yard_ = yard.value_or(nullptr);
            error_ += yard.error();
        }
        auto models = game::ModelNames();
        error_ += models.error();
        for (const std::string& m : models.value_or({})) {
            auto world = std::make_unique<eng::World>();
            auto shot = game::PhotographModel(*world, m, false);
            if (!shot) error_ += m + ": " + shot.error() + "\n";
            shots_[m] = shot.value_or(nullptr);
        }
    }
    static void TearDownTestSuite() {
        shots_.clear();
        yard_.reset();
        delete window_;
        window_ = nullptr;
        delete data_;
        data_ = nullptr;
    }
    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no OpenGL context on this machine: " << error_;
    }

    static eng::Window* window_;
    static std::string error_;
    static trolleysim_test::TempDir* data_;
    static std::map<std::string, std::shared_ptr<eng::Texture2D>> shots_;
    static std::shared_ptr<eng::Texture2D> yard_;  // the showroom without a vehicle
};

eng::Window* ModelPictures::window_ = nullptr;
std::string ModelPictures::error_;
trolleysim_test::TempDir* ModelPictures::data_ = nullptr;
std::map<std::string, std::shared_ptr<eng::Texture2D>> ModelPictures::shots_;
std::shared_ptr<eng::Texture2D> ModelPictures::yard_;

TEST_F(ModelPictures, EveryModelIsPhotographedAndLooksUnlikeEveryOther) {
    ASSERT_NE(yard_, nullptr) << error_;
    ASSERT_EQ(shots_.size(), 13u) << error_;
    for (const auto& [name, shot] : shots_) {
        ASSERT_NE(shot, nullptr) << name << ": " << error_;
        ASSERT_EQ(shot->width(), kWidth);
        ASSERT_EQ(shot->height(), kHeight);
    }
    // A model told apart at a glance differs from each other one over a good part of what is seen of
    // the two (shape, colours, face).
    for (auto a = shots_.begin(); a != shots_.end(); ++a)
        for (auto b = std::next(a); b != shots_.end(); ++b) {
            const double d = Difference(*a->second, *b->second, *yard_);
            RecordProperty(a->first + "_vs_" + b->first, std::to_string(d));
            EXPECT_GT(d, 0.2) << a->first << " and " << b->first << " look alike";
        }
}

TEST_F(ModelPictures, EachPictureMatchesItsOwnReferenceBest) {
    std::map<std::string, std::shared_ptr<eng::Texture2D>> refs;
    for (const auto& [name, shot] : shots_) {
        const auto file = eng::Paths::ContentDir() / "vehicles" / (name + ".png");
        auto ref = eng::Texture2D::FromPNGFile(file);
        ASSERT_TRUE(trolleysim_test::Succeeded(ref)) << file << " (run tools/vehicleshots)";
        refs[name] = ref.value();
        ASSERT_EQ(refs[name]->width(), kWidth) << file;
        ASSERT_EQ(refs[name]->height(), kHeight) << file;
    }
    ASSERT_NE(yard_, nullptr) << error_;
    for (const auto& [name, shot] : shots_) {
        ASSERT_NE(shot, nullptr) << name;
        const double own = Difference(*shot, *refs[name], *yard_);
        for (const auto& [other, ref] : refs) {
            if (other == name) continue;
            EXPECT_LT(own, Difference(*shot, *ref, *yard_)) << name << " looks more like the reference of "
                                                            << other << ": the references are out of date";
        }
    }
}

// From the driver's seat of every model: the dashboard across the bottom of the view, the yard and
// the sky through the windscreen above it, and the steering wheel turned when the steering is.
TEST_F(ModelPictures, TheCabViewShowsTheDashboardAndTheWheelTurnsWithTheSteering) {
    auto dark = [](eng::Color32 c) {
        const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
        return hi < 90 && hi - lo < 30;
    };
    auto share = [&](const eng::Texture2D& t, float x0, float x1, float y0, float y1) {
        int n = 0, all = 0;
        for (int y = static_cast<int>(y0 * kHeight); y < static_cast<int>(y1 * kHeight); ++y)
            for (int x = static_cast<int>(x0 * kWidth); x < static_cast<int>(x1 * kWidth); ++x, ++all)
                n += dark(t.GetPixel32(x, y)) ? 1 : 0;
        return static_cast<double>(n) / all;
    };
    auto models = game::ModelNames();
    ASSERT_TRUE(trolleysim_test::Succeeded(models));
    for (const std::string& m : models.value()) {
        auto world = std::make_unique<eng::World>();
        auto straightShot = game::PhotographCab(*world, m, 0);
        ASSERT_TRUE(trolleysim_test::Succeeded(straightShot)) << m;
        world = std::make_unique<eng::World>();
        auto turnedShot = game::PhotographCab(*world, m, 1);
        ASSERT_TRUE(trolleysim_test::Succeeded(turnedShot)) << m;
        const std::shared_ptr<eng::Texture2D>& straight = straightShot.value();
        const std::shared_ptr<eng::Texture2D>& turned = turnedShot.value();
        // Rows from the bottom: the dashboard in front of the driver, then the view ahead.
        EXPECT_GE(share(*straight, 0.3f, 0.7f, 0.0f, 0.1f), 0.7)
            << m << ": no dashboard at the bottom of the cab view";
        EXPECT_LE(share(*straight, 0.3f, 0.7f, 0.45f, 0.75f), 0.3) << m << ": the windscreen is blocked";
        int moved = 0;
        for (int y = 0; y < kHeight / 4; ++y)
            for (int x = 0; x < kWidth; ++x)
                moved += Distinct(straight->GetPixel32(x, y), turned->GetPixel32(x, y)) ? 1 : 0;
        EXPECT_GT(moved, 150) << m << ": the wheel did not turn with the steering";
        // Nothing above the dashboard moves with the wheel.
        int above = 0;
        for (int y = kHeight / 2; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                above += Distinct(straight->GetPixel32(x, y), turned->GetPixel32(x, y)) ? 1 : 0;
        EXPECT_LT(above, 20) << m;
    }
}

}  // namespace
