#pragma once
// The spawner window: the map's vehicle models in a list, a new trolleybus of the chosen model at the
// spawn place while no trolleybus stands there, and removal of the vehicle under control. The window
// shows whether the spawn place is free and which vehicle the player drives.
//
// The spawn place is the object that carries the map's Switcher (every vehicle is its child), so a
// spawned vehicle joins the switcher's list. A vehicle is named exactly as its model's template: the
// mileage key, the speedometer panel and saves find the model by that name.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "engine/scene/template_ref.h"

namespace eng {
class BoxCollider;
class Button;
class Image;
class Text;
}  // namespace eng

namespace game {

class InMapSpeedometers;
class SpawnerItem;
class SpawnerTrigger;
class Switcher;
class Trolleybus;

// One vehicle model the spawner offers.
struct TrolleybusProperties {
    std::string trollName;  // shown in the list (a localisation key when the table has it)
    eng::TemplateRef trollTemplate;
    std::string trollIcon;  // picture under content/, optional
    bool enabled = true;

    template <class V>
    void Reflect(V& v) {
        v("trollName", trollName);
        v("trollTemplate", trollTemplate);
        v("trollIcon", trollIcon);
        v("enabled", enabled);
    }
};

// The name shown for a vehicle object: the models with Cyrillic letters in their names are written
// in Latin letters in the scene.
std::string TrollDisplayName(const std::string& objectName);

class SpawnerRemover : public eng::Component {
public:
    std::vector<TrolleybusProperties> trolleybusProperties;
    eng::Ref<eng::SceneObject> content;  // parent of the list's buttons
    eng::TemplateRef itemTemplate;       // one list button, with a SpawnerItem
    bool trollsListLoaded = false;
    eng::Ref<eng::SceneObject> spawnZone;
    eng::Ref<Switcher> switcher;
    eng::Ref<InMapSpeedometers> speedometers;
    eng::TemplateRef templateToSpawn;
    eng::Ref<eng::SceneObject> spawnedObject;
    std::string selectedTroll;
    bool allowSpawn = true;
    eng::Ref<eng::Text> trollName;          // the vehicle under control
    eng::Ref<eng::Text> spawnZoneOccupied;  // whether the spawn place is free
    eng::Color sZColor{0, 1, 0, 1};
    eng::Ref<eng::Button> spawnButton, removeButton;
    std::string currentTroll;
    eng::Ref<SpawnerTrigger> spawnerTrigger;

    template <class V>
    void Reflect(V& v) {
        v("trolleybusProperties", trolleybusProperties);
        v("content", content);
        v("itemTemplate", itemTemplate);
        v("spawnZone", spawnZone);
        v("speedometers", speedometers);
        v("trollName", trollName);
        v("spawnZoneOccupied", spawnZoneOccupied);
        v("sZColor", sZColor);
        v("spawnButton", spawnButton);
        v("removeButton", removeButton);
        v("spawnerTrigger", spawnerTrigger);
    }

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

    void SelectTroll(std::string _selectedTroll);
    // A vehicle of the selected model at the spawn place. The spawn button is pressable only while
    // the place is free.
    void Spawn();
    // Removes the vehicle under control; control goes to the one before it.
    void RemoveTroll();

    // The list's buttons, in model order.
    std::vector<SpawnerItem*> items() const;
    // The model whose template is named `templateName`, or nullptr.
    const TrolleybusProperties* ModelNamed(const std::string& templateName) const;
    // The window's texts and buttons as they stand (what FixedUpdate shows).
    void Refresh();

private:
    void BuildList();
    void FindScene();
    void SwitchSpeedometer();
};

// One button of the spawner's list.
class SpawnerItem : public eng::Component {
public:
    eng::Ref<eng::Button> button;
    eng::Ref<eng::Image> icon;
    eng::Ref<eng::Text> label;
    std::string trollName;
    eng::Ref<SpawnerRemover> spawnerRemover;

    template <class V>
    void Reflect(V& v) {
        v("button", button);
        v("icon", icon);
        v("label", label);
    }

    void SelectTroll();
};

// The box at the spawn place that tells whether a trolleybus stands there.
class SpawnerTrigger : public eng::Component {
public:
    eng::BoxCollider* coll = nullptr;
    eng::LayerMask layerMask = eng::kAllLayers;

    template <class V>
    void Reflect(V& v) {
        v("layerMask", layerMask);
    }

    void Start() override;
    // True when a collider tagged "Trolleybus" lies in the box.
    bool ZoneIsOccupied();
};

// Keys of the map's windows: R the spawner, E the route menu.
class SpawnerUI : public eng::Component {
public:
    eng::Ref<eng::SceneObject> spawnerWindow;
    eng::Ref<eng::SceneObject> routesMenu;

    template <class V>
    void Reflect(V& v) {
        v("spawnerWindow", spawnerWindow);
        v("routesMenu", routesMenu);
    }

    void Update() override;
    void OpenSpawner();
    void OpenRoutes();
};

void RegisterSpawnerComponents();

}  // namespace game
