#pragma once
// Gives a sound source the volume of one of the player's volume channels and keeps it there while
// the player moves that channel's slider, in the menu or in the pause menu.
#include <string>
#include <string_view>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/scene/reflect.h"

namespace game {

class TrollVolume : public eng::Component {
public:
    enum class Type { Engine, Doors, Horn, Interface, Switch, Compessor, DepoMusic, Environment };

    Type type = Type::Engine;

    // The settings key of a channel: "Volume_Doors" and the like; the engine channel is named after
    // the object that carries the source.
    static std::string KeyOf(Type type, std::string_view objectName);
    // The volume a channel has before the player ever set it, the one the settings menu writes
    // first: a fresh game is not silent when it starts straight in a map.
    static float DefaultVolume(Type type);

    // The key this source follows (fixed when it woke).
    const std::string& key() const { return key_; }
    eng::AudioSource* source() const { return source_.get(); }

    void Awake() override;
    void OnEnable() override;

    template <class V>
    void Reflect(V& v) {
        v("volumeType", type);  // "type" names the component itself in scene files
    }

private:
    eng::Task Watch();
    float StoredVolume() const;

    eng::Ref<eng::AudioSource> source_;
    std::string key_;
};

}  // namespace game

template <>
struct eng::EnumNames<game::TrollVolume::Type> {
    static constexpr const char* names[] = {"Engine", "Doors",     "Horn",      "Interface",
                                            "Switch", "Compessor", "DepoMusic", "Environment"};
};
