#pragma once
// The interface of one world: its screen size, its canvases in drawing order, the draw list that
// drawing and hit testing share, and the UI pass that paints it after the 3D cameras.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/painter.h"

namespace eng {

class Canvas;

// One graphic at its place in the frame.
struct UiDrawItem {
    Ref<Graphic> graphic;
    UiGeometry geometry;
    UiClip clip;
    float alpha = 1;
    bool blocksRaycasts = true;
};

// Everything drawn at one sorting order, bottom first.
struct UiLayer {
    int sortingOrder = 0;
    int sequence = 0;  // ties: enabling order of the outermost canvas, then hierarchy order
    std::vector<UiDrawItem> items;
};

class UiSystem : public Subsystem {
public:
    explicit UiSystem(World& world);
    ~UiSystem() override;

    // The back buffer's size in pixels: from the source when one is set (the renderer's screen),
    // else the size last set (headless runs and tests; 1280 x 720 at first).
    Vector2 screenSize() const;
    void SetScreenSize(Vector2 pixels);
    void SetScreenSizeSource(std::function<Vector2()> source) { screenSource_ = std::move(source); }

    // The painter the UI pass draws with (none: nothing is drawn). Not owned.
    void SetPainter(UiPainter* painter) { painter_ = painter; }
    UiPainter* painter() const { return painter_; }
    // Text metrics for layout (fixed metrics until the renderer installs its own). Not owned.
    void SetTextMetrics(const UiTextMetrics* metrics) { metrics_ = metrics ? metrics : &fixed_; }
    const UiTextMetrics& textMetrics() const { return *metrics_; }

    // Runs the layout components of every active canvas (nothing to do without any).
    void UpdateLayout();
    void NoteLayout(int delta) { layoutComponents_ += delta; }

    // Every active canvas's graphics, layers in drawing order.
    std::vector<UiLayer> BuildLayers() const;
    // Paints every canvas with `painter`.
    void Paint(UiPainter& painter);
    // Paints with the installed painter, unless the renderer's overlay pass does the painting
    // (then after every camera, with the installed painter or the renderer's 2-D layer).
    void Render() override;
    void SetPaintedByOverlayPass(bool on) { paintedByOverlay_ = on; }
    // Holds what the renderer hook needs for as long as this system lives.
    void KeepAlive(std::shared_ptr<void> p) { keepAlive_.push_back(std::move(p)); }

    const std::vector<Canvas*>& canvases() const { return canvases_; }

private:
    friend class Canvas;
    void AddCanvas(Canvas* c);
    void RemoveCanvas(Canvas* c);

    World& world_;
    Vector2 screen_{1280, 720};
    std::function<Vector2()> screenSource_;
    UiPainter* painter_ = nullptr;
    FixedTextMetrics fixed_;
    const UiTextMetrics* metrics_ = &fixed_;
    std::vector<Canvas*> canvases_;  // enabled canvases, in enabling order
    bool paintedByOverlay_ = false;
    int layoutComponents_ = 0;  // enabled layout groups and fitters
    std::vector<std::shared_ptr<void>> keepAlive_;
};

namespace detail {
// Hooks the UI pass into the renderer's overlay passes when the renderer is part of the build.
bool ConnectUiToRenderer(UiSystem& ui, World& world);
}  // namespace detail

}  // namespace eng
