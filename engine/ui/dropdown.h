#pragma once
// A caption showing the chosen option; pressing it opens a list of the options below it (drawn
// above everything else), and choosing one, or pressing anywhere else, closes the list.
#include <string>
#include <vector>

#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace eng {

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    std::vector<std::string> options;
    Ref<Text> captionText;      // shows the chosen option
    Ref<Text> itemText;         // font, size, style and colour of the list's items (the caption's when none)
    float itemHeight = 30;      // canvas units
    float maxListHeight = 300;  // a longer list scrolls
    Color listColor{1, 1, 1, 1};
    Color itemColor{1, 1, 1, 1};
    Color itemHighlightColor{0.8f, 0.8f, 0.8f, 1};
    UiEvent<int> onValueChanged;

    template <class V>
    void Reflect(V& v) {
        ReflectSelectable(v);
        v("options", options);
        v("value", value_);
        v("captionText", captionText);
        v("itemText", itemText);
        v("itemHeight", itemHeight);
        v("maxListHeight", maxListHeight);
        v("listColor", listColor);
        v("itemColor", itemColor);
        v("itemHighlightColor", itemHighlightColor);
        v("onValueChanged", onValueChanged);
    }

    // The chosen index, kept inside the option list (0 with no options).
    int value() const;
    void SetValue(int v);  // fires onValueChanged when the value changes
    void SetValueWithoutNotify(int v);
    void ClearOptions();
    void AddOptions(const std::vector<std::string>& more);
    // Shows the chosen option in the caption (after the options changed).
    void RefreshShownValue();
    const std::string* selectedText() const;

    void Show();
    void Hide();
    bool isExpanded() const { return list_.get() != nullptr; }
    // The object holding the open list's items (one child per option), for tests and styling.
    SceneObject* listObject() const { return list_.get(); }

    void Start() override;
    void OnDisable() override;
    void OnPointerClick(const PointerEvent& e) override;

    // Called by the list's items.
    void OnItemChosen(int index);

private:
    int Clamp(int v) const;
    int value_ = 0;
    Ref<SceneObject> list_, blocker_;
};

}  // namespace eng
