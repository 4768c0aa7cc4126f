/*
 * Each frame this copies the followed vehicle's state into the panel's fields, paints the lamps
 * and writes the overlay from those fields. Update does nearly all of it, and the overlay must be
 * composed after the fields are set. Speed is taken in LateUpdate, so the next Update prints it.
 * The frame-rate label runs apart from this: a timer rewrites it and FixedUpdate shows or hides
 * it. With no vehicle followed, Update returns at once and the panel keeps its last values.
 */
#include "game/shell/DebugInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/math/math.h"
#include "engine/ui/rect_transform.h"
#include "game/cameras/Switcher.h"
#include "game/localization/Keys.h"
#include "game/localization/LocalizationManager.h"
#include "game/localization/LocalizedFont.h"
#include "game/persistence/FilePrefs.h"
#include "game/shell/FPS.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/Trolleybus.h"

namespace game {
namespace {

const std::string& L(std::string_view key) {
    return LocalizationManager::Instance().GetLocalizedValue(key);
}

constexpr eng::Color kGreen{0, 1, 0, 1}, kRed{1, 0, 0, 1}, kBlack{0, 0, 0, 1}, kWhite{1, 1, 1, 1};
constexpr eng::Color kYellow{1, 235.0f / 255, 4.0f / 255, 1};

// A lamp the scene left unset is skipped, so callers paint without testing first.
void Paint(const eng::Ref<eng::Image>& lamp, eng::Color c) {
    if (eng::Image* i = lamp.get()) i->color = c;
}

// The root object's battery wins; the vehicle's own object is searched only when there is no root
// or the root has none. Null means no battery at all.
Battery* BatteryOf(const Trolleybus& t) {
    const eng::SceneObject* root = t.thisTrollRoot.get();
    if (root)
        if (Battery* b = root->GetComponent<Battery>()) return b;
    return t.GetComponent<Battery>();
}

}  // namespace

// Only these exact object names are translated; a name with anything added to it is shown as it
// stands.
std::string DebugInfo::DisplayName(const std::string& n) {
    if (n == "682B") return "682Б";
    if (n == "682V") return "682В";
    if (n == "682G") return "682Г";
    if (n == "682G.016") return "682Г 016";
    if (n == "682GSME") return "682Г СМЕ";
    if (n == "KTG-1") return "КТГ-1";
    return n;
}

// Half charge is still a good charge: green from 50 % up, yellow above 15 %, red below.
eng::Color DebugInfo::ChargeColour(bool hasBattery, float charge) {
    // This test comes before the charge, so a vehicle without a battery is black and not red,
    // whatever charge is passed.
    if (!hasBattery) return kBlack;
    if (charge >= 50) return kGreen;
    // Exactly 15 is already red, 15.5 is yellow and 50 is green.
    if (charge > 15) return kYellow;
    return kRed;
}

// The limits are inclusive: 59 is green, 58 and 29 are yellow, 28 is red.
eng::Color DebugInfo::FpsColour(int f) {
    if (f >= 59) return kGreen;
    if (f >= 29) return kYellow;
    return kRed;
}

void DebugInfo::Start() {
    switcher = world().FindObjectOfType<Switcher>();
    text = GetComponent<eng::Text>();
    if (eng::Text* t = text.get()) t->SetEnabled(false);
    // Called after the text is disabled, so the panel behind it starts hidden too.
    FitBacking();
    // The bar's fill image is not among the reflected fields; it is taken from the slider here,
    // and Update colours it by charge.
    if (eng::Slider* s = AX_indicator.get())
        if (eng::RectTransform* fill = s->fillRect.get()) sliderColor = fill->GetComponent<eng::Image>();
    RefreshFpsLabel();
    // The label is rewritten about three times a second, not every frame, and shows whatever
    // Update last stored in _FPS.
    InvokeRepeating([this] { RefreshFpsLabel(); }, 0.33f, 0.33f);
    // The language's font, where the scene has chosen one.
    if (eng::Text* t = text.get(); t && LocalizedFont::InstanceOrNull()) LocalizedFont::ApplyTo(*t);
}

// Null when the scene has no switcher or the switcher has no current vehicle; both callers test
// for it.
Trolleybus* DebugInfo::Followed() const {
    Switcher* s = switcher.get();
    return s ? s->current() : nullptr;
}

void DebugInfo::RefreshFpsLabel() {
    eng::Text* f = fps.get();
    if (!f || !f->enabled()) return;
    f->text = std::to_string(_FPS);
    f->color = FpsColour(_FPS);
}

void DebugInfo::FixedUpdate() {
    // Read on every physics step, so a changed setting takes effect without a reload. A missing
    // key or a value other than 1 hides the label.
    if (eng::Text* f = fps.get())
        f->SetEnabled(FilePrefs::HasKey("EnableFPS") && FilePrefs::GetInt("EnableFPS", 0) == 1);
}

std::string DebugInfo::OverlayText() const {
    char num[32];
    // The fraction is dropped, not rounded: 59.9 prints 59. The cast to an integer also turns -0.4
    // into 0, where a float would print as -0.
    std::snprintf(num, sizeof num, "%lld", static_cast<long long>(std::trunc(speed)));
    char pos[96];
    std::snprintf(pos, sizeof pos, "(%.2f, %.2f, %.2f)", position.x, position.y, position.z);
    std::string s = "FPS: " + std::to_string(_FPS) + "\n\n";
    s += L(keys::kModel) + ": " + trollName + "\n";
    s += L(keys::kSpeed) + ": " + num + " " + L(keys::kKmh) + "\n";
    s += L(keys::kPoleState) + ": " + trollStatus + "\n";
    s += L(keys::kDoorState) + ": " + doorsStatus + "\n";
    s += L(keys::kControl) + ": " + controls + "\n";
    s += L(keys::kBlinkers) + ": " + blinkers + "\n";
    s += L(keys::kAutonomousRun) + ": " + ax + "\n";
    s += L(keys::kTrolleybusRoute) + ": " + route + "\n";
    s += L(keys::kCoordinates) + ": " + pos;
    return s;
}

std::string DebugInfo::PhaseText(const eng::FramePhases& phases) {
    // Indexed by the phase's number in the loop below, so the order must match the enum. A new
    // phase needs its label in the same place, or the names shift against the times.
    static constexpr std::array<std::string_view, eng::FramePhases::kCount> kLabels{
        keys::kPhaseInput,      keys::kPhaseFixedSteps, keys::kPhaseUpdate,    keys::kPhaseTasks,
        keys::kPhaseLateUpdate, keys::kPhaseRender,     keys::kPhaseEndOfFrame};
    char num[32];
    std::snprintf(num, sizeof num, "%.2f", phases.averageTotal());
    std::string s = L(keys::kFrameTime) + ": " + num;
    for (std::size_t p = 0; p < eng::FramePhases::kCount; ++p) {
        std::snprintf(num, sizeof num, "%.2f", phases.average(static_cast<eng::FramePhases::Phase>(p)));
        s += "\n  " + L(kLabels[p]) + ": " + num;
    }
    return s;
}

void DebugInfo::Update() {
    Trolleybus* t = Followed();
    if (!t) return;
    AI = t->AI;
    // Read after the test for a vehicle, so F2 does nothing while none is followed.
    if (eng::Input::GetKeyDown(eng::Key::F2))
        if (eng::Text* o = text.get()) o->SetEnabled(!o->enabled());
    position = t->transform().position();
    trollName = DisplayName(t->gameObject().name());

    const bool connected = t->ShtangiIsConnected();
    trollStatus = L(connected ? keys::kPolesConnected : keys::kPolesDisconnected);
    Paint(shtangi, connected ? kGreen : kRed);

    Battery* b = BatteryOf(*t);
    if (b) {
        if (eng::Slider* s = AX_indicator.get()) s->SetValueWithoutNotify(b->remainingCharge);
        ax = L(keys::kChargeLevel) + " " + std::to_string(eng::mathf::RoundToInt(b->remainingCharge)) + "%";
    } else {
        // Without a battery the bar stands full, and the colour set below makes it black.
        if (eng::Slider* s = AX_indicator.get()) s->SetValueWithoutNotify(100);
        ax = L(keys::kUnavailable);
    }
    Paint(sliderColor, ChargeColour(b != nullptr, b ? b->remainingCharge : 0));

    const bool hasDoors = !t->trollDoors._Doors.empty();
    // A vehicle without doors counts as not open, so the closed lamp is the one shown, in black
    // instead of white.
    const bool open = hasDoors && t->trollDoors.opened;
    doorsStatus = !hasDoors ? L(keys::kNoDoors) : L(open ? keys::kDoorsOpen : keys::kDoorsClosed);
    if (eng::Image* i = doorsOpen.get()) i->SetEnabled(open);
    if (eng::Image* i = doorsClose.get()) {
        i->SetEnabled(!open);
        i->color = hasDoors ? kWhite : kBlack;
    }

    controls = L(AI ? keys::kAutomatic : keys::kManual);
    Paint(control, AI ? kRed : kGreen);

    const bool left = t->trollLights.LeftBlinkerOn, right = t->trollLights.RightBlinkerOn;
    // Both sides together are tested first; otherwise hazard lights would read as left.
    blinkers = left && right ? L(keys::kHazardLights)
               : left        ? L(keys::kLeft)
               : right       ? L(keys::kRight)
                             : L(keys::kOff);
    Paint(leftBlinker, left ? kGreen : kBlack);
    Paint(rightBlinker, right ? kGreen : kBlack);
    Paint(brake, t->isBraking ? kRed : kBlack);

    Path* p = t->path.get();
    route = p ? p->gameObject().name() : "-";

    _FPS = FPS::GetFramerate();
    // Composed even while the overlay is hidden, so it has current lines in the same frame F2
    // shows it.
    if (eng::Text* o = text.get()) o->text = OverlayText() + "\n\n" + PhaseText(world().phases());
    if (eng::Text* r = routeLabel.get()) r->text = route;
    // Last, because the panel is measured from the text just written and follows an F2 press made
    // in this frame.
    FitBacking();
}

void DebugInfo::FitBacking() {
    eng::Image* b = backing.get();
    if (!b) return;
    const eng::Text* o = text.get();
    const bool shown = o && o->enabled();
    b->SetEnabled(shown);
    if (!shown) return;
    // The text's own box, widened by a margin on every side: the panel's top left corner stays where
    // it stands in the layout and its size follows the lines (a longer language, more phases).
    constexpr float kMargin = 8;
    eng::RectTransform* box = b->GetComponent<eng::RectTransform>();
    const eng::RectTransform* lines = o->GetComponent<eng::RectTransform>();
    if (!box || !lines) return;
    // The panel follows the lines but never outgrows the text's own box. In a box 400 wide, lines
    // wanting 300 give a panel of 316, and lines wanting 500 give 416.
    const float width = std::min(o->preferredWidth(), lines->rect().width);
    const float height = std::min(o->preferredHeight(), lines->rect().height);
    box->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Horizontal, width + 2 * kMargin);
    box->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Vertical, height + 2 * kMargin);
}

void DebugInfo::LateUpdate() {
    // The same true km/h the speedometer shows.
    if (Trolleybus* t = Followed()) speed = t->trollSpeedometer.speed;
}

}  // namespace game
