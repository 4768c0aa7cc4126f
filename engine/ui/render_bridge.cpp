// The UI pass on the renderer: after every camera, the renderer's overlay pass paints the canvases
// through its 2-D layer, and text is measured with the fonts it will be drawn with.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/render/font.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer2d.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_system.h"

namespace eng {
namespace {

// Where the system keeps the DejaVu family, for styles the content folder does not ship.
constexpr const char* kSystemFontDir = "/usr/share/fonts/truetype/dejavu/";

// Fonts and sprites named by widgets, each loaded once; a file that fails stays failed (logged once).
class AssetCache {
public:
    Font* FontFor(const UiFontSpec& spec) {
        if (spec.handle) return spec.handle;
        std::string key = std::string(spec.path) + "#" + std::to_string(static_cast<int>(spec.style));
        auto it = fonts_.find(key);
        if (it == fonts_.end()) it = fonts_.emplace(key, LoadFont(spec)).first;
        return it->second ? it->second.get() : Font::Default();
    }

    const Texture* TextureFor(std::string_view path) {
        if (path.empty()) return nullptr;
        auto it = textures_.find(std::string(path));
        if (it != textures_.end()) return it->second.get();
        std::shared_ptr<Texture2D> tex;
        try {
            std::string bytes = Content::ReadFile(path);
            auto decoded =
                Texture2D::FromPNG({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
            if (!decoded)
                Log::Warning("UI image \"" + std::string(path) + "\" not loaded: " + decoded.error());
            tex = std::move(decoded).value_or(nullptr);
        } catch (const std::exception& e) {
            Log::Warning(std::string("UI image not loaded: ") + e.what());
        }
        return textures_.emplace(std::string(path), std::move(tex)).first->second.get();
    }

private:
    static std::string Variant(std::string_view path, FontStyle style, const char* suffix) {
        std::string p(path);
        size_t dot = p.rfind('.');
        if (dot == std::string::npos || style == FontStyle::Normal) return p;
        return p.substr(0, dot) + suffix + p.substr(dot);
    }

    static std::shared_ptr<Font> FromFile(const std::string& relative) {
        if (relative.empty()) return nullptr;
        try {
            if (Content::Exists(relative)) {
                std::string b = Content::ReadFile(relative);
                return Font::FromBytes(std::vector<std::uint8_t>(b.begin(), b.end()), relative)
                    .value_or(nullptr);
            }
        } catch (const std::exception& e) {
            Log::Warning(std::string("UI font not read: ") + e.what());
            return nullptr;
        }
        std::string name = relative.substr(relative.rfind('/') + 1);
        std::error_code ec;
        if (std::filesystem::exists(std::string(kSystemFontDir) + name, ec))
            return Font::Load(kSystemFontDir + name).value_or(nullptr);
        return nullptr;
    }

    static std::shared_ptr<Font> LoadFont(const UiFontSpec& spec) {
        // DejaVu names its styles "-Bold", "-Oblique" and "-BoldOblique"; others use "-Italic".
        std::vector<const char*> suffixes;
        switch (spec.style) {
            case FontStyle::Bold:
                suffixes = {"-Bold"};
                break;
            case FontStyle::Italic:
                suffixes = {"-Oblique", "-Italic"};
                break;
            case FontStyle::BoldAndItalic:
                suffixes = {"-BoldOblique", "-BoldItalic", "-Bold"};
                break;
            case FontStyle::Normal:
                break;
        }
        for (const char* s : suffixes)
            if (auto f = FromFile(Variant(spec.path, spec.style, s))) return f;
        if (auto f = FromFile(std::string(spec.path))) return f;
        if (!spec.path.empty())
            Log::Warning("UI font \"" + std::string(spec.path) + "\" not found; the default font is used");
        return nullptr;
    }

    std::map<std::string, std::shared_ptr<Font>> fonts_;
    std::map<std::string, std::shared_ptr<Texture2D>> textures_;
};

class FontMetrics : public UiTextMetrics {
public:
    explicit FontMetrics(AssetCache& cache) : cache_(cache) {}
    float LineWidth(std::string_view utf8, const UiFontSpec& font, float size) const override {
        Font* f = cache_.FontFor(font);
        return f ? f->Measure(utf8, size).x : fallback_.LineWidth(utf8, font, size);
    }
    float LineHeight(const UiFontSpec& font, float size) const override {
        Font* f = cache_.FontFor(font);
        return f ? f->lineHeight(size) : fallback_.LineHeight(font, size);
    }

private:
    AssetCache& cache_;
    FixedTextMetrics fallback_;
};

class Renderer2DPainter : public UiPainter {
public:
    explicit Renderer2DPainter(AssetCache& cache) : cache_(cache) {}
    void DrawQuad(const UiQuad& q, const UiPaint& p) override {
        const Texture* tex = p.texture ? p.texture : cache_.TextureFor(p.texturePath);
        Clip(p.clip, [&] { Renderer2D::DrawQuad(q.corners, tex, p.color, q.uv); });
    }
    void DrawText(const UiTextRun& r) override {
        Font* f = cache_.FontFor(r.font);
        if (!f) return;
        // The layout gives the top of the line box; the 2-D layer wants the baseline.
        Vector2 baseline{r.topLeft.x, r.topLeft.y - f->ascent(r.size)};
        Clip(r.clip, [&] { Renderer2D::DrawText(r.utf8, baseline, r.size, r.color, f); });
    }

private:
    template <class F>
    static void Clip(const UiClip& clip, F&& draw) {
        if (!clip.active) return draw();
        Renderer2D::PushClipRect(clip.rect);
        draw();
        Renderer2D::PopClipRect();
    }
    AssetCache& cache_;
};

// What a UiSystem keeps while it is hooked to the renderer.
struct RendererLink {
    AssetCache cache;
    FontMetrics metrics{cache};
    Renderer2DPainter painter{cache};
    World* world = nullptr;
    int overlay = 0;
    ~RendererLink() {
        if (auto* r = world ? world->FindSubsystem<Renderer>() : nullptr) r->RemoveOverlayPass(overlay);
    }
};

// Over the 3-D views and the other overlays.
constexpr int kUiOverlayOrder = 100;

}  // namespace

namespace detail {

bool ConnectUiToRenderer(UiSystem& ui, World& world) {
    auto link = std::make_shared<RendererLink>();
    link->world = &world;
    ui.SetTextMetrics(&link->metrics);
    ui.SetScreenSizeSource([] {
        return Vector2{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    });
    RendererLink* raw = link.get();
    UiSystem* uip = &ui;
    Renderer* renderer = &world.GetSubsystem<Renderer>();
    link->overlay = renderer->AddOverlayPass(
        [uip, raw, renderer] {
            // A painter installed by hand is always served; the 2-D layer only when it shows or counts.
            if (!uip->painter() && !renderer->hasGpu() && !renderer->overlaysWithoutScreen()) {
                uip->UpdateLayout();  // touches still hit what the layout puts under them
                return;
            }
            uip->Paint(uip->painter() ? *uip->painter() : static_cast<UiPainter&>(raw->painter));
        },
        kUiOverlayOrder);
    ui.KeepAlive(std::move(link));
    return true;
}

}  // namespace detail
}  // namespace eng
