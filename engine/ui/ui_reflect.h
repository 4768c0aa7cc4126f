/*
 * Gives each interface enum that scene files store a table of text names, by specialising
 * EnumNames from the reflection layer. The tables are compile-time constants and hold no state.
 * Each specialisation has to be visible wherever the matching enum field is reflected, as in
 * Text::Reflect or UiPersistentCall::Reflect. The strings are part of the scene file format, so
 * renaming one affects files that already use it.
 */
#pragma once
// Names of the interface's enums in scene files ("alignment": "MiddleCenter").
#include "engine/scene/reflect.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/painter.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"

namespace eng {

// Entries follow the declaration order of the enum: MiddleCenter has the value 4 and names[4] is
// "MiddleCenter". A new anchor needs its name at the same position here.
template <>
struct EnumNames<TextAnchor> {
    static constexpr const char* names[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                            "MiddleLeft", "MiddleCenter", "MiddleRight",
                                            "LowerLeft",  "LowerCenter",  "LowerRight"};
};
template <>
struct EnumNames<FontStyle> {
    static constexpr const char* names[] = {"Normal", "Bold", "Italic", "BoldAndItalic"};
};
template <>
struct EnumNames<Text::HorizontalOverflow> {
    static constexpr const char* names[] = {"Wrap", "Overflow"};
};
// "Overflow" also appears in the horizontal table; the two do not clash because each enum type has
// its own specialisation.
template <>
struct EnumNames<Text::VerticalOverflow> {
    static constexpr const char* names[] = {"Truncate", "Overflow"};
};
template <>
struct EnumNames<Image::Type> {
    static constexpr const char* names[] = {"Simple", "Filled"};
};
template <>
struct EnumNames<Image::FillMethod> {
    static constexpr const char* names[] = {"Horizontal", "Vertical"};
};
template <>
struct EnumNames<CanvasScaler::ScaleMode> {
    static constexpr const char* names[] = {"ConstantPixelSize", "ScaleWithScreenSize"};
};
template <>
struct EnumNames<CanvasScaler::ScreenMatchMode> {
    static constexpr const char* names[] = {"MatchWidthOrHeight", "Expand", "Shrink"};
};
template <>
struct EnumNames<Selectable::Transition> {
    static constexpr const char* names[] = {"None", "ColorTint"};
};
template <>
struct EnumNames<Slider::Direction> {
    static constexpr const char* names[] = {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
};
template <>
struct EnumNames<ScrollRect::MovementType> {
    static constexpr const char* names[] = {"Clamped", "Unrestricted"};
};
template <>
struct EnumNames<ContentSizeFitter::FitMode> {
    static constexpr const char* names[] = {"Unconstrained", "PreferredSize"};
};
template <>
struct EnumNames<EventTriggerType> {
    static constexpr const char* names[] = {"PointerEnter", "PointerExit", "PointerDown", "PointerUp",
                                            "PointerClick"};
};
// Same order as the enumerators, from EventValue at 0 to Bool at 5; the chosen mode decides which
// constant of the call ArgumentFor reads.
template <>
struct EnumNames<UiArgumentMode> {
    static constexpr const char* names[] = {"EventValue", "None", "Int", "Float", "String", "Bool"};
};

}  // namespace eng
