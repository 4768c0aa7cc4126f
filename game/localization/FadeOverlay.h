#pragma once
// What a scene change needs of the scene's full-screen fade: the fade component implements this, so
// that the language switch (and any other scene change) can find it among the scene's components
// without depending on the fade's own header.
#include <string_view>

namespace game {

class FadeOverlay {
public:
    virtual ~FadeOverlay() = default;
    // Sets a boolean parameter of the overlay's animation controller ("Out" true fades to black).
    virtual void SetAnimState(std::string_view stateName, bool state) = 0;
};

}  // namespace game
