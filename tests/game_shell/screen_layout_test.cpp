// The driving screen as a player sees it: no control lies over another (a press there would reach
// one of them only) nor over an instrument (the lamps of the vehicle under control, its dial, the
// mirror pictures, the map's loading note), nor one instrument over another, in the chase view and in the cab
// view with the mirrors on.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/on_screen_controls.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"
#include "game/shell/DebugInfo.h"
#include "game/shell/PauseMenu.h"
#include "game/ui/MirrorsUI.h"
#include "game/ui/SpeedometerDial.h"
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

void Add(std::vector<Piece>& out, const eng::SceneObject* o) {
    if (!o || !o->activeInHierarchy()) return;
    if (auto* rt = o->GetComponent<eng::RectTransform>()) out.push_back({PathOf(*o), rt->screenRect(), o});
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

    std::vector<Piece> controls, instruments;
    for (auto* s : world().FindObjectsOfType<eng::Selectable>())
        if (s->interactable) Add(controls, &s->gameObject());
    for (auto* b : world().FindObjectsOfType<eng::OnScreenButton>()) Add(controls, &b->gameObject());
    for (auto* d : world().FindObjectsOfType<game::DebugInfo>())
        for (auto* lamp : {d->control.get(), d->shtangi.get(), d->doorsOpen.get(), d->doorsClose.get(),
                           d->leftBlinker.get(), d->rightBlinker.get(), d->brake.get()})
            if (lamp) Add(instruments, &lamp->gameObject());
    for (auto* dial : world().FindObjectsOfType<game::SpeedometerDial>())
        Add(instruments, &dial->gameObject());
    // The map's loading note, shown for its first seconds.
    for (auto* pause : world().FindObjectsOfType<game::PauseMenu>()) Add(instruments, pause->loading.get());
    for (auto* m : world().FindObjectsOfType<game::MirrorsUI>())
        for (auto* picture : {m->leftImage.get(), m->rightImage.get()})
            if (picture && picture->transform().parent())
                Add(instruments, &picture->transform().parent()->gameObject());
    ASSERT_GT(controls.size(), 10u);
    ASSERT_GE(instruments.size(), v.cabWithMirrors ? 10u : 8u) << "lamps, dial, loading note (and mirrors)";

    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Piece &a = controls[i], &b = controls[j];
            if (Inside(a.o, b.o) || Inside(b.o, a.o)) continue;  // a slider's handle, a list's items
            EXPECT_LT(Overlap(a.r, b.r), 1.0f) << a.path << " lies over " << b.path;
        }
        for (const Piece& b : instruments)
            EXPECT_LT(Overlap(controls[i].r, b.r), 1.0f) << controls[i].path << " lies over " << b.path;
    }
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
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
