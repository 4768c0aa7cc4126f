// The driving screen of a map on screens of every common shape: each panel and button the player sees
// while driving (the readouts, key hints, speedometer, touch controls, the top-right buttons of the
// map's windows and the pause button) lies wholly on the screen, none covers another, and the text
// keeps a readable size. The panels belong to three canvases (driving interface, map windows, pause
// menu), which must scale alike for their corners to stay apart.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/runner/headless.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "game/shell/PauseMenu.h"
#include "gtest/gtest.h"
#include "tests/support/succeeded.h"

namespace {

struct Block {
    std::string name;
    eng::Rect rect;
};

// Whether an element draws anything now: its graphic is on and not clear (a text with something to say).
bool Draws(const eng::SceneObject& o) {
    const auto* g = o.GetComponent<eng::Graphic>();
    if (!g || !g->enabled() || g->color.a < 0.01f) return false;
    const auto* text = dynamic_cast<const eng::Text*>(g);
    return !text || !text->text.empty();
}

// A block is a shown element of fixed size (its anchors meet at a point) that draws something;
// what lies inside it belongs to it. Stretched containers (the whole screen, the fade) are looked
// through.
void CollectBlocks(eng::Transform& t, const std::string& path, std::vector<Block>& out) {
    if (!t.gameObject().activeInHierarchy()) return;
    auto* rt = t.gameObject().GetComponent<eng::RectTransform>();
    const std::string here = path + "/" + t.gameObject().name();
    if (rt && rt->anchorMin == rt->anchorMax && Draws(t.gameObject())) {
        out.push_back({here, rt->screenRect()});
        return;
    }
    for (eng::Transform* c : t.children()) CollectBlocks(*c, here, out);
}

class NskScreenLayout : public ::testing::TestWithParam<eng::Vector2> {
protected:
    static void SetUpTestSuite() {
        run_ = new eng::HeadlessRun;
        loaded_ = run_->LoadScene("NSK").ok();
        if (loaded_) run_->Run(game::PauseMenu::kLoadingSeconds + 0.5);  // past the map's loading note
    }
    static void TearDownTestSuite() {
        if (run_) run_->world().GetSubsystem<eng::UiSystem>().SetScreenSize({1280, 720});
        delete run_;
        run_ = nullptr;
    }
    static eng::HeadlessRun* run_;
    static bool loaded_;
};
eng::HeadlessRun* NskScreenLayout::run_ = nullptr;
bool NskScreenLayout::loaded_ = false;

TEST_P(NskScreenLayout, EveryPanelIsOnTheScreenApartFromTheOthersAndReadable) {
    ASSERT_TRUE(loaded_);
    const eng::Vector2 screen = GetParam();
    eng::World& w = run_->world();
    w.GetSubsystem<eng::UiSystem>().SetScreenSize(screen);
    run_->RunFrames(1);
    std::vector<Block> blocks;
    int canvases = 0;
    for (eng::Canvas* c : w.FindObjectsOfType<eng::Canvas>()) {
        if (!c->isRootCanvas() || !c->gameObject().activeInHierarchy()) continue;
        ++canvases;
        CollectBlocks(c->transform(), "", blocks);
    }
    ASSERT_GE(canvases, 3) << "the driving interface, the map's windows and the pause menu";
    std::vector<std::string> names;
    for (const Block& b : blocks) names.push_back(b.name);
    for (const char* must : {"/HUD/StatusPanel", "/HUD/HintsPanel", "/HUD/LiveriesButton",
                             "/MapWindows/RoutesButton", "/MapWindows/SpawnerButton"})
        EXPECT_NE(std::find(names.begin(), names.end(), must), names.end()) << must << " is not shown";
    ASSERT_GE(blocks.size(), 15u);

    std::ostringstream off, covered;
    const eng::Rect whole{0, 0, screen.x, screen.y};
    for (size_t i = 0; i < blocks.size(); ++i) {
        const eng::Rect& r = blocks[i].rect;
        if (r.xMin() < whole.xMin() - 0.5f || r.yMin() < whole.yMin() - 0.5f ||
            r.xMax() > whole.xMax() + 0.5f || r.yMax() > whole.yMax() + 0.5f)
            off << "\n  " << blocks[i].name << " (" << r.xMin() << ", " << r.yMin() << ") .. (" << r.xMax()
                << ", " << r.yMax() << ")";
        for (size_t j = i + 1; j < blocks.size(); ++j)
            if (r.Overlaps(blocks[j].rect)) covered << "\n  " << blocks[i].name << " and " << blocks[j].name;
    }
    EXPECT_EQ(off.str(), "") << "off the screen:";
    EXPECT_EQ(covered.str(), "") << "covering each other:";

    // The readouts' and hints' letters on a screen of 720 rows or more are no smaller than a small
    // desktop font (a smaller window shrinks them with it), and every line fits its panel's width.
    for (const char* panel : {"StatusPanel", "HintsPanel"}) {
        eng::Transform* p = nullptr;
        float scale = 0;
        for (eng::Canvas* c : w.FindObjectsOfType<eng::Canvas>())
            for (eng::Transform* t : c->transform().children())
                if (t->gameObject().name() == panel) p = t, scale = c->scaleFactor();
        ASSERT_NE(p, nullptr) << panel;
        const std::vector<eng::Text*> texts = p->gameObject().GetComponentsInChildren<eng::Text>();
        ASSERT_FALSE(texts.empty()) << panel;
        for (eng::Text* text : texts) {
            if (screen.y >= 720) {
                EXPECT_GE(static_cast<float>(text->fontSize) * scale, 12.0f)
                    << panel << ": letters too small";
            }
            EXPECT_LE(text->preferredWidth(),
                      text->gameObject().GetComponent<eng::RectTransform>()->rect().width + 0.5f)
                << panel << ": a line is wider than the panel: " << text->text;
        }
    }
}

// 16:9 at three sizes, 4:3, 16:10 and a 21:9 monitor.
INSTANTIATE_TEST_SUITE_P(Screens, NskScreenLayout,
                         ::testing::Values(eng::Vector2{1280, 720}, eng::Vector2{640, 360},
                                           eng::Vector2{1920, 1080}, eng::Vector2{1024, 768},
                                           eng::Vector2{1280, 800}, eng::Vector2{2560, 1080}),
                         [](const ::testing::TestParamInfo<eng::Vector2>& p) {
                             return std::to_string(static_cast<int>(p.param.x)) + "x" +
                                    std::to_string(static_cast<int>(p.param.y));
                         });

}  // namespace
