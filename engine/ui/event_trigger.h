#pragma once
// A table of pointer events to calls, for objects that need a reaction without a widget (a hover
// sound on a window's buttons). Drags are left alone, so a list under it still scrolls.
#include <functional>
#include <vector>

#include "engine/ui/pointer.h"
#include "engine/ui/ui_event.h"

namespace eng {

enum class EventTriggerType { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick };

class EventTrigger : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler {
public:
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        UiEvent<> callback;
        template <class V>
        void Reflect(V& v) {
            v("eventID", eventID);
            v("callback", callback);
        }
    };
    std::vector<Entry> triggers;

    template <class V>
    void Reflect(V& v) {
        v("triggers", triggers);
    }

    // Appends an entry for `type` that calls `fn`.
    void Add(EventTriggerType type, std::function<void()> fn);

    void OnPointerEnter(const PointerEvent&) override { Fire(EventTriggerType::PointerEnter); }
    void OnPointerExit(const PointerEvent&) override { Fire(EventTriggerType::PointerExit); }
    void OnPointerDown(const PointerEvent&) override { Fire(EventTriggerType::PointerDown); }
    void OnPointerUp(const PointerEvent&) override { Fire(EventTriggerType::PointerUp); }
    void OnPointerClick(const PointerEvent&) override { Fire(EventTriggerType::PointerClick); }

private:
    void Fire(EventTriggerType type);
};

}  // namespace eng
