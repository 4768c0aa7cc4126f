#pragma once
// The depot: one model at a time on the turntable of a lit hall while the camera circles it. The
// player steps through the models, reads each one's facts, sets how fast the camera circles, tries
// the model's liveries (shown only: nothing is stored or counted) and switches the music.
//
// The camera rides on an invisible surface around the display spot (`targetCollider`): a ray from
// the turning pivot finds where on it the camera stands, so the surface's shape sets how near the
// camera comes on each side, and the farther it is the slower it turns.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/physics/collider.h"
#include "engine/render/texture.h"
#include "engine/scene/reflect.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"
#include "game/liveries/Repaints.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

class Depo : public eng::Component {
public:
    struct TrollDepoInfo {
        std::string trollName;
        std::string trollTemplate;
        eng::Vector3 offset;
        eng::Vector3 size{1, 1, 1};
        float maxSpeed = 64;     // km/h shown
        std::string AX = "нет";  // language key of the autonomous running text

        template <class V>
        void Reflect(V& v) {
            v("trollName", trollName);
            v("trollTemplate", trollTemplate);
            v("offset", offset);
            v("size", size);
            v("maxSpeed", maxSpeed);
            v("AX", AX);
        }
    };

    std::vector<TrollDepoInfo> trollDepoInfo;
    eng::Ref<eng::Text> text;
    eng::Ref<eng::Slider> speedSlider;
    eng::Ref<eng::Dropdown> repaintsDropdown;
    int trollIndex = 0;
    eng::Ref<Trolleybus> trolleybus;
    eng::Ref<eng::SceneObject> spawnedTroll;
    float rotationSpeed = 50;
    float rayLength = 150;
    eng::Ref<eng::Collider> targetCollider;
    eng::Ref<eng::SceneObject> cameraTransform;
    eng::Ref<eng::SceneObject> cameraPivot;
    float speed = 0, dist = 0;
    std::string filesPath;
    std::vector<std::shared_ptr<eng::Texture2D>> textures;
    eng::Ref<Repaints> repaints;
    eng::Ref<eng::SceneObject> loadingAnim;
    eng::Vector3 currentSize{1, 1, 1};
    eng::Ref<eng::AudioSource> music;

    template <class V>
    void Reflect(V& v) {
        v("trollDepoInfo", trollDepoInfo);
        v("text", text);
        v("speedSlider", speedSlider);
        v("repaintsDropdown", repaintsDropdown);
        v("rotationSpeed", rotationSpeed);
        v("rayLength", rayLength);
        v("targetCollider", targetCollider);
        v("cameraTransform", cameraTransform);
        v("cameraPivot", cameraPivot);
        v("repaints", repaints);
        v("loadingAnim", loadingAnim);
        v("music", music);
    }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Switch(int step);
    void OnOffMusic();
    void UpdateSpeed(float value);
    void ApplyRepaint(int index);
    // The model row's livery settings, when the scene lists one for the displayed vehicle.
    const RepaintProperties* CurrentRow() const;
    // The liveries offered (option 0 the own look).
    const std::vector<std::string>& repaintOptions() const;

private:
    void Spawn();
    void ReloadRepaintsList();
    void CloseLoadingAnim();
    eng::Task CloseLoadingAnimLater();
    eng::UiListenerId sliderListener_ = 0, dropdownListener_ = 0;
};

}  // namespace game
