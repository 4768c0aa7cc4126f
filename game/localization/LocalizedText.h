#pragma once
// Fills the text widget of its object with the text of a key, in the language's font, each time the
// object is enabled; until a table is loaded the widget keeps the text authored in the scene.
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/task.h"

namespace eng {
class Text;
}

namespace game {

class LocalizedText : public eng::Component {
public:
    std::string entry;         // localisation key
    bool changeFont = true;    // apply the language's font and style
    std::string before;        // put in front of the text
    std::string after;         // put after the text
    eng::Ref<eng::Text> text;  // the widget of the same object, found when enabled

    void OnEnable() override;

    template <class V>
    void Reflect(V& v) {
        v("entry", entry);
        v("changeFont", changeFont);
        v("before", before);
        v("after", after);
    }

private:
    eng::Task Fill();
};

}  // namespace game
