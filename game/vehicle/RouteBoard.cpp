/*
 * Turns the vehicle's current route into a texture for the board's mesh. Start draws once and sets
 * the lighting; after that Update polls each frame and redraws or relights only on a change.
 * Redraw replaces the picture and SetLit the shader and tint, so either can change without the
 * other.
 */
#include "game/vehicle/RouteBoard.h"

#include <vector>

#include "engine/render/font.h"
#include "engine/render/material.h"
#include "engine/render/text_image.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
// Amber on black, the look of a lamp-lit board.
constexpr eng::Color32 kBoardBack{18, 16, 12, 255};
constexpr eng::Color32 kNumberInk{255, 186, 40, 255};
constexpr eng::Color32 kTextInk{255, 214, 120, 255};
}  // namespace

std::string RouteBoard::Number() const {
    const Trolleybus* t = troll.get();
    const Path* p = t ? t->path.get() : nullptr;
    return p ? p->gameObject().name() : std::string();
}

std::string RouteBoard::Destination() const {
    // Every route of the game runs round to its start again.
    return Number().empty() ? kDepotBoard : kRingBoard;
}

void RouteBoard::Start() {
    Redraw();
    // Applied unconditionally: lit_ starts false, so with the lamps off Update would see no change
    // and never set the dark look.
    SetLit(lamps && lamps->activeInHierarchy());
}

void RouteBoard::Update() {
    const Trolleybus* t = troll.get();
    const void* route = t ? static_cast<const void*>(t->path.get()) : nullptr;
    // A null route is a valid state, so drawn_ tells it apart from a board not yet drawn.
    if (!drawn_ || route != route_) Redraw();
    const bool on = lamps && lamps->activeInHierarchy();
    if (on != lit_) SetLit(on);
}

void RouteBoard::Redraw() {
    const Trolleybus* t = troll.get();
    // Recorded before the early return below, so a board without a font or renderer does not
    // redraw every frame.
    route_ = t ? static_cast<const void*>(t->path.get()) : nullptr;
    drawn_ = true;
    std::vector<eng::TextImageLine> lines;
    const std::string number = Number();
    const float height = static_cast<float>(pixelHeight);
    // At 64 pixels high, number and destination together get 32 and 19.2; alone they get 51.2 or
    // 35.2.
    if (showNumber && !number.empty())
        lines.push_back({number, height * (showDestination ? 0.5f : 0.8f), kNumberInk});
    if (showDestination)
        lines.push_back({Destination(), height * (showNumber && !number.empty() ? 0.3f : 0.55f), kTextInk});
    shown_.clear();
    for (const auto& l : lines) shown_ += (shown_.empty() ? "" : " / ") + l.text;
    eng::Font* font = eng::Font::Default();
    auto* r = GetComponent<eng::MeshRenderer>();
    if (!font || !r) return;
    r->material()->SetMainTexture(eng::DrawTextImage(*font, pixelWidth, pixelHeight, kBoardBack, lines));
}

void RouteBoard::SetLit(bool on) {
    lit_ = on;
    auto* r = GetComponent<eng::MeshRenderer>();
    if (!r) return;
    // Lit, the board shows its own colours whatever the daylight; dark, the sun lights it.
    eng::Material* m = r->material();
    m->SetShader(eng::Shader::Find(on ? "Unlit/Texture" : "Standard"));
    m->SetColor(on ? eng::Color{1, 1, 1, 1} : eng::Color{0.8f, 0.8f, 0.8f, 1});
}

}  // namespace game
