#pragma once
// Things the interface draws. A graphic that is a raycast target is what pointers hit.
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/painter.h"
#include "engine/ui/ui_geometry.h"

namespace eng {

class Selectable;

// Everything a graphic needs to draw itself at its place in the frame's draw list.
struct UiDrawContext {
    UiPainter& painter;
    const UiTextMetrics& metrics;
    UiGeometry geometry;
    UiClip clip;
    float alpha = 1;  // from canvas groups above
};

class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    // The colour it is drawn with: its own, tinted by the widget that uses it (a button's
    // highlight), faded by canvas groups.
    Color EffectiveColor(float groupAlpha) const;
    virtual void Paint(const UiDrawContext& ctx) const = 0;
    // Whether a point in this graphic's own space counts as a hit (inside its rectangle by default).
    virtual bool HitTest(Vector2 local, const Rect& rect) const { return rect.Contains(local); }

    void Awake() override;

private:
    friend class Selectable;
    Ref<Selectable> tintSource_;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical };

    std::string sprite;                // texture under content/, loaded by the painter
    const Texture* texture = nullptr;  // a texture made at run time (or a render texture); wins over `sprite`
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;         // 0..1 of the rectangle shown, for Filled images
    bool fillFromEnd = false;     // fill from the right (or top) instead of the left (or bottom)
    bool preserveAspect = false;  // needs the texture's size: left to the painter

    template <class V>
    void Reflect(V& v) {
        v("color", color);
        v("raycastTarget", raycastTarget);
        v("sprite", sprite);
        v("imageType", type);  // "type" names the component in scene files
        v("fillMethod", fillMethod);
        v("fillAmount", fillAmount);
        v("fillFromEnd", fillFromEnd);
        v("preserveAspect", preserveAspect);
    }

    void Paint(const UiDrawContext& ctx) const override;
};

}  // namespace eng
