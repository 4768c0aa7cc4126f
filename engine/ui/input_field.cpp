/*
 * Holds a field's text as one limited line of UTF-8 and mirrors it into the text and placeholder
 * graphics. OnSelect starts an edit, OnTextInput appends, Update handles the editing keys and
 * OnDeselect ends the edit.
 */
#include "engine/ui/input_field.h"

#include "engine/core/world.h"
#include "engine/ui/event_system.h"

namespace eng {

std::string InputField::Limit(std::string t) const {
    // One line of printable text: breaks and other control characters are dropped.
    std::string out;
    int count = 0;
    for (size_t i = 0; i < t.size();) {
        int n = Utf8SequenceLength(t, i);
        auto b = static_cast<unsigned char>(t[i]);
        if (n > 1 || b >= 0x20) {
            // Counts kept code points, not bytes: an "é" uses one of the limit though it takes two
            // bytes, and dropped control characters use none.
            if (characterLimit > 0 && count >= characterLimit) break;
            out.append(t, i, static_cast<size_t>(n));
            ++count;
        }
        i += static_cast<size_t>(n);
    }
    return out;
}

void InputField::SetText(std::string t) {
    t = Limit(std::move(t));
    if (t == text_) return;
    text_ = std::move(t);
    Refresh();
    onValueChanged.Invoke(this, "onValueChanged", text_);
}

void InputField::SetTextWithoutNotify(std::string t) {
    text_ = Limit(std::move(t));
    Refresh();
}

void InputField::OnTextInput(std::string_view utf8) {
    if (focused_ && IsInteractable()) SetText(text_ + std::string(utf8));
}

void InputField::Update() {
    if (!focused_) return;
    const InputState& in = world().input();
    if (in.GetKeyDown(Key::Backspace) && !text_.empty()) {
        // Remove the whole last code point, not its last byte.
        size_t i = text_.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
        SetText(text_.substr(0, i));
    }
    if (in.GetKeyDown(Key::Return) || in.GetKeyDown(Key::Escape)) {
        // Clearing the selection makes the event system call OnDeselect; the direct call covers a
        // field that is not the selected object.
        if (auto* es = world().FindSubsystem<EventSystem>(); es && es->selectedObject() == &gameObject())
            es->SetSelectedObject(nullptr);
        else
            OnDeselect();
    }
}

void InputField::LateUpdate() {
    // Reflect can write text_ directly, so the graphics are brought up to date here.
    Refresh();
}

void InputField::Refresh() {
    if (Text* t = textComponent.get()) t->text = text_;
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty() && !focused_);
}

void InputField::OnSelect() {
    if (!IsInteractable()) return;
    focused_ = true;
    Refresh();
}

void InputField::OnDeselect() {
    if (!focused_) return;
    // Cleared before the event fires, so a nested call returns early and onEndEdit is not
    // repeated.
    focused_ = false;
    Refresh();
    onEndEdit.Invoke(this, "onEndEdit", text_);
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    // The event system passes over disabled components, so the edit is ended here.
    if (focused_) OnDeselect();
}

}  // namespace eng
