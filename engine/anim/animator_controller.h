#pragma once
// Animation controllers as data: small state machines whose states move a few properties from one
// value to another, and whose transitions follow parameters set by the game.
//
// A door leaf, for example (scene file form):
//   "controller": {
//     "name": "DoorLeaf",
//     "states": [
//       {"name": "Close", "tracks": [{"target": "Leaf", "property": "localRotation",
//                                      "from": [0, 0, 0], "to": [0, 0, 0]}]},
//       {"name": "Open",  "tracks": [{"target": "Leaf", "property": "localRotation",
//                                      "from": [0, 0, 0], "to": [0, 90, 0]}]}],
//     "transitions": [
//       {"from": "Close", "to": "Open",  "duration": 1, "conditions": [{"parameter": "Open"}]},
//       {"from": "Open",  "to": "Close", "duration": 1, "conditions": [{"parameter": "Close"}]}]
//   }
// Parameters named by conditions need no declaration (their type follows from the condition).
#include <string>
#include <vector>

#include "engine/math/math.h"

namespace eng {

// One property moved by a state, from `from` at the state's start to `to` at the end of its duration.
struct AnimTrack {
    // Object path below the animator's object ("Leaf", "Frame/Leaf"); empty: the animator's own.
    std::string target;
    // "localPosition", "localRotation" (Euler degrees), "localScale" or "float" (a named value that
    // game or interface code binds, such as a fade's "alpha"; only from.x and to.x are used).
    std::string property = "localRotation";
    std::string name;  // the float's name
    Vector3 from;
    Vector3 to;
    std::string curve = "linear";  // "linear" or "smooth" (eases in and out)

    template <class V>
    void Reflect(V& v) {
        v("target", target);
        v("property", property);
        v("name", name);
        v("from", from);
        v("to", to);
        v("curve", curve);
    }
};

struct AnimState {
    std::string name;
    float duration = 1;  // seconds from `from` to `to` at speed 1
    bool loop = false;   // starts over at the end instead of holding `to`
    float speed = 1;
    std::vector<AnimTrack> tracks;

    template <class V>
    void Reflect(V& v) {
        v("name", name);
        v("duration", duration);
        v("loop", loop);
        v("speed", speed);
        v("tracks", tracks);
    }
};

struct AnimCondition {
    std::string parameter;
    // "if" (a bool is true, a trigger is set), "ifNot", "greater", "less", "equals", "notEqual".
    std::string mode = "if";
    float threshold = 0;

    template <class V>
    void Reflect(V& v) {
        v("parameter", parameter);
        v("mode", mode);
        v("threshold", threshold);
    }
};

struct AnimTransition {
    std::string from;  // a state's name, or "*" for any state other than `to`
    std::string to;
    std::vector<AnimCondition> conditions;  // all must hold
    float duration = 0.25f;                 // seconds of blending into `to`
    // Normalized time of `from` that must have passed first; below 0: none. A transition without
    // conditions waits for the end of its state (1).
    float exitTime = -1;

    template <class V>
    void Reflect(V& v) {
        v("from", from);
        v("to", to);
        v("conditions", conditions);
        v("duration", duration);
        v("exitTime", exitTime);
    }
};

struct AnimParameter {
    std::string name;
    std::string type = "bool";  // "bool", "trigger", "float" or "int"
    float defaultValue = 0;     // bools and triggers: non-zero is true

    template <class V>
    void Reflect(V& v) {
        v("name", name);
        v("type", type);
        v("defaultValue", defaultValue);
    }
};

struct AnimatorController {
    std::string name;
    std::vector<AnimParameter> parameters;
    std::vector<AnimState> states;
    std::string defaultState;  // empty: the first state
    std::vector<AnimTransition> transitions;

    template <class V>
    void Reflect(V& v) {
        v("name", name);
        v("parameters", parameters);
        v("states", states);
        v("defaultState", defaultState);
        v("transitions", transitions);
    }
};

}  // namespace eng
