/*
 * Stacks children from top to bottom and sizes boxes to their content. RebuildLayout makes two
 * walks over a subtree, WidthsDown and then HeightsUp, in which groups write their children's
 * anchors, sizes and positions and fitters resize their own object. Groups and fitters also report
 * to UiSystem with +1 when enabled and -1 when disabled, so those calls must stay paired.
 */
#include "engine/ui/layout.h"

#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"

namespace eng {
namespace {

// Measuring and placing both use this list, so a hidden child takes neither height nor spacing.
std::vector<RectTransform*> LaidOutChildren(const SceneObject& o) {
    std::vector<RectTransform*> out;
    for (Transform* ch : o.transform().children())
        if (ch->gameObject().activeSelf())
            if (auto* rt = ch->gameObject().GetComponent<RectTransform>()) out.push_back(rt);
    return out;
}

template <class T>
T* Enabled(const SceneObject& o) {
    T* c = o.GetComponent<T>();
    return c && c->enabled() ? c : nullptr;
}

// Widths go down the tree first, since wrapped texts need them for their heights.
void WidthsDown(SceneObject& o) {
    if (!o.activeSelf()) return;
    if (auto* g = Enabled<VerticalLayoutGroup>(o)) g->SetChildWidths();
    for (Transform* ch : o.transform().children()) WidthsDown(ch->gameObject());
}

// Heights and places come up: children first, then the group that stacks them, then its fitter.
void HeightsUp(SceneObject& o) {
    if (!o.activeSelf()) return;
    for (Transform* ch : o.transform().children()) HeightsUp(ch->gameObject());
    if (auto* g = Enabled<VerticalLayoutGroup>(o)) g->PlaceChildren();
    if (auto* f = Enabled<ContentSizeFitter>(o)) f->Fit();
}

}  // namespace

void VerticalLayoutGroup::OnEnable() {
    world().GetSubsystem<UiSystem>().NoteLayout(+1);
}
void VerticalLayoutGroup::OnDisable() {
    world().GetSubsystem<UiSystem>().NoteLayout(-1);
}
void ContentSizeFitter::OnEnable() {
    world().GetSubsystem<UiSystem>().NoteLayout(+1);
}
void ContentSizeFitter::OnDisable() {
    world().GetSubsystem<UiSystem>().NoteLayout(-1);
}

// A group takes precedence over a text on the same object; with neither, the current height
// stands.
float PreferredHeightOf(const SceneObject& o) {
    if (auto* g = Enabled<VerticalLayoutGroup>(o)) return g->preferredHeight();
    if (auto* t = Enabled<Text>(o)) return t->preferredHeight();
    auto* rt = o.GetComponent<RectTransform>();
    return rt ? rt->rect().height : 0.0f;
}

float VerticalLayoutGroup::preferredHeight() const {
    float h = paddingTop + paddingBottom;
    int n = 0;
    for (RectTransform* rt : LaidOutChildren(gameObject())) {
        h += childControlHeight ? PreferredHeightOf(rt->gameObject()) : rt->rect().height;
        ++n;
    }
    // Spacing goes between children only: paddings of 10 and 10, three children of 30 and a
    // spacing of 5 give 20 + 90 + 10 = 120.
    return h + spacing * static_cast<float>(n > 0 ? n - 1 : 0);
}

void VerticalLayoutGroup::SetChildWidths() {
    if (!childControlWidth) return;
    for (RectTransform* rt : LaidOutChildren(gameObject())) {
        rt->anchorMin.x = 0;
        rt->anchorMax.x = 1;
        // With the anchors at both sides, sizeDelta is the difference from the group's width.
        // Paddings of 10 and 20 in a group 200 wide give -30, a child 170 wide; with pivot 0.5 the
        // position below is 10 - 15 = -5, which puts the left edge at 10.
        rt->sizeDelta.x = -(paddingLeft + paddingRight);
        // Left edge at paddingLeft, whatever the child's pivot.
        rt->anchoredPosition.x = paddingLeft - rt->pivot.x * (paddingLeft + paddingRight);
    }
}

void VerticalLayoutGroup::PlaceChildren() {
    float y = paddingTop;
    for (RectTransform* rt : LaidOutChildren(gameObject())) {
        float h = childControlHeight ? PreferredHeightOf(rt->gameObject()) : rt->rect().height;
        // Anchored to the group's top, so offsets run negative: y 10, height 30 and pivot 0.5 give
        // -10 - 15 = -25.
        rt->anchorMin.y = rt->anchorMax.y = 1;
        rt->sizeDelta.y = h;
        // The child's top edge sits y below the group's top.
        rt->anchoredPosition.y = -y - h * (1 - rt->pivot.y);
        y += h + spacing;
    }
}

void ContentSizeFitter::Fit() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    if (verticalFit == FitMode::PreferredSize) {
        float h = 0;
        // Returning when there is neither group nor text loses no width fit, since that needs a
        // text too.
        if (auto* g = Enabled<VerticalLayoutGroup>(gameObject()))
            h = g->preferredHeight();
        else if (auto* t = Enabled<Text>(gameObject()))
            h = t->preferredHeight();
        else
            return;
        rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
    }
    if (horizontalFit == FitMode::PreferredSize)
        if (auto* t = Enabled<Text>(gameObject()))
            rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, t->preferredWidth());
}

void RebuildLayout(SceneObject& root) {
    WidthsDown(root);
    HeightsUp(root);
}

void FitBoxToText(RectTransform& box, const Text& text) {
    const auto* textRect = text.GetComponent<RectTransform>();
    const float shown = textRect ? textRect->rect().height : box.rect().height;
    // Changes the box by what the text lacks or has to spare, keeping the space around it: a text
    // shown at 20 that prefers 50 makes a box of 60 into 90. The rebuild then lets the layout
    // below follow.
    box.sizeDelta.y += text.preferredHeight() - shown;
    ForceRebuildLayoutImmediate(box);
}

void ForceRebuildLayoutImmediate(RectTransform& root) {
    RebuildLayout(root.gameObject());
}

}  // namespace eng
