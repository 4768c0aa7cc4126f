#pragma once
// Moving between the scenes of the list: the generic scene-change button (`Scenes`), the main
// menu's map chooser (`SingleMapDescription` with its rows `MenuMapProperties`), the quit button
// (`ExitButton`) and the season marker every map carries (`MapProperties`). Every wait is game time;
// each change first sets the time scale back to 1 so that a change asked for while paused happens.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/scene/reflect.h"

namespace eng {
class Button;
class Dropdown;
class SceneLoadOperation;
class Text;
}  // namespace eng

namespace game {

class FadeOverlay;

// The scene's fade overlay (hidden ones too), shown and started towards black; none when the scene
// has no overlay, and the change then happens without fading.
FadeOverlay* StartFadeOut(eng::World& world);

// Behind a scene-change button: fade, wait, then load `_sceneNumber` (+ the chosen index of `map`).
class Scenes : public eng::Component {
public:
    int _sceneNumber = 0;
    float waitTimer = 3;
    eng::Ref<eng::SceneObject> LoadindIndicator;  // shown while loading, optional
    eng::Ref<eng::Dropdown> map;                  // optional: its chosen index is added
    bool nextSceneIsMenu = false;                 // only changes the log line

    // Bound to the button.
    void NextScene();
    // The number NextScene loads now.
    int TargetScene() const;

    template <class V>
    void Reflect(V& v) {
        v("_sceneNumber", _sceneNumber);
        v("waitTimer", waitTimer);
        v("LoadindIndicator", LoadindIndicator);
        v("map", map);
        v("nextSceneIsMenu", nextSceneIsMenu);
    }

private:
    eng::Task ChangeScene(int number);
};

// One row of the map chooser.
struct MenuMapProperties {
    std::string mapName = "newMap";    // localisation key of the map's name
    std::string description = "desc";  // localisation key of its description
    bool mapAvailable = true;
    int sceneNumber = 1;

    template <class V>
    void Reflect(V& v) {
        v("mapName", mapName);
        v("description", description);
        v("mapAvailable", mapAvailable);
        v("sceneNumber", sceneNumber);
    }
};

class SingleMapDescription : public eng::Component {
public:
    std::vector<MenuMapProperties> properties;
    eng::Ref<eng::Text> text;  // the description of the chosen map
    eng::Ref<eng::Dropdown> dropdown;
    eng::Ref<eng::Button> selectMapButton;
    eng::Ref<eng::Component> fade;  // the scene's overlay (a FadeOverlay), found when enabled
    eng::Ref<eng::SceneObject> LoadindIndicator;
    float waitTimer = 1.5f;

    void OnEnable() override;
    // Registered on the list: the start button and the description follow the chosen row.
    void OnDropdownValueChanged(int value);
    // Bound to the start button.
    void SelectMap();

    template <class V>
    void Reflect(V& v) {
        v("properties", properties);
        v("text", text);
        v("dropdown", dropdown);
        v("selectMapButton", selectMapButton);
        v("LoadindIndicator", LoadindIndicator);
        v("waitTimer", waitTimer);
    }

private:
    eng::Task LoadMap(int sceneNumber);
    eng::Ref<eng::Dropdown> listening_;  // the list our listener is on (added once)
};

class ExitButton : public eng::Component {
public:
    // Bound to the button: logs and quits.
    void ExitGame();

    template <class V>
    void Reflect(V&) {}
};

enum class MapSeason { Summer = 0, Autumn = 1, Winter = 2 };

// One per map scene: its season, read by the trees and the snow spray.
class MapProperties : public eng::Component {
public:
    MapSeason season = MapSeason::Summer;

    template <class V>
    void Reflect(V& v) {
        v("season", season);
    }
};

const char* SeasonName(MapSeason s);

// The map's properties (the first active ones of the world), kept between calls: every bus of a
// map asks while the map wakes, and a search of the whole scene each time held up its start.
MapProperties* FindMapProperties(eng::World& world);

// Component types of the scene flow, the pause menu and the menu screens (with their bindable
// methods); runs once however often it is called.
void RegisterShellComponents();

}  // namespace game

namespace eng {
template <>
struct EnumNames<game::MapSeason> {
    static constexpr const char* names[] = {"Summer", "Autumn", "Winter"};
};
}  // namespace eng
