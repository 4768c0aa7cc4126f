#pragma once
// The spring base of a trolley pole: a raised pole that is not on a wire swings up towards the
// nearest contact wire in reach (or to its highest angle when there is none), until its tip touches
// the wire and the pole's own contact logic takes over.
#include "engine/core/object.h"

namespace game {

class Shtanga;

class PoleSpring : public eng::Component {
public:
    float riseSpeed = 45;      // degrees per second the spring swings the pole
    float maxElevation = 35;   // degrees above the horizontal a free pole reaches
    float reachMargin = 0.5f;  // m beyond the pole's length a wire still attracts it

    void Start() override;
    void FixedUpdate() override;

    // Whether the spring is still swinging a raised pole towards a wire it has in reach: the AI's
    // re-raise waits for it rather than lowering the pole on the way up.
    bool swinging() const { return swinging_; }

    template <class V>
    void Reflect(V& v) {
        v("riseSpeed", riseSpeed);
        v("maxElevation", maxElevation);
        v("reachMargin", reachMargin);
    }

private:
    Shtanga* pole_ = nullptr;
    bool swinging_ = false;
};

}  // namespace game
