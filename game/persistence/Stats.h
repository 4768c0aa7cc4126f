#pragma once
// Play time and the statistics screen.
//
// GameTimeStat counts play time while its object is active: one second per second of game time
// (so not while the game is paused), the store's "Minute" after every whole minute and "Hour"
// (with "Minute" back to 0) after every sixtieth. Seconds of a minute not completed are not kept.
//
// Stats fills the statistics screen once each time it is opened: play time, the favourite model
// (driven farthest; on a tie the earlier in the list), the total distance, liveries applied,
// passengers carried and the distance of every model in the list.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"

namespace eng {
class RectTransform;
class ScrollRect;
class Text;
}  // namespace eng

namespace game {

class GameTimeStat : public eng::Component {
public:
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;

    template <class V>
    void Reflect(V&) {}

    void OnEnable() override;
    // One second of play: what the counting task does after every second of game time.
    void Tick();

private:
    eng::Task Count();
};

// A vehicle model of the statistics screen: its display name, the template its vehicles are copied
// from (their distance is kept as "Probeg_" + that name) and whether the screen shows it.
struct StatsModel {
    std::string trollName;
    std::string trollTemplate;
    bool enabled = true;

    template <class V>
    void Reflect(V& v) {
        v("trollName", trollName);
        v("trollTemplate", trollTemplate);
        v("enabled", enabled);
    }
};

// The screen's text from the statistics store (localised through the current language).
std::string StatisticsText(const std::vector<StatsModel>& models);

class Stats : public eng::Component {
public:
    eng::Ref<eng::Text> text;
    std::vector<StatsModel> trolleybusProperties;
    eng::Ref<eng::RectTransform> contentRect;
    eng::Ref<eng::ScrollRect> scrollRect;

    template <class V>
    void Reflect(V& v) {
        v("text", text);
        v("trolleybusProperties", trolleybusProperties);
        v("contentRect", contentRect);
        v("scrollRect", scrollRect);
    }

    // Each opening of the screen shows the counts of that moment.
    void OnEnable() override;
    void Fill();
};

void RegisterStatsComponents();

}  // namespace game
