/*
 * Turns touches, or the mouse standing in for one, into a deflection and a zoom step that the
 * cameras poll. MobileCameraControlUI::Update gathers the frame's fingers and branches on their
 * number: none resets everything, one steers from where it landed, two or more pinch. The results
 * sit in three numbers shared by the process, which keep their last value until something
 * overwrites them.
 */
#include "game/cameras/MobileCameraControl.h"

#include <cmath>
#include <vector>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/DragHandler.h"

namespace game {
namespace {
float gHorizontal = 0, gVertical = 0, gZoom = 0;
}

void MobileCameraControl::SetTouchInput(float h, float v) {
    gHorizontal = h;
    gVertical = v;
}
void MobileCameraControl::SetZoom(float z) {
    gZoom = z;
}
float MobileCameraControl::GetTouchInput(std::string_view axis) {
    if (axis == "Horizontal") return gHorizontal;
    if (axis == "Vertical") return gVertical;
    return 0;
}
float MobileCameraControl::GetZoom() {
    return gZoom;
}

void MobileCameraControlUI::Start() {
    area = GetComponent<eng::RectTransform>();
    dragHandler = world().FindObjectOfType<DragHandler>();
}

void MobileCameraControlUI::OnDisable() {
    // A hidden area lets go of its finger, or the view would keep turning.
    if (activeFingerId != -1) ResetState();
}

bool MobileCameraControlUI::InArea(eng::Vector2 screen) const {
    eng::RectTransform* r = area.get();
    if (!r) return true;
    eng::Vector2 p;
    if (!r->ScreenPointToLocalPoint(screen, p)) return false;
    eng::Rect rect = r->rect();
    // The left and bottom edges belong to the area, the right and top ones do not: with xMin -50
    // and width 100, x = -50 is inside and x = 50 is outside.
    return rect.xMin() <= p.x && p.x < rect.xMin() + rect.width && rect.yMin() <= p.y &&
           p.y < rect.yMin() + rect.height;
}

bool MobileCameraControlUI::OverWidget(int fingerId) const {
    auto* es = world().FindSubsystem<eng::EventSystem>();
    if (!es) return false;
    // The event system knows the mouse by its own id, so kMouseFinger has to be translated before
    // asking.
    return es->IsPointerOverUI(fingerId == kMouseFinger ? eng::kMousePointerId : fingerId);
}

void MobileCameraControlUI::ResetState() {
    startPos = touchPos = previousFinger1 = previousFinger2 = {};
    activeFingerId = -1;
    MobileCameraControl::SetTouchInput(0, 0);
    MobileCameraControl::SetZoom(0);
}

void MobileCameraControlUI::Pinch(eng::Vector2 f1, eng::Vector2 f2) {
    if (!InArea(f1) || !InArea(f2)) return;
    // A zero position means no earlier sample, which is how ResetState leaves both, so the first
    // frame of a pinch only records. After that the sign of the change alone counts: going from
    // 200 to 210 pixels apart gives +zoomStep, just as 200 to 300 would, and an unchanged gap
    // gives 0.
    if (previousFinger1.sqrMagnitude() >= 1e-10f && previousFinger2.sqrMagnitude() >= 1e-10f) {
        float d = (f1 - f2).magnitude(), d0 = (previousFinger1 - previousFinger2).magnitude();
        MobileCameraControl::SetZoom(d > d0 ? zoomStep : (d < d0 ? -zoomStep : 0.0f));
    }
    previousFinger1 = f1;
    previousFinger2 = f2;
}

void MobileCameraControlUI::Update() {
    if (DragHandler* h = dragHandler.get(); h && h->isDragging) return;
    eng::InputState& in = world().input();

    // The fingers of this frame; without any, a held mouse button is one.
    std::vector<Finger> fingers;
    for (const eng::Touch& t : in.touches())
        fingers.push_back({t.fingerId, t.position, t.phase == eng::TouchPhase::Began,
                           t.phase == eng::TouchPhase::Ended || t.phase == eng::TouchPhase::Canceled});
    const bool mouseDown = in.GetMouseButton(0);
    // The mouse stays in the list for one frame after its release, marked as ended, so that the
    // branch below can drop it like a lifted finger.
    if (fingers.empty() && (mouseDown || mouseWasDown_))
        fingers.push_back({kMouseFinger, in.mousePosition(), in.GetMouseButtonDown(0), !mouseDown});
    mouseWasDown_ = mouseDown;

    if (fingers.empty()) {
        // The reset has to come before the wheel is read, as it also clears the zoom; it is what
        // ends a wheel step on the next frame without fingers.
        ResetState();
        // The wheel zooms for the frame it turns, as one pinch step would.
        float wheel = in.mouseScrollDelta();
        if (wheel != 0 && InArea(in.mousePosition()) && !OverWidget(kMouseFinger))
            MobileCameraControl::SetZoom(wheel > 0 ? zoomStep : -zoomStep);
        return;
    }
    if (fingers.size() >= 2) {
        Pinch(fingers[0].position, fingers[1].position);
        return;
    }
    const Finger* f = nullptr;
    if (activeFingerId == -1) {
        // Only a finger that comes down in the area: one that slides in from elsewhere belongs
        // to whatever it first touched.
        for (const Finger& c : fingers)
            if (c.began && !c.ended && InArea(c.position) && !OverWidget(c.id)) {
                f = &c;
                break;
            }
        if (!f) return;
        activeFingerId = f->id;
        // Both points start equal, so the deflection begins at zero wherever the finger lands.
        startPos = touchPos = f->position;
    } else {
        // The steering finger is matched by id, since its place in the list may change as others
        // come and go.
        for (const Finger& c : fingers)
            if (c.id == activeFingerId) f = &c;
        if (!f) return;
    }
    if (f->ended) {
        ResetState();
        return;
    }
    touchPos = f->position;
    if (maxDistance <= 0) return;
    // Travel is measured from the first touch, not from the last frame, so a finger held still
    // off-centre keeps its deflection. With maxDistance 100, a travel of (50, 150) gives (0.5,
    // 1.5), clamped to (0.5, 1).
    eng::Vector2 d = (touchPos - startPos) / maxDistance;
    MobileCameraControl::SetTouchInput(eng::mathf::Clamp(d.x, -1.0f, 1.0f),
                                       eng::mathf::Clamp(d.y, -1.0f, 1.0f));
}

}  // namespace game
