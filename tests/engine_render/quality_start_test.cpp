// The quality level of a start: chosen from the device once, then the player's stored choice.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/log_lines.h"
#include "../support/temp_dir.h"
#include "engine/core/engine_prefs.h"
#include "engine/core/paths.h"
#include "engine/render/quality.h"

using namespace eng;

namespace {

TEST(QualityForDevice, SoftwareRasterisersAndWeakGpusGetCheaperLevels) {
    struct Case {
        const char* vendor;
        const char* renderer;
        int maxTexture, maxSamples;
        int level;
    };
    const Case cases[] = {
        // Software rasterisers, however large their limits.
        {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", 16384, 8, 2},
        {"Mesa/X.org", "softpipe", 16384, 4, 2},
        {"Google Inc.", "Google SwiftShader", 8192, 4, 2},
        {"Mesa/X.org", "Software Rasterizer", 16384, 16, 2},
        // Weak GPUs.
        {"Microsoft Corporation", "GDI Generic", 1024, 0, 2},
        {"Intel", "Mesa Intel(R) HD Graphics 3000 (SNB GT2)", 8192, 1, 2},
        {"Intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 16384, 16, 3},
        {"NVIDIA Corporation", "NVIDIA GeForce GTX 1060/PCIe/SSE2", 32768, 32, 3},
        {"AMD", "AMD Radeon RX 580 (radeonsi, polaris10, LLVM 15.0.6)", 16384, 8, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QualitySettings::LevelForDevice(c.vendor, c.renderer, c.maxTexture, c.maxSamples), c.level)
            << c.renderer;
    EXPECT_EQ(QualitySettings::names()[2], "Medium");
    EXPECT_EQ(QualitySettings::names()[3], "High");
}

class QualityStart : public ::testing::Test {
protected:
    void SetUp() override {
        Paths::SetDataDir(dir.path());
        EnginePrefs::Reload();
        QualitySettings::Reset();
    }
    void TearDown() override {
        QualitySettings::Reset();
        EnginePrefs::Reload();
    }
    // A later run of the game: the preferences are read from the file again.
    void Restart() {
        QualitySettings::Reset();
        EnginePrefs::Reload();
    }
    trolleysim_test::TempDir dir;
};

TEST_F(QualityStart, TheDeviceChoosesOnceAndThePlayersChoiceHolds) {
    EXPECT_EQ(QualitySettings::StartWithDeviceLevel(1), 1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
    EXPECT_EQ(EnginePrefs::GetInt("QualityLevel", -1), 1);

    // The same machine starts again: stored level, even if the device would now say otherwise.
    Restart();
    EXPECT_EQ(QualitySettings::StartWithDeviceLevel(3), 1);

    // The player picks "Very High" in the graphics menu: the next start keeps it.
    QualitySettings::SetQualityLevel(4);
    Restart();
    EXPECT_EQ(QualitySettings::StartWithDeviceLevel(1), 4);
    EXPECT_EQ(QualitySettings::antiAliasing(), 4);
}

TEST_F(QualityStart, LevelsSetBeforeAStartWithAScreenAreNotStored) {
    QualitySettings::SetQualityLevel(0);  // tests and headless runs set levels freely
    EXPECT_FALSE(EnginePrefs::HasKey("QualityLevel"));
    EXPECT_EQ(QualitySettings::StartWithDeviceLevel(2), 2);
    EXPECT_EQ(EnginePrefs::GetInt("QualityLevel", -1), 2);
}

TEST_F(QualityStart, AnEditedLevelFallsBackToTheDevicesWithAWarning) {
    const char* stored[] = {R"({"QualityLevel": 17})", R"({"QualityLevel": -2})",
                            R"({"QualityLevel": "Ultra"})"};
    for (const char* text : stored) {
        std::ofstream(dir.path() / "engine-prefs.json") << text;
        Restart();
        trolleysim_test::LogLines log;
        EXPECT_EQ(QualitySettings::StartWithDeviceLevel(2), 2) << text;
        EXPECT_EQ(QualitySettings::GetQualityLevel(), 2) << text;
        EXPECT_EQ(log.AtLeast(LogLevel::Warning).size(), 1u) << text;
        EXPECT_EQ(EnginePrefs::GetInt("QualityLevel", -1), 2) << text;  // repaired
    }
}

}  // namespace
