/*
 * Measures how far a hand-driven trolleybus travels and moves the total into the statistics store.
 * Init starts Sampler, which adds to totalDistance about once a second. UpdateStatistic and the
 * keeper's OnDisable both empty it through Commit, so the metres wait in memory between flushes.
 */
#include "game/stops/TrollStatistic.h"

#include "engine/input/input.h"
#include "engine/input/key_bindings.h"
#include "engine/physics/rigidbody.h"
#include "game/persistence/StatisticSystem.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
constexpr float kMinFlushMetres = 9.0f;
constexpr float kMinMovingSpeed = 0.2f;  // m/s at the end of a sampled second
}  // namespace

void TrollStatistic::Init(Trolleybus* trolleybus) {
    main = trolleybus;
    eng::SceneObject& obj = main->gameObject();
    // The check keeps a repeated Init from adding a second keeper to the object.
    if (!obj.GetComponent<TrollStatisticKeeper>()) obj.AddComponent<TrollStatisticKeeper>();
    // main must be set by now: Sampler's wait condition dereferences it without a null test.
    main->StartTask(Sampler());
}

std::string TrollStatistic::MileageKey() const {
    return "Probeg_" + (main ? main->gameObject().name() : std::string());
}

eng::Task TrollStatistic::Sampler() {
    for (;;) {
        co_await eng::WaitUntil{[this] { return main->activeControl && !main->AI; }};
        // Taken afresh each round, so ground covered while the AI drove or control was off is not
        // counted.
        lastPosition = main->transform().position();
        co_await eng::WaitSeconds{1.0f};
        const eng::Rigidbody* rb = main->carRigidbody;
        // Speed is tested only at the end of the second: a vehicle that has just stopped loses
        // that second's metres, while one at a steady 10 m/s in a straight line adds about 10.
        if (rb && rb->velocity().magnitude() >= kMinMovingSpeed) {
            const eng::Vector3 now = main->transform().position();
            totalDistance += eng::Vector3::Distance(now, lastPosition);
            lastPosition = now;
        }
    }
}

void TrollStatistic::UpdateStatistic() {
    const bool flushKey = eng::Input::GetKeyDown(eng::Key::Tab) ||
                          eng::Input::GetKeyDown(eng::KeyBindings::Get("Pause")) ||
                          eng::Input::GetButtonDown("Pause");
    if (flushKey && totalDistance >= kMinFlushMetres) Commit();
}

void TrollStatistic::Commit() {
    // Written as a negation so that a NaN distance is refused too.
    if (!main || !(totalDistance > 0)) return;
    const std::string key = MileageKey();
    StatisticSystem::SetFloat(key, StatisticSystem::GetFloat(key, 0.0f) + totalDistance / 1000.0f);
    // Zeroed after storing, so a later key press or OnDisable cannot add the same metres twice.
    totalDistance = 0;
}

void TrollStatistic::UpdatePassengers() {
    // Counted before the filter below, so boardings under the AI show up here but not in the
    // store.
    ++passengersBoarded;
    if (!main || main->AI || !main->activeControl) return;
    StatisticSystem::SetInt("Passengers", StatisticSystem::GetInt("Passengers", 0) + 1);
}

void TrollStatisticKeeper::OnDisable() {
    if (Trolleybus* t = GetComponent<Trolleybus>()) t->trollStatistic.Commit();
}

}  // namespace game
