/*
 * Circles and zooms a camera around a target from touch input, holding it at the target's position
 * plus delta. Update turns delta through Orbit when there is a drag, then calls Zoom even with no
 * input, which is what carries the camera along with a moving target.
 */
#include "game/cameras/FollowCamera.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "game/cameras/MobileCameraControl.h"
#include "game/ui/DragHandler.h"

namespace game {

void FollowCamera::Awake() {
    dragHandler = world().FindObjectOfType<DragHandler>();
    newZoomSpeed = zoomSpeed;
}

void FollowCamera::Start() {
    if (eng::SceneObject* t = target.get()) delta = transform().position() - t->transform().position();
    cam = GetComponent<eng::Camera>();
}

void FollowCamera::Orbit(float h, float v) {
    eng::SceneObject* t = target.get();
    if (!t) return;
    eng::Transform& tr = transform();
    const eng::Vector3 centre = t->transform().position();
    delta = eng::Quaternion::AngleAxis(h, eng::Vector3::up()) * delta;
    delta = eng::Quaternion::AngleAxis(v, tr.right() * -1.0f) * delta;
    tr.SetPosition(centre + delta);
    tr.LookAt(centre);
    // Keep the view between looking down steeply and looking up a little.
    eng::Vector3 e = tr.eulerAngles();
    // Wrapped to 0 to 360, looking up lies just below 360. With minXlimit 10, a pitch of 345 is
    // set to -10 while 355 stays.
    float p = eng::mathf::Repeat(e.x, 360.0f);
    if (maxXLimit <= p && p < 180)
        tr.SetEulerAngles({maxXLimit, e.y, e.z});
    else if (360 - 2 * minXlimit < p && p <= 360 - minXlimit)
        tr.SetEulerAngles({-minXlimit, e.y, e.z});
}

void FollowCamera::Zoom(float step) {
    eng::SceneObject* t = target.get();
    if (!t) return;
    eng::Transform& tr = transform();
    const eng::Vector3 centre = t->transform().position();
    scroll = step;
    float d = (tr.position() - centre).magnitude() - scroll * newZoomSpeed;
    d = eng::mathf::Clamp(d, minZoomDistance, maxZoomDistance);
    // Rebuilt from the view direction, so when Orbit has limited the pitch, which turns the camera
    // without moving it, the position follows here. A positive step comes closer: distance 12,
    // step 1 and speed 2 give 10.
    delta = tr.forward() * -d;
    tr.SetPosition(centre + delta);
}

void FollowCamera::Update() {
    eng::Camera* c = cam.get();
    if (!c || !c->isActiveAndEnabled()) return;
    if (DragHandler* h = dragHandler.get(); h && h->isDragging) return;
    x = MobileCameraControl::GetTouchInput("Horizontal") * rotIntensity;
    y = MobileCameraControl::GetTouchInput("Vertical") * rotIntensity;
    // Either axis turns the view: a purely sideways drag circles the vehicle too.
    if ((x != 0 || y != 0) && eng::Time::timeScale() != 0.0f) Orbit(x, y);
    Zoom(MobileCameraControl::GetZoom());
}

}  // namespace game
