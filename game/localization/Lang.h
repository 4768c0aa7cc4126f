#pragma once
// Loads the stored language's table when its scene wakes, and switches language: store the choice,
// fade out, drop the loaded table, and reload the running scene so that every widget fills anew.
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/task.h"

namespace game {

class Lang : public eng::Component {
public:
    // Game time between the fade starting and the old table going, and again until the reload.
    static constexpr float kSwitchStepSeconds = 0.6f;

    // Bound to the language buttons, which pass a language name ("German").
    void SetLanguage(const std::string& language);
    // Asks the table manager for the stored language's table ("Russian.xml" when none is stored).
    void LoadLang();

    void Awake() override { LoadLang(); }

    template <class V>
    void Reflect(V&) {}  // nothing set from scene files

private:
    eng::Task SwitchLanguage(std::string language);
};

}  // namespace game
