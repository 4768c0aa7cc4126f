#pragma once
// The mirror overlay of the driving screen: the two mirror pictures at the top corners while the
// player drives from the cab (the vehicle's second view), hidden in every other view and whenever
// mirrors are off.
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/graphic.h"

namespace game {

class Switcher;

class MirrorsUI : public eng::Component {
public:
    eng::Ref<Switcher> switcher;
    eng::Ref<eng::SceneObject> mirrors;  // the overlay
    eng::Ref<eng::Image> leftImage, rightImage;
    std::string mirrorLeft = "MirrorLeft", mirrorRight = "MirrorRight";  // the pictures they show

    template <class V>
    void Reflect(V& v) {
        v("mirrors", mirrors);
        v("leftImage", leftImage);
        v("rightImage", rightImage);
        v("mirrorLeft", mirrorLeft);
        v("mirrorRight", mirrorRight);
    }

    void Start() override;
    void FixedUpdate() override;
};

}  // namespace game
