/*
 * Keeps listeners by event type and calls the matching ones in table order.
 */
#include "engine/ui/event_trigger.h"

namespace eng {

void EventTrigger::Add(EventTriggerType type, std::function<void()> fn) {
    Entry e;
    e.eventID = type;
    e.callback.AddListener(std::move(fn));
    triggers.push_back(std::move(e));
}

void EventTrigger::Fire(EventTriggerType type) {
    // By index: a call may add entries.
    for (size_t i = 0; i < triggers.size(); ++i) {
        if (triggers[i].eventID != type) continue;
        // Copied because a listener that calls Add may reallocate `triggers` during the call.
        UiEvent<> callback = triggers[i].callback;
        callback.Invoke(this, "EventTrigger");
    }
}

}  // namespace eng
