#pragma once
// Widgets the player presses: the shared hover/press/disabled look, buttons and toggles.
#include <set>

#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"
#include "engine/ui/ui_event.h"

namespace eng {

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;

    template <class V>
    void Reflect(V& v) {
        v("normalColor", normalColor);
        v("highlightedColor", highlightedColor);
        v("pressedColor", pressedColor);
        v("disabledColor", disabledColor);
        v("colorMultiplier", colorMultiplier);
    }
};

// Tints its target graphic by state. Not interactable (itself or through a CanvasGroup above):
// the disabled colour, and no clicks, value changes or drags.
class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
public:
    enum class Transition { None, ColorTint };
    enum class State { Normal, Highlighted, Pressed, Disabled };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;  // the graphic of this object when not set

    template <class V>
    void ReflectSelectable(V& v) {
        v("interactable", interactable);
        v("transition", transition);
        v("colors", colors);
        v("targetGraphic", targetGraphic);
    }

    bool IsInteractable() const;
    State currentState() const;
    Color TintColor() const;
    bool isPointerInside() const { return !inside_.empty(); }
    bool isPressed() const { return !pressing_.empty(); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerEnter(const PointerEvent& e) override;
    void OnPointerExit(const PointerEvent& e) override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;

private:
    std::set<int> inside_, pressing_;  // pointer ids
};

class Button : public Selectable, public IPointerClickHandler {
public:
    UiEvent<> onClick;

    template <class V>
    void Reflect(V& v) {
        ReflectSelectable(v);
        v("onClick", onClick);
    }

    // As if clicked (tests, keyboard shortcuts); does nothing when not interactable.
    void Press();
    void OnPointerClick(const PointerEvent& e) override;
};

class Toggle;

// At most one toggle of a group is on (exactly one unless `allowSwitchOff`).
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;

    template <class V>
    void Reflect(V& v) {
        v("allowSwitchOff", allowSwitchOff);
    }

    std::vector<Toggle*> toggles() const;  // active toggles of this group
    bool AnyTogglesOn() const;
    void SetAllTogglesOff(bool notify = true);

private:
    friend class Toggle;
    void Add(Toggle* t);
    void Remove(Toggle* t);
    void TurnOthersOff(Toggle& on);
    std::vector<Toggle*> members_;  // enabled toggles that name this group
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    UiEvent<bool> onValueChanged;
    Ref<Graphic> graphic;  // the check mark, shown while on
    Ref<ToggleGroup> group;

    template <class V>
    void Reflect(V& v) {
        ReflectSelectable(v);
        v("isOn", isOn_);
        v("onValueChanged", onValueChanged);
        v("graphic", graphic);
        v("group", group);
    }

    bool isOn() const { return isOn_; }
    // Fires onValueChanged when the value changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void OnEnable() override;
    void OnDisable() override;
    void OnPointerClick(const PointerEvent& e) override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void UpdateGraphic();
    bool isOn_ = true;
    ToggleGroup* joined_ = nullptr;
};

}  // namespace eng
