#include "game/traffic/SignPlate.h"

#include "engine/render/font.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_image.h"

namespace game {

void SignPlate::Start() {
    auto* r = GetComponent<eng::MeshRenderer>();
    eng::Font* font = eng::Font::Default();
    if (!r || !font || lines.empty()) return;
    // The first line is the largest (the name); the others share what is left.
    std::vector<eng::TextImageLine> out;
    const float h = static_cast<float>(pixelHeight);
    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
        const float size = n == 1 ? h * 0.7f : (i == 0 ? h * 0.5f : h * 0.4f / static_cast<float>(n - 1));
        out.push_back({lines[i], size, eng::Color32::From(ink)});
    }
    eng::Material* m = r->material();
    m->SetMainTexture(
        eng::DrawTextImage(*font, pixelWidth, pixelHeight, eng::Color32::From(background), out));
    // A sign reads the same by day and by night, as a lit or reflective plate does.
    m->SetShader(eng::Shader::Find("Unlit/Texture"));
    m->SetColor({1, 1, 1, 1});
    drawn_ = true;
}

std::string SignPlate::Shown() const {
    std::string s;
    for (const std::string& l : lines) s += (s.empty() ? "" : " / ") + l;
    return s;
}

}  // namespace game
