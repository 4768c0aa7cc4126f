/*
 * Turns the canvas hierarchy into a flat, sorted draw list and paints it. Paint first runs the
 * layout, then BuildLayers walks each active root canvas with a LayerBuilder, which carries clip,
 * opacity and raycast blocking down the tree and records one item per active graphic. The layers
 * are sorted by sorting order and handed to the painter bottom first. The list is rebuilt on each
 * call, so nothing in it is cached between frames.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

namespace eng {
namespace {

// Passed by value down the walk, so what one object adds reaches its own subtree but not its
// siblings.
struct WalkState {
    UiClip clip;
    float alpha = 1;
    bool blocksRaycasts = true;
};

class LayerBuilder {
public:
    explicit LayerBuilder(std::vector<UiLayer>& out) : out_(out) {}

    void Root(Canvas& c) {
        size_t layer = NewLayer(c.sortingOrder);
        Visit(c.gameObject(), c.rootGeometry(), WalkState{}, layer);
    }

private:
    size_t NewLayer(int order) {
        // Layers are made in enabling order of the outermost canvases, then hierarchy order.
        out_.push_back({order, static_cast<int>(out_.size()), {}});
        // An index rather than a reference, because a nested canvas may add a layer during the
        // walk and make the vector move its elements.
        return out_.size() - 1;
    }

    void Visit(SceneObject& o, const UiGeometry& geo, WalkState st, size_t layer) {
        // Groups and masks are gathered before any graphic is recorded, so they affect graphics on
        // the same object whatever the component order. Alphas multiply: 0.5 inside 0.5 gives
        // 0.25.
        for (auto& comp : o.components()) {
            Component* c = comp.get();
            if (!c->isActiveAndEnabled()) continue;
            if (auto* g = dynamic_cast<CanvasGroup*>(c)) {
                st.alpha *= mathf::Clamp01(g->alpha);
                st.blocksRaycasts = st.blocksRaycasts && g->blocksRaycasts;
            } else if (dynamic_cast<RectMask*>(c)) {
                // The clip is axis-aligned, so a rotated mask clips to the box around its corners.
                st.clip = st.clip.Intersect(geo.ScreenBounds());
            }
        }
        for (auto& comp : o.components()) {
            auto* g = dynamic_cast<Graphic*>(comp.get());
            if (!g || !g->isActiveAndEnabled()) continue;
            // Recorded before the children are visited, so within a layer children draw over their
            // parent.
            out_[layer].items.push_back({Ref<Graphic>(g), geo, st.clip, st.alpha, st.blocksRaycasts});
        }
        for (Transform* ch : o.transform().children()) {
            SceneObject& child = ch->gameObject();
            if (!child.activeSelf()) continue;
            size_t childLayer = layer;
            WalkState cst = st;
            if (auto* cv = child.GetComponent<Canvas>()) {
                if (!cv->enabled()) continue;  // a disabled canvas hides its subtree
                if (cv->overrideSorting) {
                    childLayer = NewLayer(cv->sortingOrder);
                    // A canvas with its own sorting escapes the masks above it, but still inherits
                    // alpha and raycast blocking.
                    cst.clip = {};
                }
            }
            auto* rt = child.GetComponent<RectTransform>();
            // A child without a RectTransform passes its parent's geometry on unchanged.
            Visit(child, rt ? rt->ComputeGeometry(geo) : geo, cst, childLayer);
        }
    }

    std::vector<UiLayer>& out_;
};

}  // namespace

UiSystem::UiSystem(World& world) : world_(world) {
    paintedByOverlay_ = detail::ConnectUiToRenderer(*this, world);
}
UiSystem::~UiSystem() = default;

Vector2 UiSystem::screenSize() const {
    if (screenSource_) {
        Vector2 s = screenSource_();
        // A source that reports a zero or negative size is passed over for screen_, which stays
        // positive because SetScreenSize ignores such sizes.
        if (s.x > 0 && s.y > 0) return s;
    }
    return screen_;
}

void UiSystem::SetScreenSize(Vector2 pixels) {
    if (pixels.x > 0 && pixels.y > 0) screen_ = pixels;
    screenSource_ = nullptr;  // an explicit size wins from now on
}

void UiSystem::AddCanvas(Canvas* c) {
    // Adding a canvas twice keeps its first place. Removing and adding it again moves it to the
    // end, so it then draws above other root canvases of equal sorting order.
    if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}

void UiSystem::RemoveCanvas(Canvas* c) {
    std::erase(canvases_, c);
}

std::vector<UiLayer> UiSystem::BuildLayers() const {
    std::vector<UiLayer> layers;
    LayerBuilder builder(layers);
    for (Canvas* c : canvases_)
        if (c->isActiveAndEnabled() && c->isRootCanvas()) builder.Root(*c);
    std::stable_sort(layers.begin(), layers.end(), [](const UiLayer& a, const UiLayer& b) {
        return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder : a.sequence < b.sequence;
    });
    return layers;
}

void UiSystem::UpdateLayout() {
    if (layoutComponents_ <= 0) return;
    // Loops over a copy, so a canvas added or removed during a rebuild does not invalidate the
    // iteration.
    for (Canvas* c : std::vector<Canvas*>(canvases_))
        if (c->isActiveAndEnabled() && c->isRootCanvas()) RebuildLayout(c->gameObject());
}

void UiSystem::Paint(UiPainter& painter) {
    UpdateLayout();
    painter.Begin(screenSize());
    for (const UiLayer& layer : BuildLayers()) {
        for (const UiDrawItem& item : layer.items) {
            Graphic* g = item.graphic.get();
            // An earlier Paint in this loop may have destroyed the graphic, in which case its Ref
            // gives null.
            if (!g || item.clip.Empty()) continue;
            UiDrawContext ctx{painter, *metrics_, item.geometry, item.clip, item.alpha};
            world_.Guard(g, "Paint", [&] { g->Paint(ctx); });
        }
    }
    painter.End();
}

void UiSystem::Render() {
    // Skipped when the overlay pass does the painting, otherwise the interface would be drawn
    // twice.
    if (painter_ && !paintedByOverlay_) Paint(*painter_);
}

}  // namespace eng
