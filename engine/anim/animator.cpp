/*
 * Plays keyframe-like states on the objects below a component and moves between them when
 * conditions on named parameters hold. The controller's text description is first compiled into
 * index-linked states, transitions and channels; calls that need the result compile it on demand.
 * Update feeds frame time to Step, which looks for a transition, advances the clocks and has Apply
 * write the pose through the channels. Channels are shared between states, so a blend can start
 * from whatever value an object has at that moment. Callers steer it through parameters, or jump
 * straight to a state with Play.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace eng {
namespace {

// The state name getters return references, so "no state" needs a string that outlives the call.
const std::string kNoName;

}  // namespace

// The key decides what counts as the same warning, and its prefix keeps kinds apart: a missing
// parameter and a missing state with the same name each get their own message. Without it a bad
// name used every frame would flood the log.
void Animator::WarnOnce(const std::string& key, const std::string& message) const {
    if (!warned_.insert(key).second) return;
    Log::Warning("Animator on '" + gameObject().name() + "': " + message);
}

// Compiling ends in Restart, so a new controller starts in its default state with default
// parameter values; values set earlier are lost. Bound float setters and the last animated floats
// stay.
void Animator::SetController(AnimatorController c) {
    controller_ = std::move(c);
    Compile();
}

// Turns names into indices and pointers once, so that stepping compares no strings. The order
// matters: parameters and states must exist before the transitions that refer to them. Bad input
// costs a warning and the smallest part that can be dropped, not the whole controller.
void Animator::Compile() {
    compiled_ = true;
    states_.clear();
    transitions_.clear();
    channels_.clear();
    params_.clear();
    const std::string& ctl = controller_.name;

    for (const AnimParameter& p : controller_.parameters) {
        ParamType type = ParamType::Bool;
        if (p.type == "trigger")
            type = ParamType::Trigger;
        else if (p.type == "float")
            type = ParamType::Float;
        else if (p.type == "int")
            type = ParamType::Int;
        else if (p.type != "bool")
            WarnOnce("ptype:" + p.name, "parameter '" + p.name + "' of controller '" + ctl +
                                            "' has unknown type '" + p.type + "'; taken as bool");
        // Every type is stored as a float. Bools and triggers are reduced to 0 or 1, so a default
        // of 5 becomes 1 and compares equal to what SetBool(true) writes.
        float d = std::isfinite(p.defaultValue) ? p.defaultValue : 0.0f;
        if (type == ParamType::Bool || type == ParamType::Trigger) d = d != 0.0f ? 1.0f : 0.0f;
        // emplace keeps an existing entry, so of two parameters with the same name the first
        // counts, as with states.
        params_.emplace(p.name, Param{type, d, d});
    }

    // Returns -1 for an unknown name; the transitions below use the same number for "from any
    // state", so they must tell the two apart by the text "*".
    auto stateIndex = [&](const std::string& name) {
        for (size_t i = 0; i < states_.size(); ++i)
            if (states_[i].name == name) return static_cast<int>(i);
        return -1;
    };
    // Finds or adds the channel for one animated property. Tracks of different states that drive
    // the same property get the same channel. A float is identified by its name alone, its target
    // being ignored; the others by target and property.
    auto channelIndex = [&](const std::string& target, Prop prop, const std::string& name) {
        for (size_t i = 0; i < channels_.size(); ++i) {
            const Channel& c = channels_[i];
            if (c.prop == prop && (prop == Prop::Float ? c.name == name : c.target == target))
                return static_cast<int>(i);
        }
        Channel c;
        c.target = prop == Prop::Float ? std::string() : target;
        c.prop = prop;
        c.name = prop == Prop::Float ? name : std::string();
        channels_.push_back(std::move(c));
        return static_cast<int>(channels_.size() - 1);
    };

    for (const AnimState& s : controller_.states) {
        if (stateIndex(s.name) >= 0) {
            WarnOnce("dup:" + s.name,
                     "controller '" + ctl + "' has two states named '" + s.name + "'; the first counts");
            continue;
        }
        // Negative durations and speeds become 0, so state time never runs backwards. A speed that
        // is not finite falls back to 1, a duration to 0.
        State st{s.name,
                 std::isfinite(s.duration) ? std::max(0.0f, s.duration) : 0.0f,
                 std::isfinite(s.speed) ? std::max(0.0f, s.speed) : 1.0f,
                 s.loop,
                 {}};
        for (const AnimTrack& t : s.tracks) {
            Prop prop;
            if (t.property == "localPosition")
                prop = Prop::LocalPosition;
            else if (t.property == "localRotation")
                prop = Prop::LocalRotation;
            else if (t.property == "localScale")
                prop = Prop::LocalScale;
            else if (t.property == "float")
                prop = Prop::Float;
            else {
                WarnOnce("prop:" + t.property, "state '" + s.name + "' animates unknown property '" +
                                                   t.property + "'; track ignored");
                continue;
            }
            if (prop == Prop::Float && t.name.empty()) {
                WarnOnce("fname:" + s.name,
                         "state '" + s.name + "' has a float track without a name; ignored");
                continue;
            }
            if (t.curve != "linear" && t.curve != "smooth")
                WarnOnce("curve:" + t.curve, "unknown curve '" + t.curve + "'; linear used");
            st.tracks.push_back(
                Track{channelIndex(t.target, prop, t.name), t.from, t.to, t.curve == "smooth"});
        }
        states_.push_back(std::move(st));
    }

    defaultState_ = 0;
    if (!controller_.defaultState.empty()) {
        int d = stateIndex(controller_.defaultState);
        if (d < 0)
            WarnOnce("default", "default state '" + controller_.defaultState + "' of controller '" + ctl +
                                    "' does not exist; the first state is used");
        else
            defaultState_ = d;
    }

    // The controller's order is kept, because TryTransitions takes the first one that fits.
    for (const AnimTransition& t : controller_.transitions) {
        const std::string label = "transition '" + t.from + "' -> '" + t.to + "'";
        int from = t.from == "*" ? -1 : stateIndex(t.from);
        int to = stateIndex(t.to);
        if ((from < 0 && t.from != "*") || to < 0) {
            WarnOnce("tr:" + t.from + ">" + t.to, label + " names a state that does not exist; ignored");
            continue;
        }
        // An exit time below 0 means there is none, and one that is not finite is read that way.
        Transition tr{from,
                      to,
                      {},
                      std::isfinite(t.duration) ? std::max(0.0f, t.duration) : 0.0f,
                      std::isfinite(t.exitTime) ? t.exitTime : -1.0f};
        // One unreadable condition drops the whole transition: leaving out just the condition
        // would let it fire more easily than written.
        bool ok = true;
        for (const AnimCondition& c : t.conditions) {
            Mode mode;
            if (c.mode == "if")
                mode = Mode::If;
            else if (c.mode == "ifNot")
                mode = Mode::IfNot;
            else if (c.mode == "greater")
                mode = Mode::Greater;
            else if (c.mode == "less")
                mode = Mode::Less;
            else if (c.mode == "equals")
                mode = Mode::Equals;
            else if (c.mode == "notEqual")
                mode = Mode::NotEqual;
            else {
                WarnOnce("mode:" + c.mode, label + " has unknown condition '" + c.mode + "'; ignored");
                ok = false;
                break;
            }
            // Parameters used but not declared get the type their condition implies.
            auto param = params_.find(c.parameter);
            if (param == params_.end()) {
                ParamType type =
                    (mode == Mode::If || mode == Mode::IfNot) ? ParamType::Bool : ParamType::Float;
                param = params_.emplace(c.parameter, Param{type, 0.0f, 0.0f}).first;
            }
            // The condition points into params_, so the map must keep its entries in place as
            // later ones are added, and clearing it means rebuilding the transitions as well.
            tr.conditions.push_back(Condition{&param->second, mode, c.threshold});
        }
        if (!ok) continue;
        // With neither a condition nor an exit time the transition would fire on the first step;
        // it waits for the state to play through once instead.
        if (tr.conditions.empty() && tr.exitTime < 0) tr.exitTime = 1.0f;
        transitions_.push_back(std::move(tr));
    }
    Restart();
}

// Resets state, clocks and parameters but writes nothing to the objects. They keep their last pose
// until the next Step, which must write because entered_ is false. With no states current_ is -1,
// and Step does nothing.
void Animator::Restart() {
    current_ = states_.empty() ? -1 : defaultState_;
    currentTime_ = 0;
    next_ = -1;
    nextTime_ = transitionTime_ = transitionDuration_ = 0;
    entered_ = false;
    for (auto& [name, p] : params_) p.value = p.defaultValue;
    ++parameterResets_;
}

// ---- parameters ----

Animator::Param* Animator::FindParam(std::string_view name, bool warn) {
    if (!compiled_) Compile();
    auto it = params_.find(name);
    if (it != params_.end()) return &it->second;
    if (warn)
        WarnOnce("param:" + std::string(name), "parameter '" + std::string(name) +
                                                   "' does not exist in controller '" + controller_.name +
                                                   "'; ignored");
    return nullptr;
}

const Animator::Param* Animator::FindParam(std::string_view name) const {
    // Reading a parameter before the first frame compiles the controller as writing would.
    return const_cast<Animator*>(this)->FindParam(name, true);
}

void Animator::SetBool(std::string_view name, bool value) {
    if (Param* p = FindParam(name, true)) p->value = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(std::string_view name) const {
    const Param* p = FindParam(name);
    return p && p->value != 0.0f;
}
// A value that is not finite is stored as 0, since a NaN would make every comparison in Holds but
// NotEqual fail.
void Animator::SetFloat(std::string_view name, float value) {
    if (Param* p = FindParam(name, true)) p->value = std::isfinite(value) ? value : 0.0f;
}
float Animator::GetFloat(std::string_view name) const {
    const Param* p = FindParam(name);
    return p ? p->value : 0.0f;
}
// Kept as a float, so integers are exact up to 16777216 in size; GetInteger cuts off any fraction,
// so 2.7 reads as 2.
void Animator::SetInteger(std::string_view name, int value) {
    if (Param* p = FindParam(name, true)) p->value = static_cast<float>(value);
}
int Animator::GetInteger(std::string_view name) const {
    const Param* p = FindParam(name);
    return p ? static_cast<int>(p->value) : 0;
}
// Stays raised until a transition that tests it is taken, or until ResetTrigger or Restart; a
// trigger set in the middle of a blend therefore waits for the blend to end.
void Animator::SetTrigger(std::string_view name) {
    if (Param* p = FindParam(name, true)) p->value = 1.0f;
}
void Animator::ResetTrigger(std::string_view name) {
    if (Param* p = FindParam(name, true)) p->value = 0.0f;
}
// Asks without a warning. Parameters that are merely used in a condition count too, as Compile
// adds them.
bool Animator::HasParameter(std::string_view name) const {
    return const_cast<Animator*>(this)->FindParam(name, false) != nullptr;
}

// Equals and NotEqual compare floats exactly, which suits bools and integers better than computed
// values.
bool Animator::Holds(const Condition& c) const {
    const float v = c.param->value;
    switch (c.mode) {
        case Mode::If:
            return v != 0.0f;
        case Mode::IfNot:
            return v == 0.0f;
        case Mode::Greater:
            return v > c.threshold;
        case Mode::Less:
            return v < c.threshold;
        case Mode::Equals:
            return v == c.threshold;
        case Mode::NotEqual:
            return v != c.threshold;
    }
    return false;
}

// ---- state ----

const std::string& Animator::GetCurrentStateName() const {
    if (!compiled_) const_cast<Animator*>(this)->Compile();
    return current_ >= 0 ? states_[static_cast<size_t>(current_)].name : kNoName;
}

const std::string& Animator::GetNextStateName() const {
    return next_ >= 0 ? states_[static_cast<size_t>(next_)].name : kNoName;
}

// Not wrapped for looping states: 5 s into a 2 s loop gives 2.5, so an exit time of 2 means "after
// two rounds". A state without length counts as finished, at 1.
float Animator::GetCurrentStateNormalizedTime() const {
    if (current_ < 0) return 0.0f;
    const float d = states_[static_cast<size_t>(current_)].duration;
    return d > 0.0f ? currentTime_ / d : 1.0f;
}

float Animator::transitionProgress() const {
    if (next_ < 0) return 0.0f;
    return transitionDuration_ > 0.0f ? mathf::Clamp01(transitionTime_ / transitionDuration_) : 1.0f;
}

// Jumps without a blend, dropping any transition under way, and leaves the parameters alone. A
// normalizedTime of 0.5 in a 2 s state starts at 1 s. The pose is written at once, and entered_
// then spares a held state a second write in the next Step.
void Animator::Play(std::string_view stateName, float normalizedTime) {
    if (!compiled_) Compile();
    for (size_t i = 0; i < states_.size(); ++i) {
        if (states_[i].name != stateName) continue;
        current_ = static_cast<int>(i);
        currentTime_ =
            std::max(0.0f, std::isfinite(normalizedTime) ? normalizedTime : 0.0f) * states_[i].duration;
        next_ = -1;
        Apply();
        entered_ = true;
        return;
    }
    WarnOnce("play:" + std::string(stateName), "no state '" + std::string(stateName) + "' to play; ignored");
}

void Animator::TryTransitions() {
    // A blend is not interrupted; the next transition is looked for once it has ended.
    if (next_ >= 0) return;
    const float nt = GetCurrentStateNormalizedTime();
    for (const Transition& t : transitions_) {
        // A "*" transition into the current state is skipped, or it would start over for as long
        // as its conditions held. A transition that names the state as both its ends is allowed.
        if (t.from >= 0 ? t.from != current_ : t.to == current_) continue;
        if (t.exitTime >= 0.0f && nt < t.exitTime) continue;
        if (!std::all_of(t.conditions.begin(), t.conditions.end(),
                         [&](const Condition& c) { return Holds(c); }))
            continue;
        // Triggers are used up here, after all conditions have passed, so a transition that fails
        // on another condition leaves them raised.
        for (const Condition& c : t.conditions)
            if (c.param->type == ParamType::Trigger) c.param->value = 0.0f;
        BeginTransition(t);
        return;
    }
}

// Freezes the present values of the properties the new state animates; the blend runs from these,
// not from the old state as it plays on. Properties only the old state animates stay where they
// are.
void Animator::BeginTransition(const Transition& t) {
    next_ = t.to;
    nextTime_ = 0;
    transitionTime_ = 0;
    transitionDuration_ = t.duration;
    for (const Track& tr : states_[static_cast<size_t>(t.to)].tracks)
        Capture(channels_[static_cast<size_t>(tr.channel)]);
}

void Animator::Step(float dt) {
    if (!compiled_) Compile();
    if (current_ < 0) return;
    dt = std::isfinite(dt) ? std::max(0.0f, dt * speed) : 0.0f;

    // Comes before the clocks move, so exit times are checked against the time the last step
    // reached, and a transition that starts now already gets this step's dt.
    TryTransitions();
    const State& cur = states_[static_cast<size_t>(current_)];
    // A state that has reached its end pose and holds it needs no more writes: other code may
    // move the same objects, and every write costs the renderer and physics a pose update.
    const bool moving = !entered_ || next_ >= 0 || cur.loop || currentTime_ < cur.duration;
    currentTime_ += dt * cur.speed;
    if (next_ >= 0) {
        nextTime_ += dt * states_[static_cast<size_t>(next_)].speed;
        transitionTime_ += dt;
        // The small margin absorbs the rounding of frame times that add up to the duration.
        if (transitionTime_ >= transitionDuration_ - 1e-5f) {
            current_ = next_;
            currentTime_ = nextTime_;
            next_ = -1;
        }
    }
    // moving was worked out before the clocks advanced, so the step that reaches the end of a
    // state or blend still writes the final pose.
    if (moving) Apply();
    entered_ = true;
}

void Animator::Update() {
    // On unscaled time the animation does not follow the game's time scale.
    const TimeState& t = world().time();
    Step(unscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

void Animator::Awake() {
    if (!compiled_) Compile();
}

void Animator::OnDisable() {
    if (!keepStateOnDisable) Restart();
}

// ---- properties ----

SceneObject* Animator::Target(Channel& ch) {
    if (!ch.resolved) {
        ch.resolved = true;
        Transform* t = ch.target.empty() ? &transform() : transform().Find(ch.target);
        ch.object = t ? &t->gameObject() : nullptr;
        if (!t) {
            ch.missing = true;
            WarnOnce("target:" + ch.target,
                     "no object '" + ch.target + "' below it to animate; track ignored");
        }
    }
    return ch.object.get();
}

// A float nobody has animated yet has no value to start from, so it gets no snapshot and Apply
// writes the new state's value without blending.
void Animator::Capture(Channel& ch) {
    ch.hasSnapshot = false;
    if (ch.prop == Prop::Float) {
        auto it = floatValues_.find(ch.name);
        if (it == floatValues_.end()) return;
        ch.snapshotV.x = it->second;
        ch.hasSnapshot = true;
        return;
    }
    SceneObject* o = Target(ch);
    if (!o) return;
    const Transform& t = o->transform();
    ch.snapshotV = ch.prop == Prop::LocalPosition ? t.localPosition() : t.localScale();
    ch.snapshotQ = t.localRotation();
    ch.hasSnapshot = true;
}

void Animator::Write(Channel& ch, Vector3 v, Quaternion q, float f) {
    if (ch.prop == Prop::Float) {
        // Remembered even with no setter bound, for GetAnimatedFloat, for later snapshots and for
        // a setter bound afterwards.
        floatValues_[ch.name] = f;
        if (auto it = floatSetters_.find(ch.name); it != floatSetters_.end() && it->second) it->second(f);
        return;
    }
    SceneObject* o = Target(ch);
    if (!o) return;
    switch (ch.prop) {
        case Prop::LocalPosition:
            o->transform().SetLocalPosition(v);
            break;
        case Prop::LocalRotation:
            o->transform().SetLocalRotation(q);
            break;
        case Prop::LocalScale:
            o->transform().SetLocalScale(v);
            break;
        case Prop::Float:
            break;
    }
}

// Needs a current state; Step and Play see to that. During a blend only the next state's tracks
// are written.
void Animator::Apply() {
    const bool blending = next_ >= 0;
    const State& s = states_[static_cast<size_t>(blending ? next_ : current_)];
    const float time = blending ? nextTime_ : currentTime_;
    float u = s.duration > 0.0f ? time / s.duration : 1.0f;
    // A loop keeps the fraction, so 2.25 rounds give 0.25; other states hold their end at 1.
    // Without length, a plain state shows its "to" values and a looping one its "from" values.
    u = s.loop ? u - std::floor(u) : mathf::Clamp01(u);
    const float w = blending ? transitionProgress() : 1.0f;
    for (const Track& tr : s.tracks) {
        Channel& ch = channels_[static_cast<size_t>(tr.channel)];
        // The smooth curve starts and ends with zero slope: u = 0.25 gives 0.0625 * 2.5 = 0.156.
        const float k = tr.smooth ? u * u * (3.0f - 2.0f * u) : u;
        const Vector3 v = Vector3::LerpUnclamped(tr.from, tr.to, k);
        // Rotations go through the Euler angles as authored, so 0 -> 180 turns the way it says.
        Quaternion q = ch.prop == Prop::LocalRotation ? Quaternion::Euler(v) : Quaternion::identity();
        Vector3 out = v;
        float f = v.x;
        // The snapshot fades into the new state's moving pose. A quarter of the way through, a
        // snapshot of 10 and a track value of 20 give 12.5.
        if (blending && ch.hasSnapshot && w < 1.0f) {
            out = Vector3::Lerp(ch.snapshotV, v, w);
            q = Quaternion::Slerp(ch.snapshotQ, q, w);
            f = mathf::Lerp(ch.snapshotV.x, v.x, w);
        }
        Write(ch, out, q, f);
    }
}

// Replaces an earlier setter of that name. A value animated before the binding is passed on at
// once, because a state that holds its end pose would not write it again.
void Animator::BindFloat(const std::string& name, std::function<void(float)> setter) {
    floatSetters_[name] = std::move(setter);
    if (auto it = floatValues_.find(name); it != floatValues_.end() && floatSetters_[name])
        floatSetters_[name](it->second);
}

float Animator::GetAnimatedFloat(std::string_view name, float fallback) const {
    auto it = floatValues_.find(name);
    return it == floatValues_.end() ? fallback : it->second;
}

}  // namespace eng
