/*
 * Pointer events fill two sets of pointer ids, and the visual state is derived from these and the
 * interactable flags whenever it is asked for, so no stored state can go stale. While enabled, a
 * widget is the tint source of its target graphic. Clicks lead to a button's event or flip a
 * toggle. Toggles join their group while enabled, and clicks, setters and the group itself all
 * change the value through Toggle::Set, which keeps the group's rule.
 */
#include "engine/ui/selectable.h"

#include <algorithm>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace eng {

// ---------------------------------------------------------------- Selectable

bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    // The walk starts at this object and goes up to the root; one enabled CanvasGroup that is not
    // interactable is enough to block. Disabled groups are passed over.
    for (const Transform* t = &transform(); t; t = t->parent())
        for (auto* g : t->gameObject().GetComponents<CanvasGroup>())
            if (g->enabled() && !g->interactable) return false;
    return true;
}

Selectable::State Selectable::currentState() const {
    if (!IsInteractable()) return State::Disabled;
    // A held press shows only while a pointer is inside: sliding off returns to the normal look,
    // and sliding back shows it pressed again.
    if (isPressed() && isPointerInside()) return State::Pressed;
    if (isPointerInside()) return State::Highlighted;
    return State::Normal;
}

Color Selectable::TintColor() const {
    if (transition != Transition::ColorTint) return Color::white();
    Color c;
    switch (currentState()) {
        case State::Normal:
            c = colors.normalColor;
            break;
        case State::Highlighted:
            c = colors.highlightedColor;
            break;
        case State::Pressed:
            c = colors.pressedColor;
            break;
        case State::Disabled:
            c = colors.disabledColor;
            break;
    }
    return c * colors.colorMultiplier;
}

void Selectable::Awake() {
    EnsureRectTransform(gameObject());
    // Settled here because OnEnable hooks itself to whatever graphic is set by then.
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    if (Graphic* g = targetGraphic.get()) g->tintSource_ = this;
}

void Selectable::OnDisable() {
    // Hidden while hovered or pressed: shown again, it starts in the normal state.
    inside_.clear();
    pressing_.clear();
    // Another selectable may have taken over the same graphic since; its link is left in place.
    if (Graphic* g = targetGraphic.get(); g && g->tintSource_.get() == this) g->tintSource_ = nullptr;
}

void Selectable::OnPointerEnter(const PointerEvent& e) {
    inside_.insert(e.pointerId);
}
void Selectable::OnPointerExit(const PointerEvent& e) {
    inside_.erase(e.pointerId);
}
void Selectable::OnPointerDown(const PointerEvent& e) {
    // A press that starts while the widget is blocked is not recorded, but a release is handled
    // regardless, so blocking it in mid-press leaves no pointer stuck.
    if (IsInteractable()) pressing_.insert(e.pointerId);
}
void Selectable::OnPointerUp(const PointerEvent& e) {
    pressing_.erase(e.pointerId);
}

// ---------------------------------------------------------------- Button

void Button::Press() {
    if (isActiveAndEnabled() && IsInteractable()) onClick.Invoke(this, "onClick");
}

void Button::OnPointerClick(const PointerEvent&) {
    Press();
}

// ---------------------------------------------------------------- Toggle

std::vector<Toggle*> ToggleGroup::toggles() const {
    return members_;
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(members_.begin(), members_.end(), [](Toggle* t) { return t->isOn(); });
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    bool keep = allowSwitchOff;
    // Otherwise Set would refuse to turn off the last toggle that is on.
    allowSwitchOff = true;  // let the group go fully off for this call
    // Walks a copy, because a listener may enable or disable toggles and so change members_ during
    // the loop.
    for (Toggle* t : std::vector<Toggle*>(members_)) {
        if (notify)
            t->SetIsOn(false);
        else
            t->SetIsOnWithoutNotify(false);
    }
    allowSwitchOff = keep;
}

void ToggleGroup::Add(Toggle* t) {
    if (std::find(members_.begin(), members_.end(), t) == members_.end()) members_.push_back(t);
}
void ToggleGroup::Remove(Toggle* t) {
    std::erase(members_, t);
}

void ToggleGroup::TurnOthersOff(Toggle& on) {
    for (Toggle* t : std::vector<Toggle*>(members_))
        if (t != &on && t->isOn()) t->Set(false, true);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group.get()) {
        g->Add(this);
        // Remembers the group actually joined, so OnDisable leaves that one even if `group` was
        // reassigned meanwhile.
        joined_ = g;
        // Joining a group that already has a toggle on: only one stays on.
        if (isOn_)
            for (Toggle* t : g->members_)
                if (t != this && t->isOn_) {
                    // Written directly, so the newcomer gives way without an event; UpdateGraphic
                    // below brings the check mark in line.
                    isOn_ = false;
                    break;
                }
    }
    UpdateGraphic();
}

void Toggle::OnDisable() {
    Selectable::OnDisable();
    if (joined_) joined_->Remove(this);
    joined_ = nullptr;
}

void Toggle::SetIsOn(bool on) {
    Set(on, true);
}
void Toggle::SetIsOnWithoutNotify(bool on) {
    Set(on, false);
}

void Toggle::Set(bool on, bool notify) {
    ToggleGroup* g = group.get();
    // The last toggle that is on in a group that must keep one cannot be switched off.
    if (!on && isOn_ && g && isActiveAndEnabled() && !g->allowSwitchOff) {
        bool othersOn = false;
        for (Toggle* t : g->members_)
            if (t != this && t->isOn_) othersOn = true;
        if (!othersOn) return;
    }
    if (on == isOn_) return;
    // Stored before the others are turned off: each of them then finds this one on, so a group
    // that must keep one lets them go.
    isOn_ = on;
    UpdateGraphic();
    if (on && g && isActiveAndEnabled()) g->TurnOthersOff(*this);
    // Comes last, once the group has settled. With A on, switching B on fires A's false first and
    // then B's true.
    if (notify) onValueChanged.Invoke(this, "onValueChanged", isOn_);
}

void Toggle::UpdateGraphic() {
    if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(const PointerEvent&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

}  // namespace eng
