#pragma once
// Runs an AnimatorController on a scene object: parameters in, properties of the object and its
// children out.
//
// Each frame (Update, game time unless unscaledTime) the animator takes the first transition of the
// current state whose conditions hold, blends from the properties' values at that moment to the
// new state over the transition's duration, and then plays the new state. While a transition runs
// no other one starts. A parameter the controller does not know is ignored with one warning.
// Disabling the animator puts it back to the default state with default parameters, unless
// keepStateOnDisable is set.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator_controller.h"
#include "engine/core/object.h"

namespace eng {

class Animator : public Component {
public:
    // ---- controller ----
    const AnimatorController& controller() const { return controller_; }
    // Replaces the controller; the machine starts again in its default state.
    void SetController(AnimatorController c);

    // ---- parameters ----
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    // A trigger stays set until a transition uses it.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool HasParameter(std::string_view name) const;

    // ---- state ----
    // Empty while the controller has no states.
    const std::string& GetCurrentStateName() const;
    bool IsInState(std::string_view name) const { return GetCurrentStateName() == name; }
    bool IsInTransition() const { return next_ >= 0; }
    // The state being blended into (empty outside transitions).
    const std::string& GetNextStateName() const;
    // Time in the current state over its duration: 1 at its end; loops count on (2.5 = halfway
    // through the third round).
    float GetCurrentStateNormalizedTime() const;
    // 0..1 through the running transition (0 outside one).
    float transitionProgress() const;
    // Jumps to a state now, without a transition. Unknown names are ignored with a warning.
    void Play(std::string_view stateName, float normalizedTime = 0);

    // ---- float properties ----
    // Calls `setter` with every new value of the named float (a fade's "alpha"); the last value is
    // passed at once when there is one.
    void BindFloat(const std::string& name, std::function<void(float)> setter);
    // The last value given to a named float, or `fallback` before the first.
    float GetAnimatedFloat(std::string_view name, float fallback = 0) const;

    // Advances the machine by dt seconds (Update does this each frame).
    void Step(float dt);

    float speed = 1;
    bool unscaledTime = false;  // runs while the game is paused (time scale 0)
    bool keepStateOnDisable = false;

    template <class V>
    void Reflect(V& v) {
        v("controller", controller_);
        v("speed", speed);
        v("unscaledTime", unscaledTime);
        v("keepStateOnDisable", keepStateOnDisable);
    }

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    // Grows whenever the parameters go back to their defaults (a restart, a new controller): what a
    // caller set before no longer holds, so one that skips setting an unchanged value asks this.
    std::uint64_t parameterResets() const { return parameterResets_; }

private:
    enum class Prop { LocalPosition, LocalRotation, LocalScale, Float };
    enum class ParamType { Bool, Trigger, Float, Int };
    enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual };
    struct Param {
        ParamType type;
        float value;
        float defaultValue;
    };
    // A property some state moves; the blend source is captured into `snapshot`.
    struct Channel {
        std::string target;
        Prop prop;
        std::string name;
        Ref<SceneObject> object;  // resolved target (none for floats)
        bool resolved = false;
        bool missing = false;
        Vector3 snapshotV;
        Quaternion snapshotQ;
        bool hasSnapshot = false;
    };
    struct Track {
        int channel;
        Vector3 from, to;
        bool smooth;
    };
    struct State {
        std::string name;
        float duration, speed;
        bool loop;
        std::vector<Track> tracks;
    };
    struct Condition {
        Param* param;  // in params_, whose entries stay put until the next Compile
        Mode mode;
        float threshold;
    };
    struct Transition {
        int from;  // -1: any state
        int to;
        std::vector<Condition> conditions;
        float duration;
        float exitTime;
    };

    void Compile();
    void Restart();
    Param* FindParam(std::string_view name, bool warn);
    const Param* FindParam(std::string_view name) const;
    bool Holds(const Condition& c) const;
    void TryTransitions();
    void BeginTransition(const Transition& t);
    void Apply();
    SceneObject* Target(Channel& ch);
    void Capture(Channel& ch);
    void Write(Channel& ch, Vector3 v, Quaternion q, float f);
    void WarnOnce(const std::string& key, const std::string& message) const;

    AnimatorController controller_;
    bool compiled_ = false;
    std::vector<State> states_;
    std::vector<Transition> transitions_;
    std::vector<Channel> channels_;
    std::map<std::string, Param, std::less<>> params_;
    int defaultState_ = 0;

    int current_ = -1;
    float currentTime_ = 0;
    int next_ = -1;
    float nextTime_ = 0;
    float transitionTime_ = 0;
    float transitionDuration_ = 0;
    bool entered_ = false;  // the current state's pose has been applied since the restart
    std::uint64_t parameterResets_ = 0;

    std::map<std::string, std::function<void(float)>, std::less<>> floatSetters_;
    std::map<std::string, float, std::less<>> floatValues_;
    mutable std::set<std::string, std::less<>> warned_;
};

}  // namespace eng
