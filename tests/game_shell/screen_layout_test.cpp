// The menu's screens (each section of the settings, the livery library, the statistics) and the
// driving screen as a player sees them: no control lies over another (a press there would reach
// one of them only) nor over an instrument (the lamps of the vehicle under control, its dial, the
// mirror pictures, the map's loading note, the readout), nor one instrument over another, in the chase view
// and in the cab view with the mirrors on.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/on_screen_controls.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "game/shell/DebugInfo.h"
#include "game/shell/PauseMenu.h"
#include "game/ui/DrivingReadout.h"
#include "game/ui/MirrorsUI.h"
#include "game/ui/SpeedometerDial.h"
#include "game/ui/WindowsUI.h"
#include "tests/game_shell/shell_fixture.h"

namespace {

using shelltest::ShellTest;

struct Piece {
    std::string path;
    eng::Rect r;
    const eng::SceneObject* o;
};

std::string PathOf(const eng::SceneObject& o) {
    std::string path = o.name();
    for (const eng::Transform* t = o.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

float Overlap(const eng::Rect& a, const eng::Rect& b) {
    const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

bool SamePlace(const eng::Rect& a, const eng::Rect& b) {
    return std::abs(a.x - b.x) < 0.5f && std::abs(a.y - b.y) < 0.5f && std::abs(a.width - b.width) < 0.5f &&
           std::abs(a.height - b.height) < 0.5f;
}

bool Inside(const eng::SceneObject* o, const eng::SceneObject* ancestor) {
    for (const eng::Transform* t = &o->transform(); t; t = t->parent())
        if (&t->gameObject() == ancestor) return true;
    return false;
}

// What shows of an object: its rectangle cut by the masks above it (a scrolled list's rows).
eng::Rect Shown(const eng::SceneObject& o, eng::Rect r) {
    for (const eng::Transform* t = o.transform().parent(); t; t = t->parent()) {
        if (!t->gameObject().GetComponent<eng::RectMask>()) continue;
        const eng::Rect m = t->gameObject().GetComponent<eng::RectTransform>()->screenRect();
        const float x0 = std::max(r.x, m.x), y0 = std::max(r.y, m.y);
        const float x1 = std::min(r.x + r.width, m.x + m.width),
                    y1 = std::min(r.y + r.height, m.y + m.height);
        r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    return r;
}

void Add(std::vector<Piece>& out, const eng::SceneObject* o) {
    if (!o || !o->activeInHierarchy()) return;
    if (auto* rt = o->GetComponent<eng::RectTransform>()) {
        const eng::Rect r = Shown(*o, rt->screenRect());
        if (r.width > 0 && r.height > 0) out.push_back({PathOf(*o), r, o});
    }
}

std::vector<Piece> Controls(eng::World& world) {
    std::vector<Piece> controls;
    for (auto* s : world.FindObjectsOfType<eng::Selectable>())
        if (s->interactable) Add(controls, &s->gameObject());
    for (auto* b : world.FindObjectsOfType<eng::OnScreenButton>()) Add(controls, &b->gameObject());
    return controls;
}

void ExpectApart(const std::vector<Piece>& controls) {
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Piece &a = controls[i], &b = controls[j];
            if (Inside(a.o, b.o) || Inside(b.o, a.o)) continue;  // a slider's handle, a list's items
            EXPECT_LT(Overlap(a.r, b.r), 1.0f) << a.path << " lies over " << b.path;
        }
}

struct View {
    const char* name;
    const char* scene;
    bool cabWithMirrors;
};

class DrivingScreen : public ShellTest, public ::testing::WithParamInterface<View> {};

TEST_P(DrivingScreen, NoControlLiesOverAnotherOrOverAnInstrument) {
    const View& v = GetParam();
    game::FilePrefs::SetInt("Mirrors", v.cabWithMirrors ? 1 : 0);
    Load(v.scene);
    if (v.cabWithMirrors) Press(eng::Key::C);
    run().Run(0.3);

    const std::vector<Piece> controls = Controls(world());
    std::vector<Piece> instruments;
    for (auto* d : world().FindObjectsOfType<game::DebugInfo>())
        for (auto* lamp : {d->control.get(), d->shtangi.get(), d->doorsOpen.get(), d->doorsClose.get(),
                           d->leftBlinker.get(), d->rightBlinker.get(), d->brake.get()})
            if (lamp) Add(instruments, &lamp->gameObject());
    for (auto* dial : world().FindObjectsOfType<game::SpeedometerDial>())
        Add(instruments, &dial->gameObject());
    // The readout of speed, power and poles, on its panel.
    for (auto* r : world().FindObjectsOfType<game::DrivingReadout>())
        if (r->status && r->status->transform().parent())
            Add(instruments, &r->status->transform().parent()->gameObject());
    // The map's loading note, shown for its first seconds.
    for (auto* pause : world().FindObjectsOfType<game::PauseMenu>()) Add(instruments, pause->loading.get());
    for (auto* m : world().FindObjectsOfType<game::MirrorsUI>())
        for (auto* picture : {m->leftImage.get(), m->rightImage.get()})
            if (picture && picture->transform().parent())
                Add(instruments, &picture->transform().parent()->gameObject());
    ASSERT_GT(controls.size(), 10u);
    ASSERT_GE(instruments.size(), v.cabWithMirrors ? 11u : 9u)
        << "lamps, dial, loading note, readout (and mirrors)";

    ExpectApart(controls);
    for (const Piece& a : controls)
        for (const Piece& b : instruments)
            EXPECT_LT(Overlap(a.r, b.r), 1.0f) << a.path << " lies over " << b.path;
    for (size_t i = 0; i < instruments.size(); ++i)
        for (size_t j = i + 1; j < instruments.size(); ++j) {
            const Piece &a = instruments[i], &b = instruments[j];
            // A dial's hub; the two door lamps share one place, each lit for its own state.
            if (Inside(a.o, b.o) || Inside(b.o, a.o) || SamePlace(a.r, b.r)) continue;
            EXPECT_LT(Overlap(a.r, b.r), 1.0f) << a.path << " lies over " << b.path;
        }
}

INSTANTIATE_TEST_SUITE_P(Views, DrivingScreen,
                         ::testing::Values(View{"TestStreetChase", "TestStreet", false},
                                           View{"TestStreetCabWithMirrors", "TestStreet", true},
                                           View{"CityChase", "NSK", false},
                                           View{"CityCabWithMirrors", "NSK", true}),
                         [](const auto& i) { return std::string(i.param.name); });

// A window of the map opened over the driving screen: no control of the screen lies over the
// window's own controls (its list, its buttons) nor over the title bar the player drags it by, or
// a press there would reach the screen's control instead.
struct MapWindow {
    const char* name;
    eng::Key key;
};

class OpenMapWindow : public ShellTest, public ::testing::WithParamInterface<MapWindow> {};

TEST_P(OpenMapWindow, NoControlOfTheScreenLiesOverTheWindowsOwn) {
    Load("NSK");
    run().Run(0.3);
    Press(GetParam().key);
    run().Run(0.2);
    const eng::SceneObject* window = nullptr;
    for (auto* w : world().FindObjectsOfType<game::WindowsUI>()) {
        ASSERT_EQ(window, nullptr) << "one window open";
        window = &w->gameObject();
    }
    ASSERT_NE(window, nullptr);
    std::vector<Piece> own, screen;
    for (const Piece& c : Controls(world())) (Inside(c.o, window) ? own : screen).push_back(c);
    for (const eng::Transform* t : window->transform().children())
        if (t->gameObject().name() == "TitleBar") Add(own, &t->gameObject());
    ASSERT_GE(own.size(), 2u) << "the window's controls";
    for (const Piece& a : own)
        for (const Piece& b : screen) EXPECT_LT(Overlap(a.r, b.r), 1.0f) << b.path << " lies over " << a.path;
}

INSTANTIATE_TEST_SUITE_P(Windows, OpenMapWindow,
                         ::testing::Values(MapWindow{"Liveries", eng::Key::L},
                                           MapWindow{"Spawner", eng::Key::R},
                                           MapWindow{"Routes", eng::Key::E}),
                         [](const auto& i) { return std::string(i.param.name); });

struct MenuScreen {
    const char* name;
    std::vector<std::string> clicks;
};

class MenuScreenLayout : public ShellTest, public ::testing::WithParamInterface<MenuScreen> {};

TEST_P(MenuScreenLayout, NoControlLiesOverAnother) {
    Load("Menu");
    Click("Menu/Changelog/Close");
    for (const std::string& path : GetParam().clicks) Click(path);
    run().Run(0.2);
    const std::vector<Piece> controls = Controls(world());
    ASSERT_GE(controls.size(), 7u) << "the language buttons and the screen's own";
    ExpectApart(controls);
}

std::vector<MenuScreen> MenuScreens() {
    std::vector<MenuScreen> out = {
        {"Home", {}}, {"Liveries", {"Menu/Home/Liveries"}}, {"Stats", {"Menu/Home/Stats"}}};
    for (const char* tab :
         {"TabVolume", "TabVegetationSection", "TabControls", "TabCameraSection", "TabOther", "TabGraphics"})
        out.push_back({tab, {"Menu/Home/Settings", std::string("Menu/Screens/Settings/") + tab}});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Screens, MenuScreenLayout, ::testing::ValuesIn(MenuScreens()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
