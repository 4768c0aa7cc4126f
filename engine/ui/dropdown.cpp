/*
 * Shows the chosen option in a caption and builds the option list from scratch each time it opens.
 * Show creates two trees, a full-screen blocker under the root canvas and the list under the
 * dropdown itself. A click on an item goes through OnItemChosen to SetValue and then Hide, while a
 * click on the blocker goes straight to Hide. The list_ and blocker_ references are what Hide uses
 * to remove both trees.
 */
#include "engine/ui/dropdown.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"

namespace eng {
namespace {

// Sorting orders of an open list and of the click catcher under it: above any menu.
constexpr int kListSortingOrder = 30000;
// Must stay below the list's order, or the blocker would cover the items and take their clicks.
constexpr int kBlockerSortingOrder = 29999;

// One option of an open list.
class DropdownItem : public Selectable, public IPointerClickHandler {
public:
    Ref<Dropdown> owner;
    int index = 0;
    void OnPointerClick(const PointerEvent&) override {
        if (Dropdown* d = owner.get()) d->OnItemChosen(index);
    }
};

// Closes the list when the player presses anywhere outside it.
class DropdownBlocker : public Component, public IPointerClickHandler {
public:
    Ref<Dropdown> owner;
    void OnPointerClick(const PointerEvent&) override {
        if (Dropdown* d = owner.get()) d->Hide();
    }
};

// Gives the child its parent's layer and makes sure it has a RectTransform, which Show then uses
// without a null check.
SceneObject* MakeChild(World& w, const char* name, SceneObject& parent) {
    SceneObject* o = w.CreateObject(name, &parent.transform());
    o->SetLayer(parent.layer());
    EnsureRectTransform(*o);
    return o;
}

void CopyTextStyle(const Text* from, Text& to) {
    if (!from) return;
    to.font = from->font;
    to.fontHandle = from->fontHandle;
    to.fontSize = from->fontSize;
    to.fontStyle = from->fontStyle;
    to.color = from->color;
}

}  // namespace

// Gives 0 for an empty list, so that 0 does not prove there is an option to read; selectedText
// tests for that separately.
int Dropdown::Clamp(int v) const {
    if (options.empty()) return 0;
    return std::clamp(v, 0, static_cast<int>(options.size()) - 1);
}

// Clamps on reading as well, since `options` may have become shorter after value_ was stored.
int Dropdown::value() const {
    return Clamp(value_);
}

void Dropdown::SetValue(int v) {
    int nv = Clamp(v);
    // Compares clamped values: with three options and value 1, SetValue(9) stores 2 and notifies,
    // and a second SetValue(9) stays silent.
    bool changed = nv != value();
    value_ = nv;
    RefreshShownValue();
    // Comes last so that listeners already see the new value and caption.
    if (changed) onValueChanged.Invoke(this, "onValueChanged", nv);
}

void Dropdown::SetValueWithoutNotify(int v) {
    value_ = Clamp(v);
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options.clear();
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    RefreshShownValue();
}

const std::string* Dropdown::selectedText() const {
    return options.empty() ? nullptr : &options[static_cast<size_t>(value())];
}

void Dropdown::RefreshShownValue() {
    if (Text* t = captionText.get()) {
        const std::string* s = selectedText();
        t->text = s ? *s : std::string();
    }
}

void Dropdown::Start() {
    RefreshShownValue();
}

// The blocker hangs under the root canvas, not under this object, so it would stay behind and keep
// catching clicks if Hide were not called here.
void Dropdown::OnDisable() {
    Selectable::OnDisable();
    Hide();
}

void Dropdown::OnPointerClick(const PointerEvent&) {
    if (!IsInteractable()) return;
    if (isExpanded())
        Hide();
    else
        Show();
}

// Listeners of onValueChanged run before the list is closed.
void Dropdown::OnItemChosen(int index) {
    SetValue(index);
    Hide();
}

void Dropdown::Show() {
    if (isExpanded() || !isActiveAndEnabled() || options.empty()) return;
    World& w = world();
    RectTransform* self = GetComponent<RectTransform>();
    Canvas* root = self ? self->rootCanvas() : nullptr;
    if (!self || !root) return;

    // A transparent sheet over the whole screen: a press outside the list closes it.
    SceneObject* blocker = MakeChild(w, "Blocker", root->gameObject());
    blocker->GetComponent<RectTransform>()->Stretch();
    auto* bc = blocker->AddComponent<Canvas>();
    bc->overrideSorting = true;
    bc->sortingOrder = kBlockerSortingOrder;
    blocker->AddComponent<Image>()->color = Color::clear();
    blocker->AddComponent<DropdownBlocker>()->owner = this;

    const auto n = static_cast<int>(options.size());
    float contentHeight = itemHeight * static_cast<float>(n);
    // Shows at least one row, however small maxListHeight is. With rows of 20 and a maximum of
    // 150, three options give 60 and ten give 150, the rest being reached by scrolling.
    float listHeight = std::min(contentHeight, std::max(itemHeight, maxListHeight));

    SceneObject* list = MakeChild(w, "Dropdown List", gameObject());
    auto* lr = list->GetComponent<RectTransform>();
    // Anchored to the dropdown's bottom edge with the pivot at the list's top, the list hangs
    // directly below and takes the dropdown's width.
    lr->SetAnchors({0, 0}, {1, 0});
    lr->pivot = {0.5f, 1};
    lr->sizeDelta = {0, listHeight};
    lr->anchoredPosition = {};
    auto* lc = list->AddComponent<Canvas>();
    // A layer of its own keeps masks above the dropdown from cutting the list off.
    lc->overrideSorting = true;
    lc->sortingOrder = kListSortingOrder;
    list->AddComponent<Image>()->color = listColor;
    list->AddComponent<RectMask>();

    SceneObject* content = MakeChild(w, "Content", *list);
    auto* cr = content->GetComponent<RectTransform>();
    cr->SetAnchors({0, 1}, {1, 1});
    cr->pivot = {0.5f, 1};
    cr->sizeDelta = {0, contentHeight};
    cr->anchoredPosition = {};
    // Its vertical position runs from 1 at the top to 0 at the bottom. The opening position set
    // below is 1 - value / (n - 1), so with five options value 1 gives 0.75; the divisor is held
    // at 1 or more for a single option.
    auto* scroll = list->AddComponent<ScrollRect>();
    scroll->content = cr;

    // Falls back to the caption's style; with neither text set, CopyTextStyle leaves the label's
    // defaults.
    const Text* style = itemText ? itemText.get() : captionText.get();
    for (int i = 0; i < n; ++i) {
        std::string name = "Item " + std::to_string(i) + ": " + options[static_cast<size_t>(i)];
        SceneObject* item = MakeChild(w, name.c_str(), *content);
        auto* ir = item->GetComponent<RectTransform>();
        ir->SetAnchors({0, 1}, {1, 1});
        ir->pivot = {0.5f, 1};
        ir->sizeDelta = {0, itemHeight};
        // Rows are placed downwards from the content's top edge: with a height of 20, item 3 sits
        // at -60.
        ir->anchoredPosition = {0, -itemHeight * static_cast<float>(i)};
        auto* bg = item->AddComponent<Image>();
        bg->color = i == value() ? itemHighlightColor : itemColor;
        auto* di = item->AddComponent<DropdownItem>();
        di->owner = this;
        di->index = i;
        di->colors.highlightedColor = itemHighlightColor;
        di->targetGraphic = bg;

        SceneObject* label = MakeChild(w, "Label", *item);
        auto* tr = label->GetComponent<RectTransform>();
        tr->Stretch();
        tr->SetOffsetMin({10, 0});
        tr->SetOffsetMax({-10, 0});
        auto* t = label->AddComponent<Text>();
        CopyTextStyle(style, *t);
        t->alignment = TextAnchor::MiddleLeft;
        t->horizontalOverflow = Text::HorizontalOverflow::Overflow;
        t->text = options[static_cast<size_t>(i)];
    }

    // No room below: open upwards.
    if (lr->screenRect().yMin() < 0) {
        // Mirrors the placement above: the list's bottom edge now rests on the dropdown's top
        // edge, with the size unchanged.
        lr->SetAnchors({0, 1}, {1, 1});
        lr->pivot = {0.5f, 0};
    }
    // Show the chosen option: scroll so that it is in view.
    if (contentHeight > listHeight)
        scroll->SetVerticalNormalizedPosition(1.0f - static_cast<float>(value()) /
                                                         static_cast<float>(std::max(1, n - 1)));

    list_ = list;
    blocker_ = blocker;
}

// Does nothing for a reference that is already empty, so it can be called when no list is open, as
// OnDisable does.
void Dropdown::Hide() {
    for (Ref<SceneObject>* r : {&list_, &blocker_}) {
        if (SceneObject* o = r->get()) {
            o->SetActive(false);  // gone for the rest of this frame's events too
            o->world().Destroy(o);
        }
        *r = nullptr;
    }
}

}  // namespace eng
