#pragma once
// The font and style that suit the player's language, from rows set on the first scene's
// LocalizedFont object. One instance per process, surviving scene loads, like the table manager.
#include <set>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/painter.h"

namespace eng {
class Text;
}

namespace game {

struct LanguageFont {
    std::string languageName;  // as stored under "language"
    std::string font;          // font file under content/ (the text widgets' convention)
    eng::FontStyle style = eng::FontStyle::Normal;

    template <class V>
    void Reflect(V& v) {
        v("languageName", languageName);
        v("font", font);
        v("style", style);
    }
};

class LocalizedFont : public eng::Component {
public:
    // The pair a widget applies. An empty font means none is known: keep the widget's own.
    struct Choice {
        std::string font;
        eng::FontStyle style = eng::FontStyle::Normal;
    };

    std::vector<LanguageFont> languageFonts;

    // The live instance, else one found in the loaded scenes, else a new one (object "LocalizedFont").
    static LocalizedFont& Instance();
    static LocalizedFont* InstanceOrNull() { return instance_.get(); }

    // The first row for the stored language ("Russian" when none is stored); without one, the first
    // row's font in normal style. A language without a row is reported once per instance.
    Choice GetLocalizedFont();
    // Applies the stored language's font and style to a text widget.
    static void ApplyTo(eng::Text& text);
    static void Apply(const Choice& choice, eng::Text& text);

    void Awake() override;

    template <class V>
    void Reflect(V& v) {
        v("languageFonts", languageFonts);
    }

private:
    std::set<std::string> reportedMissing_;
    static eng::Ref<LocalizedFont> instance_;
};

}  // namespace game
