#pragma once
// A world with one canvas at a known screen size, helpers that build widgets in a line, and a
// pointer driven frame by frame as the window would drive it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace uitest {

using Trace = std::vector<std::string>;

// Writes "id:Event" for every pointer event it gets.
class PointerProbe : public eng::Component,
                     public eng::IPointerEnterHandler,
                     public eng::IPointerExitHandler,
                     public eng::IPointerDownHandler,
                     public eng::IPointerUpHandler,
                     public eng::IPointerClickHandler {
public:
    PointerProbe(Trace* t, std::string id_) : trace(t), id(std::move(id_)) {}
    Trace* trace;
    std::string id;
    void OnPointerEnter(const eng::PointerEvent&) override { Add("Enter"); }
    void OnPointerExit(const eng::PointerEvent&) override { Add("Exit"); }
    void OnPointerDown(const eng::PointerEvent&) override { Add("Down"); }
    void OnPointerUp(const eng::PointerEvent&) override { Add("Up"); }
    void OnPointerClick(const eng::PointerEvent&) override { Add("Click"); }
    void Add(const std::string& e) { trace->push_back(id + ":" + e); }
};

class UiTest : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 50.0f;

    void SetUp() override {
        eng::Log::SetEcho(false);
        listener_ = eng::Log::AddListener([this](const eng::LogRecord& r) { records.push_back(r); });
        ui().SetScreenSize({800, 600});
        ui().SetTextMetrics(nullptr);  // fixed metrics: layouts that do not depend on font files
        canvasObject = world.CreateObject("Canvas");
        canvasObject->AddComponent<eng::RectTransform>();
        canvas = canvasObject->AddComponent<eng::Canvas>();
    }
    void TearDown() override { eng::Log::RemoveListener(listener_); }

    eng::UiSystem& ui() { return world.GetSubsystem<eng::UiSystem>(); }
    eng::EventSystem& events() { return world.GetSubsystem<eng::EventSystem>(); }
    eng::InputState& input() { return world.input(); }

    // An object with a RectTransform of fixed size, its pivot `pos` away from the anchor point.
    eng::SceneObject* Make(const std::string& name, eng::SceneObject* parent, eng::Vector2 pos,
                           eng::Vector2 size, eng::Vector2 anchor = {0.5f, 0.5f}) {
        eng::SceneObject* o = world.CreateObject(name, &(parent ? parent : canvasObject)->transform());
        auto* rt = o->AddComponent<eng::RectTransform>();
        rt->anchorMin = rt->anchorMax = anchor;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return o;
    }
    // A raycast-target image at `pos` (from the screen centre) of `size`.
    eng::SceneObject* MakeImage(const std::string& name, eng::SceneObject* parent, eng::Vector2 pos,
                                eng::Vector2 size) {
        eng::SceneObject* o = Make(name, parent, pos, size);
        o->AddComponent<eng::Image>();
        return o;
    }

    // ---- the pointer, one frame per call ----
    void MoveMouse(eng::Vector2 p) {
        input().SetMousePosition(p);
        Frame();
    }
    void PressMouse(eng::Vector2 p) {
        input().SetMousePosition(p);
        input().QueueMouseButton(0, true);
        Frame();
    }
    void ReleaseMouse(eng::Vector2 p) {
        input().SetMousePosition(p);
        input().QueueMouseButton(0, false);
        Frame();
    }
    void ClickMouse(eng::Vector2 p) {
        PressMouse(p);
        ReleaseMouse(p);
    }
    void DragMouse(eng::Vector2 from, eng::Vector2 to, int steps = 4) {
        PressMouse(from);
        for (int i = 1; i <= steps; ++i)
            MoveMouse(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        ReleaseMouse(to);
    }
    void Touch(int finger, eng::Vector2 p, eng::TouchPhase phase) { input().QueueTouch(finger, p, phase); }
    void Frame() { world.Frame(kDt); }

    int CountLogs(eng::LogLevel level) const {
        int n = 0;
        for (auto& r : records) n += r.level == level;
        return n;
    }

    std::vector<eng::LogRecord> records;
    Trace trace;
    eng::World world;
    eng::SceneObject* canvasObject = nullptr;
    eng::Canvas* canvas = nullptr;

private:
    eng::LogListenerId listener_ = 0;
};

// Screen point of a position relative to the centre of an 800 x 600 screen.
inline eng::Vector2 Centre(eng::Vector2 offset = {}) {
    return eng::Vector2{400, 300} + offset;
}

}  // namespace uitest
