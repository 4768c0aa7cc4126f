// A text lookup, as the debug overlay makes about twenty of every frame, against a bare probe of
// the same key in a std::unordered_map: the manager should cost no more than the probe itself.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"

namespace {

// Times text lookups in the Russian table against a bare hash map probe. The benchmarks share one
// table, built on first use: the content folder is set first, then the manager loads the XML. Each
// benchmark fetches the manager or copies its entries before its loop, so only lookups are timed.
struct LoadedTable {
    LoadedTable() {
        eng::Log::SetEcho(false);
        eng::Paths::SetContentDir(std::filesystem::path(TROLLEYSIM_SOURCE_DIR) / "content");
        manager = &game::LocalizationManager::Instance();
        manager->LoadLocalizedText("Russian.xml");
    }
    eng::World world;
    game::LocalizationManager* manager = nullptr;
};

LoadedTable& Table() {
    // Built by whichever benchmark calls first, so a filtered run still gets a loaded table and
    // later ones reuse it.
    static LoadedTable t;
    return t;
}

void BM_GetLocalizedValue(benchmark::State& state) {
    game::LocalizationManager& m = *Table().manager;
    const std::string_view key = game::keys::kPolesDisconnected;
    // Taking the address works because the lookup returns a reference; the call is kept without
    // copying the text.
    for (auto _ : state) benchmark::DoNotOptimize(&m.GetLocalizedValue(key));
}
BENCHMARK(BM_GetLocalizedValue);

void BM_GetLocalizedValueMissingKey(benchmark::State& state) {
    game::LocalizationManager& m = *Table().manager;
    for (auto _ : state) benchmark::DoNotOptimize(&m.GetLocalizedValue("нетвтаблице"));
}
BENCHMARK(BM_GetLocalizedValueMissingKey);

void BM_UnorderedMapProbe(benchmark::State& state) {
    // Copied from the manager's own entries, so both sides search the same contents.
    std::unordered_map<std::string, std::string> map(Table().manager->localizedText().begin(),
                                                     Table().manager->localizedText().end());
    // Built once outside the loop, since find() here needs a std::string and constructing it each
    // time would inflate the baseline.
    const std::string key(game::keys::kPolesDisconnected);
    for (auto _ : state) {
        auto it = map.find(key);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_UnorderedMapProbe);

// The whole overlay's worth of lookups in one frame.
void BM_OverlayFrameLookups(benchmark::State& state) {
    game::LocalizationManager& m = *Table().manager;
    using namespace game::keys;
    const std::string_view frame[] = {kModel,          kSpeed,           kKmh,         kPoleState,
                                      kPolesConnected, kDoorState,       kDoorsClosed, kControl,
                                      kManual,         kBlinkers,        kOff,         kAutonomousRun,
                                      kUnavailable,    kTrolleybusRoute, kNo,          kCoordinates};
    // One iteration is sixteen lookups: 320 ns here would mean 20 ns each.
    for (auto _ : state)
        for (std::string_view k : frame) benchmark::DoNotOptimize(&m.GetLocalizedValue(k));
}
BENCHMARK(BM_OverlayFrameLookups);

}  // namespace
