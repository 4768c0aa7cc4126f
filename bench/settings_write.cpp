// What one change of a setting or a statistic costs: each set rewrites the whole file through a
// temporary file with two flushes to the disk, on the calling (main) thread.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/io/number_text.h"
#include "engine/io/xml.h"
#include "game/persistence/FilePrefs.h"
#include "game/persistence/GameConfig.h"
#include "game/persistence/StatisticSystem.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeys = 50;

// A data folder of its own, removed afterwards.
class ScratchDataDir {
public:
    ScratchDataDir() {
        std::string pattern = (fs::temp_directory_path() / "trolleysim-bench-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) std::abort();
        path_ = buf.data();
        eng::Paths::SetDataDir(path_);
        eng::Paths::SetContentDir(fs::path(TROLLEYSIM_SOURCE_DIR) / "content");
        game::GameConfig::ReloadForTests();
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
    }
    ~ScratchDataDir() {
        game::FilePrefs::ReloadForTests();
        game::StatisticSystem::ReloadForTests();
        std::error_code ec;
        fs::remove_all(path_, ec);
    }

private:
    fs::path path_;
};

std::string KeyName(int i) {
    return "Volume_Trolleybus_" + std::to_string(i);
}

void BM_SettingsSetInt50Keys(benchmark::State& state) {
    ScratchDataDir dir;
    for (int i = 0; i < kKeys; ++i) game::FilePrefs::SetInt(KeyName(i), i);
    int n = 0;
    for (auto _ : state) {
        game::FilePrefs::SetInt(KeyName(n % kKeys), n);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsSetInt50Keys)->Unit(benchmark::kMicrosecond);

void BM_StatisticsSetInt50Keys(benchmark::State& state) {
    ScratchDataDir dir;
    for (int i = 0; i < kKeys; ++i) game::StatisticSystem::SetInt(KeyName(i), i);
    int n = 0;
    for (auto _ : state) {
        game::StatisticSystem::SetInt(KeyName(n % kKeys), n);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatisticsSetInt50Keys)->Unit(benchmark::kMicrosecond);

// The part of a write that is ours rather than the disk's: building the 50-key document.
void BM_FormatDocument50Keys(benchmark::State& state) {
    std::vector<eng::io::XmlValueElement> entries;
    for (int i = 0; i < kKeys; ++i)
        entries.push_back({KeyName(i), eng::io::FormatFloat(static_cast<float>(i) * 0.37f)});
    for (auto _ : state) {
        auto doc = eng::io::WriteValueDocument("Settings", entries, "utf-16");
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_FormatDocument50Keys)->Unit(benchmark::kMicrosecond);

}  // namespace
