#pragma once
// The in-game livery window: the liveries of the model of the vehicle under control, each with its
// picture, and the model's own look first. Choosing one repaints that vehicle (only it) and counts
// "Repainted" in the statistics. The window loads the pictures when it opens and drops them when it
// closes; a vehicle keeps only the picture it wears.
//
// RepaintsOpener, on an object that stays active (the driving HUD), opens and closes the window
// with the L key or its on-screen button.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/render/texture.h"

namespace eng {
class Text;
}

namespace game {

class Trolleybus;

// One vehicle model's livery settings, matched by the name of the model's vehicles.
struct RepaintProperties {
    std::string trollName;
    std::string folderName = "ZiU-9";
    bool canBeRepainted = true;

    template <class V>
    void Reflect(V& v) {
        v("trollName", trollName);
        v("folderName", folderName);
        v("canBeRepainted", canBeRepainted);
    }
};

class Repaints : public eng::Component {
public:
    std::vector<RepaintProperties> repaintProperties;
    eng::Ref<eng::Text> text;            // status line: folder path, "not supported" or the error
    eng::Ref<eng::SceneObject> content;  // parent of the list entries
    std::string filesPath;               // the livery root
    std::string currentTroll;            // vehicle name when the list was built
    std::vector<std::shared_ptr<eng::Texture2D>> textures;  // option k <-> textures[k - 1]
    std::vector<std::string> options;                       // option 0 the own look, then the liveries' names
    int selected = 0;

    void Awake() override;
    void OnEnable() override;
    // However the window closes (its close button, the R key), its pictures go with it.
    void OnDisable() override;

    void ReloadList();
    // Applies the selected option to the vehicle under control.
    void ApplyRepaint();
    // Selects an option and applies it (what a list entry does).
    void Choose(int option);
    void CloseWindow();

    // The window's list entries (one per option), for tests and the state dump.
    std::vector<eng::SceneObject*> entries() const;
    const RepaintProperties* RowFor(const std::string& trollName) const;

    template <class V>
    void Reflect(V& v) {
        v("repaintProperties", repaintProperties);
        v("text", text);
        v("content", content);
    }

private:
    void ComputeFilesPath();
    void BuildEntries();
    void ClearEntries();
    std::vector<eng::Ref<eng::SceneObject>> entries_;
};

// The vehicle the player drives: the map switcher's current one, else the trolleybus with
// activeControl.
Trolleybus* VehicleUnderControl(eng::World& world);

class RepaintsOpener : public eng::Component {
public:
    eng::Ref<Repaints> window;

    void Update() override;
    // Opens a closed window (building its list) or closes an open one.
    void Toggle();

    template <class V>
    void Reflect(V& v) {
        v("window", window);
    }
};

void RegisterLiveryComponents();

}  // namespace game
