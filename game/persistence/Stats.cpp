/*
 * Counts play time into the statistics store and builds the text of the statistics screen from
 * that store. The two components share nothing but the store: the counting task writes "Hour" and
 * "Minute", and the text reads them back, so the screen can trail the running count by up to a
 * minute. The text is made in two passes, first the distances with their total and maximum, then
 * the lines.
 */
#include "game/persistence/Stats.h"

#include <charconv>

#include "engine/core/time.h"
#include "engine/scene/registry.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/persistence/StatisticSystem.h"

namespace game {
namespace {

// 7 gives "07" and 12 stays "12"; longer numbers keep all their digits, and negative ones are not
// padded.
std::string TwoDigits(std::int32_t v) {
    std::string s = std::to_string(v);
    if (v >= 0 && s.size() < 2) s.insert(0, 1, '0');
    return s;
}

// Two decimals, as the game shows every figure (the same on every machine).
std::string Fixed2(double v) {
    char buf[64];
    // to_chars ignores the locale and writes no terminating zero, hence the string built from the
    // pointer range. A number too long for the buffer gives "0.00".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.00");
}

}  // namespace

void GameTimeStat::OnEnable() {
    hour = StatisticSystem::GetInt("Hour", 0);
    minute = StatisticSystem::GetInt("Minute", 0);
    second = StatisticSystem::GetInt("Second", 0);
    // Started after the fields are loaded, so the first tick adds to the stored time and not to
    // zero.
    StartTask(Count());
}

eng::Task GameTimeStat::Count() {
    for (;;) {
        // The wait comes first, so a second counts only once it has fully passed.
        co_await eng::WaitSeconds{1.0f};
        Tick();
    }
}

void GameTimeStat::Tick() {
    ++second;
    if (second < 60) return;
    ++minute;
    second = 0;
    StatisticSystem::SetInt("Minute", minute);
    // From 1:59:59 one tick brings minute to 60, which carries into the hour: "Hour" becomes 2 and
    // "Minute" 0.
    if (minute == 60) {
        ++hour;
        minute = 0;
        StatisticSystem::SetInt("Hour", hour);
        StatisticSystem::SetInt("Minute", 0);
    }
}

std::string StatisticsText(const std::vector<StatsModel>& models) {
    LocalizationManager& loc = LocalizationManager::Instance();
    std::vector<float> distance(models.size(), 0.0f);
    // A disabled model keeps distance 0, so it adds nothing to the total and cannot beat another
    // model.
    for (std::size_t i = 0; i < models.size(); ++i)
        if (models[i].enabled)
            distance[i] = StatisticSystem::GetFloat("Probeg_" + models[i].trollTemplate, 0.0f);
    std::size_t favourite = 0;
    // Summed in double, so that rounding does not build up over many float distances.
    double total = 0;
    for (std::size_t i = 0; i < distance.size(); ++i) {
        // The strict comparison keeps the earlier model on a tie: distances 5, 9, 9 give index 1.
        // With an empty list the loop does not run and index 0 is not touched.
        if (distance[i] > distance[favourite]) favourite = i;
        total += distance[i];
    }
    // Index 0 is also the answer when nobody has driven yet, and that model may be disabled; the
    // name is then left empty.
    const std::string favouriteName =
        !models.empty() && models[favourite].enabled ? models[favourite].trollName : std::string();
    const std::string km = loc.GetLocalizedValue(keys::kKm);

    std::string out;
    out += loc.GetLocalizedValue(keys::kTimeInGame) + ": " + TwoDigits(StatisticSystem::GetInt("Hour", 0)) +
           ":" + TwoDigits(StatisticSystem::GetInt("Minute", 0)) + "\n\n";
    out += loc.GetLocalizedValue(keys::kFavouriteTrolleybus) + ": " + favouriteName + "\n";
    out += loc.GetLocalizedValue(keys::kTotalMileage) + ": " + Fixed2(total) + " " + km + "\n";
    out += loc.GetLocalizedValue(keys::kTrolleybusesRepainted) + ": " +
           std::to_string(StatisticSystem::GetInt("Repainted", 0)) + "\n";
    out += loc.GetLocalizedValue(keys::kPassengersCarried) + ": " +
           std::to_string(StatisticSystem::GetInt("Passengers", 0)) + "\n\n";
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (!models[i].enabled) continue;
        out += loc.GetLocalizedValue(keys::kMileage) + " " + models[i].trollName + ": " +
               Fixed2(distance[i]) + " " + km + "\n";
    }
    return out;
}

void Stats::OnEnable() {
    Fill();
}

void Stats::Fill() {
    eng::Text* t = text.get();
    if (!t) return;
    // The order matters: the box is fitted to the new text, and the scroll position is set once
    // the content has its new size. The box and the scroll area are optional.
    t->text = StatisticsText(trolleybusProperties);
    if (eng::RectTransform* c = contentRect.get()) eng::FitBoxToText(*c, *t);
    if (eng::ScrollRect* s = scrollRect.get()) s->SetVerticalNormalizedPosition(1);
}

void RegisterStatsComponents() {
    eng::ComponentRegistry::Register<GameTimeStat>("GameTimeStat");
    eng::ComponentRegistry::Register<Stats>("Stats");
}

}  // namespace game
