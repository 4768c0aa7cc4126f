/*
 * Works out a graphic's final colour and turns an image into one textured quad. Image::Paint cuts
 * the rectangle to its filled part, maps the corners to the screen and takes tint and fade from
 * EffectiveColor.
 */
#include "engine/ui/graphic.h"

#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace eng {

Color Graphic::EffectiveColor(float groupAlpha) const {
    Color c = color;
    Selectable* s = tintSource_.get();
    // A widget on the same object tints this graphic unless it names another one, whichever of the
    // two was added first.
    if (!s)
        if (auto* own = GetComponent<Selectable>();
            own && (!own->targetGraphic || own->targetGraphic.get() == this))
            s = own;
    // A disabled widget stops tinting, and the graphic shows its own colour.
    if (s && s->isActiveAndEnabled()) c = c * s->TintColor();
    c.a *= groupAlpha;
    return c;
}

void Graphic::Awake() {
    EnsureRectTransform(gameObject());
}

void Image::Paint(const UiDrawContext& ctx) const {
    Rect r = ctx.geometry.local;
    Rect uv{0, 0, 1, 1};
    if (type == Type::Filled) {
        float f = mathf::Clamp01(fillAmount);
        if (f <= 0) return;
        if (fillMethod == FillMethod::Horizontal) {
            float w = r.width * f;
            // Rectangle and uv are cut alike, so the picture is uncovered rather than squeezed:
            // 200 wide from x 0, a fill of 0.25 from the end draws x 150 to 200 with u 0.75 to 1.
            r = Rect{fillFromEnd ? r.xMax() - w : r.xMin(), r.y, w, r.height};
            uv = Rect{fillFromEnd ? 1 - f : 0, 0, f, 1};
        } else {
            float h = r.height * f;
            r = Rect{r.x, fillFromEnd ? r.yMax() - h : r.yMin(), r.width, h};
            uv = Rect{0, fillFromEnd ? 1 - f : 0, 1, f};
        }
    }
    UiQuad q;
    q.corners[0] = ctx.geometry.toScreen.Apply({r.xMin(), r.yMin()});
    q.corners[1] = ctx.geometry.toScreen.Apply({r.xMin(), r.yMax()});
    q.corners[2] = ctx.geometry.toScreen.Apply({r.xMax(), r.yMax()});
    q.corners[3] = ctx.geometry.toScreen.Apply({r.xMax(), r.yMin()});
    q.uv = uv;
    UiPaint p;
    p.color = EffectiveColor(ctx.alpha);
    p.texture = texture;
    if (!texture) p.texturePath = sprite;
    p.clip = ctx.clip;
    ctx.painter.DrawQuad(q, p);
}

}  // namespace eng
