#pragma once
// Marks a doorway's trigger volume (tagged "Door"): a passenger touching it boards `troll`.
#include "engine/core/object.h"

namespace game {

class Trolleybus;

class Door : public eng::Component {
public:
    eng::Ref<Trolleybus> troll;  // the vehicle this doorway belongs to

    template <class V>
    void Reflect(V& v) {
        v("troll", troll);
    }
};

}  // namespace game
