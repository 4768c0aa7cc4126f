/*
 * Flies a camera by the stick values in MobileCameraControl and three input axes, as long as `use`
 * is on. Update flips `use`; FixedUpdate acts on it, first copying the player's view on the step
 * where it turns on, then switching the camera, panel and stick on or off, then moving and
 * turning. The roll is written last because it replaces whatever the turns left.
 */
#include "game/cameras/FreeCam.h"

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/slider.h"
#include "game/cameras/MobileCameraControl.h"
#include "game/ui/DragHandler.h"

namespace game {

void FreeCam::Start() {
    if (FreeCamUI* ui = world().FindObjectOfType<FreeCamUI>(true)) {
        freeCamUIScript = ui;
        rotZ = ui->rotation;
        FOV = ui->FOV;
        freeCamUI = &ui->gameObject();
        ui->gameObject().SetActive(false);
    }
    cam = GetComponent<eng::Camera>();
    dragHandler = world().FindObjectOfType<DragHandler>();
}

void FreeCam::Update() {
    if (eng::Time::timeScale() == 1.0f && eng::Input::GetKeyDown(eng::Key::Insert)) use = !use;
}

// The free camera starts where the player was looking, not wherever it was left in the map.
void FreeCam::TakeOverView() {
    // Cameras that draw into a texture, set directly or by name, are passed over, as they are not
    // what the player sees. If none qualifies, the transform stays where it was.
    for (eng::Camera* c : eng::Camera::allCameras())
        if (c != cam.get() && c->isActiveAndEnabled() && c->targetTexture == nullptr &&
            c->targetTextureName.empty()) {
            transform().SetPositionAndRotation(c->transform().position(), c->transform().rotation());
            return;
        }
}

void FreeCam::FixedUpdate() {
    // Only the change from off to on takes the view over; doing it on each step would undo the
    // flying.
    if (use && !wasInUse_) TakeOverView();
    wasInUse_ = use;
    if (eng::Camera* c = cam.get()) c->SetEnabled(use);
    if (eng::SceneObject* o = freeCamUI.get()) o->SetActive(use);
    if (eng::SceneObject* o = freeCamJoy.get()) o->SetActive(use);
    if (!use) return;

    const float h = MobileCameraControl::GetTouchInput("Horizontal");
    const float v = MobileCameraControl::GetTouchInput("Vertical");
    const float f = eng::Input::GetAxis("FreeCamVertical");
    const float s = eng::Input::GetAxis("FreeCamHorizontal");
    const float z = eng::Input::GetAxis("FreeCamZ");
    eng::Transform& tr = transform();
    if (eng::Camera* c = cam.get(); c && FOV) c->fieldOfView = FOV->value();
    tr.SetPosition(tr.position() + tr.forward() * f + tr.right() * s + tr.up() * z);
    DragHandler* dh = dragHandler.get();
    const bool held =
        eng::Input::GetMouseButton(0) || eng::Input::GetMouseButton(1) || eng::Input::touchCount() > 0;
    // At half deflection and a sensitivity of 1, a fixed step turns by 0.5 degrees. A drag claimed
    // by DragHandler does not turn the view.
    if (!(dh && dh->isDragging) && held) {
        tr.Rotate(eng::Vector3{1, 0, 0}, -v * sensitivity);
        tr.Rotate(eng::Vector3{0, 1, 0}, h * sensitivity);
    }
    // Pitch and yaw are kept and roll is replaced, so tilt cannot build up from the turns: a
    // slider at 30 gives a roll of -30.
    eng::Vector3 e = tr.eulerAngles();
    tr.SetEulerAngles({e.x, e.y, rotZ ? -rotZ->value() : 0.0f});
}

}  // namespace game
