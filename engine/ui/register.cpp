// The interface's component types for scene files, and the widget methods bindings may call.
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_reflect.h"

namespace eng {
namespace {

// Pairs each component type with the name it is registered under. The strings are independent of
// the C++ names, so renaming a class does not change its string, and scene files that use the old
// name depend on it staying the same.
void RegisterAll() {
    using R = ComponentRegistry;
    R::Register<RectTransform>("RectTransform");
    R::Register<Canvas>("Canvas");
    R::Register<CanvasScaler>("CanvasScaler");
    R::Register<CanvasGroup>("CanvasGroup");
    R::Register<RectMask>("RectMask");
    R::Register<Image>("Image");
    R::Register<Text>("Text");
    R::Register<Button>("Button");
    R::Register<ToggleGroup>("ToggleGroup");
    R::Register<Toggle>("Toggle");
    R::Register<Slider>("Slider");
    R::Register<Dropdown>("Dropdown");
    R::Register<ScrollRect>("ScrollRect");
    R::Register<InputField>("InputField");
    R::Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    R::Register<EventTrigger>("EventTrigger");
    R::Register<ContentSizeFitter>("ContentSizeFitter");
    R::Register<OnScreenButton>("OnScreenButton");
    R::Register<OnScreenAxisButton>("OnScreenAxisButton");
    R::Register<SteeringWheel>("SteeringWheel");
    R::Register<Joystick>("Joystick");

    // Methods are registered one by one under a component name and a method name. The component
    // names repeat those used above and have to be kept in step with them by hand.
    UiMethods::Register<Button>("Button", "Press", &Button::Press);
    UiMethods::Register<Toggle>("Toggle", "SetIsOn", &Toggle::SetIsOn);
    UiMethods::Register<Slider>("Slider", "SetValue", &Slider::SetValue);
    UiMethods::Register<Slider>("Slider", "SetNormalizedValue", &Slider::SetNormalizedValue);
    UiMethods::Register<Dropdown>("Dropdown", "SetValue", &Dropdown::SetValue);
    UiMethods::Register<Dropdown>("Dropdown", "Show", &Dropdown::Show);
    UiMethods::Register<Dropdown>("Dropdown", "Hide", &Dropdown::Hide);
    UiMethods::Register<ScrollRect>("ScrollRect", "SetVerticalNormalizedPosition",
                                    &ScrollRect::SetVerticalNormalizedPosition);
}

}  // namespace

// Hands the registry a pointer to RegisterAll instead of registering the types here; RegisterAll
// is local to this file, so this function is the way to reach it from outside.
void RegisterUiComponents() {
    ComponentRegistry::AddModule(&RegisterAll);
}

}  // namespace eng
