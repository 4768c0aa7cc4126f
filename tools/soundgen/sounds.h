#pragma once
// The game's sounds, each made by one function.
#include <vector>

#include "tools/soundgen/synth.h"

namespace soundgen {

struct Sound {
    const char* file;  // under content/sounds/
    bool loop;         // made to repeat without a click
    Buffer (*make)();
    const char* what;
};

const std::vector<Sound>& AllSounds();

}  // namespace soundgen
