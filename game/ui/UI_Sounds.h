#pragma once
// The interface's hover and click sounds, one per scene; WindowButtonsSound on a button plays them
// through it. A scene without UI_Sounds plays nothing.
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace eng {
class AudioSource;
}

namespace game {

class UI_Sounds : public eng::Component {
public:
    eng::Ref<eng::AudioSource> audioSource;
    std::string pointerEnter = "sounds/ui_hover.wav";
    std::string pointerClick = "sounds/ui_click.wav";

    template <class V>
    void Reflect(V& v) {
        v("pointerEnter", pointerEnter);
        v("pointerClick", pointerClick);
    }

    void Start() override;
    void PointerEnter();
    void PointerClick();

private:
    void Play(const std::string& clip);
};

class WindowButtonsSound : public eng::Component {
public:
    eng::Ref<UI_Sounds> sound;

    template <class V>
    void Reflect(V&) {}

    void Start() override;
};

}  // namespace game
