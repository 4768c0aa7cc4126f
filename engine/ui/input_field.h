#pragma once
// A single-line text field: pressing it gives it the keyboard; typed text (from the window's text
// input, through EventSystem::QueueTextInput) is appended, Backspace removes the last character,
// Return or a press elsewhere ends the edit.
#include <string>

#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace eng {

class InputField : public Selectable, public ISelectHandler, public ITextInputHandler {
public:
    Ref<Text> textComponent;   // shows the text
    Ref<Graphic> placeholder;  // shown while the text is empty and the field not being edited
    int characterLimit = 0;    // code points; 0 = no limit
    UiEvent<std::string> onValueChanged;
    UiEvent<std::string> onEndEdit;

    template <class V>
    void Reflect(V& v) {
        ReflectSelectable(v);
        v("text", text_);
        v("textComponent", textComponent);
        v("placeholder", placeholder);
        v("characterLimit", characterLimit);
        v("onValueChanged", onValueChanged);
        v("onEndEdit", onEndEdit);
    }

    const std::string& text() const { return text_; }
    void SetText(std::string t);  // fires onValueChanged when it changes
    void SetTextWithoutNotify(std::string t);
    bool isFocused() const { return focused_; }

    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(std::string_view utf8) override;

private:
    std::string Limit(std::string t) const;
    void Refresh();
    std::string text_;
    bool focused_ = false;
};

}  // namespace eng
