#pragma once
// What dresses the main menu: the background slideshow (`MenuFonImages`), the changelog shown once
// per text with the countdown to the next update (`Changelog`), the build label
// (`MenuGameVersion`), the notice for machines the game will not run well on
// (`UncompatibleDeviceInformer`), link buttons (`OpenLink`), the slowly turning sky
// (`RotateSkybox`) and the queue that shows the windows a start opens one after the other
// (`WindowQueue`).
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"
#include "engine/scene/reflect.h"

namespace eng {
class Image;
class Material;
class RectTransform;
class ScrollRect;
class Slider;
class Text;
}  // namespace eng

namespace game {

class MenuFonImages : public eng::Component {
public:
    std::vector<eng::Ref<eng::Image>> images;  // taken from the children when it starts
    eng::Ref<eng::SceneObject> perehod;        // the transition overlay ("In" / "Out")
    eng::Ref<eng::Slider> speed;               // seconds between pictures
    eng::Ref<eng::Text> speedLabel;
    int currentFon = -1;

    void Start() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("perehod", perehod);
        v("speed", speed);
        v("speedLabel", speedLabel);
    }

private:
    eng::Task Transitions();
    void SetOverlay(bool in, bool out);
};

class Changelog : public eng::Component {
public:
    eng::Ref<eng::Text> text;
    eng::Ref<eng::RectTransform> contentRect;
    eng::Ref<eng::ScrollRect> scrollRect;
    std::string changelog;
    eng::Ref<eng::Slider> countdownSlider;  // optional
    eng::Ref<eng::Text> daysText;           // optional

    static constexpr std::string_view kReadKey = "ChangelogReaded";

    // The text shown: the player's language's ("списокизменений" of the table), else `changelog`.
    // The mark stays the one of `changelog`, the version's own text, so a new version's window shows
    // once whatever the language.
    std::string ShownText() const;
    static constexpr int kHalfYearDays = 183;

    // The marker stored for a text: a hash, so that a new text of the same length is shown too.
    static std::int32_t TextMark(std::string_view text);
    // The countdown at `now` (local time): the days left, rounded up, to the next 15 April or 15
    // October, the slider's share and the words for it.
    struct Countdown {
        int days = 0;
        float share = 0;
        std::string words;
    };
    static Countdown CountdownAt(std::time_t now);
    // Tests set the clock the window reads; unset: now.
    static std::optional<std::time_t> clockForTests;

    void Awake() override;
    void OnEnable() override;
    // The text's lines are known for sure only once the interface is laid out with its fonts (the
    // window opens before): its box follows them.
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("text", text);
        v("contentRect", contentRect);
        v("scrollRect", scrollRect);
        v("changelog", changelog);
        v("countdownSlider", countdownSlider);
        v("daysText", daysText);
    }

private:
    void FitContent();
    float fittedHeight_ = -1;  // the text's height the content box was last fitted to
};

class MenuGameVersion : public eng::Component {
public:
    enum class Type { Alpha = 0, Beta = 1, Release = 2 };
    Type type = Type::Alpha;
    std::string _type;  // the suffix shown
    eng::Ref<eng::Text> text;

    static std::string Label(Type type, std::string_view version);
    void Start() override;

    template <class V>
    void Reflect(V& v) {
        v("buildType", type);  // "type" names the component in scene files
    }
};

class UncompatibleDeviceInformer : public eng::Component {
public:
    eng::Ref<eng::SceneObject> informWindow;

    static constexpr int kMinTextureSize = 4096;
    // Whether the graphics the game runs on meet its needs (OpenGL 3.3 and pictures of 4096 pixels).
    static bool DeviceFits(std::string_view glVersion, int maxTextureSize);
    void Start() override;

    template <class V>
    void Reflect(V& v) {
        v("informWindow", informWindow);
    }
};

class OpenLink : public eng::Component {
public:
    // Only web addresses (http and https) go to the browser; anything else is refused and logged.
    static bool IsWebAddress(std::string_view url);
    void OpenURL(const std::string& url);

    template <class V>
    void Reflect(V&) {}
};

class RotateSkybox : public eng::Component {
public:
    float rotationSpeed = 1;  // degrees per second
    std::shared_ptr<eng::Material> skyboxMaterial;

    void Start() override;
    void FixedUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("rotationSpeed", rotationSpeed);
    }
};

// The windows a start may open at once (the changelog, the device notice) each want the player's
// attention: shown together one hid the other, and a screen opened from the menu showed under them.
// The queue shows one at a time, in the order of `windows`; closing the shown one (it hides itself)
// shows the next that asked to be shown. A window asks by becoming active, whenever that happens.
// While a screen of the menu is open (settings, statistics, ...) the shown window steps aside and
// comes back when the screen closes.
class WindowQueue : public eng::Component {
public:
    std::vector<eng::Ref<eng::SceneObject>> windows;

    void Update() override;
    // The window whose turn it is (hidden while a screen is open), or none.
    eng::SceneObject* current() const { return current_.get(); }
    // How many wait behind it.
    size_t waiting() const { return waiting_.size(); }

    template <class V>
    void Reflect(V& v) {
        v("windows", windows);
    }

private:
    bool Waits(const eng::SceneObject* w) const;
    eng::Ref<eng::SceneObject> current_;
    bool aside_ = false;  // `current_` hidden for a screen, not closed
    std::vector<eng::Ref<eng::SceneObject>> waiting_;
};

void RegisterMenuExtras();

}  // namespace game

namespace eng {
template <>
struct EnumNames<game::MenuGameVersion::Type> {
    static constexpr const char* names[] = {"Alpha", "Beta", "Release"};
};
}  // namespace eng
