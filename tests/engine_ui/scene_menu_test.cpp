// A menu built from a scene file: widgets, their fields by name, and click bindings to methods.
#include "engine/scene/registry.h"
#include "engine/scene/scene_file.h"
#include "tests/support/succeeded.h"
#include "ui_test_util.h"

namespace uitest {
namespace {

// A game-side component the menu's buttons call.
class MenuLog : public eng::Component {
public:
    // Entries stay in call order, so a test can compare the whole list or just the latest one.
    std::vector<std::string> calls;
    void Open(const std::string& what) { calls.push_back("Open " + what); }
    // The cast drops the fraction, so 7.5 would be logged as "Volume 7"; an entry of "Volume 8"
    // shows that rounding happened before the call.
    void SetVolume(float v) { calls.push_back("Volume " + std::to_string(static_cast<int>(v))); }
    void Quit() { calls.push_back("Quit"); }
};

// Runs before each test of the fixture, so one process may register the same names repeatedly. The
// strings must match the "type", "component" and "method" values in kMenu.
void RegisterMenuLog() {
    eng::ComponentRegistry::Register<MenuLog>("MenuLog");
    eng::UiMethods::Register<MenuLog>("MenuLog", "Open", &MenuLog::Open);
    eng::UiMethods::Register<MenuLog>("MenuLog", "SetVolume", &MenuLog::SetVolume);
    eng::UiMethods::Register<MenuLog>("MenuLog", "Quit", &MenuLog::Quit);
}

// Bindings name their targets by "id", and Settings refers to "panel" before that object appears
// in the text. Panel starts inactive, so its slider can be used only after Settings has been
// clicked.
const char* kMenu = R"({"scene": "Menu", "objects": [
  {"id": "log", "name": "Menu", "components": [{"type": "MenuLog"}]},
  {"id": "canvas", "name": "Canvas", "components": [
      {"type": "RectTransform"}, {"type": "Canvas"},
      {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [400, 300]}],
   "children": [
     {"name": "Settings", "components": [
         {"type": "RectTransform", "sizeDelta": [100, 40], "anchoredPosition": [0, 50]},
         {"type": "Image", "color": [0.2, 0.2, 0.2, 1]},
         {"type": "Button", "onClick": {"calls": [
             {"target": {"ref": "log"}, "component": "MenuLog", "method": "Open", "mode": "String",
              "stringArgument": "settings"},
             {"target": {"ref": "panel"}, "component": "SceneObject", "method": "SetActive", "mode": "Bool",
              "boolArgument": true}]}}],
      "children": [{"name": "Label", "components": [
         {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         {"type": "Text", "text": "Настройки", "alignment": "MiddleCenter", "fontStyle": "Bold"}]}]},
     {"id": "panel", "name": "Panel", "active": false, "components": [
         {"type": "RectTransform", "sizeDelta": [200, 60], "anchoredPosition": [0, -50]},
         {"type": "Image"}],
      "children": [{"name": "Volume", "components": [
         {"type": "RectTransform", "sizeDelta": [100, 20]},
         {"type": "Image"},
         {"type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true,
          "onValueChanged": {"calls": [{"target": {"ref": "log"}, "method": "SetVolume"}]}}]}]},
     {"name": "Quit", "components": [
         {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
          "sizeDelta": [40, 20]},
         {"type": "Image"},
         {"type": "Button", "onClick": {"calls": [
             {"target": {"ref": "log"}, "method": "Quit"},
             {"target": {"ref": "log"}, "method": "Missing"}]}}]}]}]})";

class SceneMenuTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Both registrations come before the build, which has only the names in the JSON to find
        // component types by.
        eng::RegisterUiComponents();
        RegisterMenuLog();
        // From here on the inherited canvasObject and canvas point to a destroyed object, so tests
        // here must not call Make or MakeImage without a parent. It also leaves the menu's canvas
        // as the only object named "Canvas" for the lookups by name and path.
        world.DestroyImmediate(canvasObject);  // the menu brings its own canvas
        // 800/400 and 600/300 both give 2, so width and height agree on the scale.
        ui().SetScreenSize({800, 600});
        auto b = eng::BuildSceneJson(world, eng::Json::parse(kMenu), "scenes/Menu.json");
        // A fatal failure leaves SetUp at once, so b->roots is read only after a successful build.
        ASSERT_TRUE(trolleysim_test::Succeeded(b));
        world.WakeTrees(b->roots);
        log = world.FindObjectOfType<MenuLog>();
        ASSERT_NE(log, nullptr);
    }
    // Belongs to the world; the fixture only borrows it.
    MenuLog* log = nullptr;
};

TEST_F(SceneMenuTest, ButtonsCallTheirBindings) {
    // Designed for 400 x 300, shown at 800 x 600: everything twice as large.
    eng::SceneObject* settings = world.FindByPath("Canvas/Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_FLOAT_EQ(settings->GetComponent<eng::RectTransform>()->screenRect().width, 200);
    auto* label = world.FindByPath("Canvas/Settings/Label")->GetComponent<eng::Text>();
    EXPECT_TRUE(label->bold());
    EXPECT_EQ(label->alignment, eng::TextAnchor::MiddleCenter);

    // Settings sits 50 units above the centre, which is 100 px at scale 2.
    ClickMouse(Centre({0, 100}));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"Open settings"}));
    eng::SceneObject* panel = world.FindByPath("Canvas/Panel");
    ASSERT_NE(panel, nullptr);
    // The same click ran the second binding too; it acts on the panel and so adds nothing to the
    // log.
    EXPECT_TRUE(panel->activeSelf());

    // The slider passes its value on: 0..10 over 200 px, pressed 3/4 along.
    ClickMouse(Centre({50, -100}));
    // The slider spans x 300 to 500 and the press lands at 450, so 150/200 of 10 is 7.5.
    EXPECT_EQ(log->calls.back(), "Volume 8");  // 7.5 rounds to the even 8

    // A binding to a method nobody registered is a warning, and the next binding still runs.
    ClickMouse({790, 590});
    // Anchored and pivoted at the top right corner, the 40 x 20 button covers x 720..800 and y
    // 560..600.
    EXPECT_EQ(log->calls.back(), "Quit");
    // Records are collected from the start of SetUp, so this also shows that building the menu
    // logged no warning.
    EXPECT_EQ(CountLogs(eng::LogLevel::Warning), 1);
    ClickMouse({790, 590});
    EXPECT_EQ(CountLogs(eng::LogLevel::Warning), 1);  // said once
}

TEST_F(SceneMenuTest, AMenuWritesBackAsItWasRead) {
    eng::SceneObject* menu = world.FindByName("Canvas");
    eng::Json j = eng::WriteObjectJson(*menu);
    // The indices follow the order in kMenu: Settings is the first child, and Button comes after
    // RectTransform and Image.
    const eng::Json& button = j["children"][0]["components"][2];
    EXPECT_EQ(button["type"], "Button");
    EXPECT_EQ(button["onClick"]["calls"][0]["method"], "Open");
    EXPECT_EQ(button["onClick"]["calls"][0]["stringArgument"], "settings");
}

}  // namespace
}  // namespace uitest
