#pragma once
// Automatic layout for lists: a column of children, and boxes that take the size of what they
// hold (a changelog text, a list's content). Layout runs before every frame's events and before
// painting; ForceRebuildLayoutImmediate runs it at once, for code that reads sizes right after
// changing texts or children.
#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"

namespace eng {

// Stacks the active children top down, `spacing` apart, inside the padding. Children keep their
// own heights (or take their preferred height with childControlHeight); with childControlWidth they
// span the width between the paddings.
class VerticalLayoutGroup : public Component {
public:
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    float spacing = 0;
    bool childControlWidth = true;
    bool childControlHeight = false;

    template <class V>
    void Reflect(V& v) {
        v("paddingLeft", paddingLeft);
        v("paddingRight", paddingRight);
        v("paddingTop", paddingTop);
        v("paddingBottom", paddingBottom);
        v("spacing", spacing);
        v("childControlWidth", childControlWidth);
        v("childControlHeight", childControlHeight);
    }

    // Height the children need, paddings included.
    float preferredHeight() const;
    void OnEnable() override;
    void OnDisable() override;
    void SetChildWidths();
    void PlaceChildren();
};

// Sizes its object to the preferred height of its content: its Text, or its layout group.
class ContentSizeFitter : public Component {
public:
    enum class FitMode { Unconstrained, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::PreferredSize;

    template <class V>
    void Reflect(V& v) {
        v("horizontalFit", horizontalFit);
        v("verticalFit", verticalFit);
    }

    void Fit();
    void OnEnable() override;
    void OnDisable() override;
};

class Text;

// Sets `box`'s height so that `text` inside it (the box itself, or a child stretched over it with
// margins) has room for every line: the text's preferred height plus what the box keeps round it. A
// text given only the box's height would lose its last lines to the margins.
void FitBoxToText(RectTransform& box, const Text& text);

// The preferred height of an object for layout: its Text's, its layout group's, else its own height.
float PreferredHeightOf(const SceneObject& o);

// Lays out the subtree of `root` now.
void ForceRebuildLayoutImmediate(RectTransform& root);
void RebuildLayout(SceneObject& root);

}  // namespace eng
