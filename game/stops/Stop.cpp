#include "game/stops/Stop.h"

#include <random>

#include "engine/core/log.h"
#include "game/persistence/FilePrefs.h"
#include "game/stops/Passenger.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
// Door positions of the vehicle that can still be walked to.
std::vector<eng::Transform*> UsableDoorPoses(const Trolleybus& t) {
    std::vector<eng::Transform*> out;
    for (eng::Transform* p : t.trollDoors.doorPoses)
        if (p) out.push_back(p);
    return out;
}
}  // namespace

void Stop::Start() {
    box_ = GetComponent<eng::BoxCollider>();
    red_ = eng::RenderAssets::MaterialFrom(red);
    yellow_ = eng::RenderAssets::MaterialFrom(yellow);
    green_ = eng::RenderAssets::MaterialFrom(green);
    passenger.clear();
    originalPositions.clear();
    for (Passenger* p : gameObject().GetComponentsInChildren<Passenger>()) {
        passenger.emplace_back(p);
        originalPositions.push_back(p->transform().position());
    }
    StartTask(SetMarkerColors());
    StartTask(CheckDistanceToTroll());
    StartTask(FixStop());
}

Stop::Refusal Stop::ClaimRefusal(const eng::Collider& other) const {
    if (!other.CompareTag("Trolleybus")) return Refusal::NotAVehicle;
    const BotBrake* bb = other.GetComponent<BotBrake>();
    if (!bb) return Refusal::NoBotBrake;
    if (bb->isTrailer) return Refusal::Trailer;
    if (stopOccupied) return Refusal::Occupied;
    if (stopIsReloading) return Refusal::Reloading;
    // Boarding is over but the served vehicle has not been let go yet.
    if (stopAreWorking) return Refusal::Departing;
    if (justServed_ && bb->troll.get() == justServed_.get()) return Refusal::JustServed;
    return Refusal::None;
}

const char* Stop::RefusalName(Refusal r) {
    switch (r) {
        case Refusal::None:
            return "none";
        case Refusal::NotAVehicle:
            return "not a vehicle";
        case Refusal::NoBotBrake:
            return "no BotBrake";
        case Refusal::Trailer:
            return "trailing section";
        case Refusal::Occupied:
            return "occupied";
        case Refusal::Departing:
            return "departing";
        case Refusal::Reloading:
            return "reloading";
        case Refusal::JustServed:
            return "just served";
    }
    return "?";
}

void Stop::TryClaim(eng::Collider& other) {
    if (ClaimRefusal(other) != Refusal::None) return;
    BotBrake* bb = other.GetComponent<BotBrake>();
    stopOccupied = true;
    troll = bb->troll;
    _trolleybus = bb->_troll;
    worker_ = StartTask(StopWorker(++service_));
}

namespace {
bool IsVehicle(const eng::Collider& c, const eng::Ref<eng::SceneObject>& vehicle) {
    const BotBrake* bb = c.GetComponent<BotBrake>();
    return vehicle && bb && bb->troll.get() == vehicle.get();
}
}  // namespace

void Stop::OnTriggerEnter(eng::Collider& other) {
    // Entering anew, the vehicle served last has left the zone in between.
    if (IsVehicle(other, justServed_)) justServed_ = nullptr;
    TryClaim(other);
}

// A vehicle that came in while the stop was busy is claimed once the stop is free.
void Stop::OnTriggerStay(eng::Collider& other) {
    TryClaim(other);
}

void Stop::OnTriggerExit(eng::Collider& other) {
    if (IsVehicle(other, justServed_) && !other.GetComponent<BotBrake>()->isTrailer) justServed_ = nullptr;
}

const char* Stop::StateName() const {
    if (stopIsReloading) return "reloading";
    if (!stopAreWorking) return "free";
    return stopOccupied ? "serving" : "departing";
}

int Stop::WaitingCount() const {
    int n = 0;
    for (auto& p : passenger)
        if (Passenger* q = p.get(); q && q->gameObject().activeSelf()) ++n;
    return n;
}

bool Stop::AllPassengersDisabled() const {
    for (auto& p : passenger)
        if (Passenger* q = p.get(); q && q->gameObject().activeSelf()) return false;
    return true;
}

void Stop::Release() {
    RestartStop();
    worker_ = {};
}

eng::Task Stop::StopWorker(int n) {
    // 1. Hold the vehicle.
    Trolleybus* bus = nullptr;
    if (eng::SceneObject* root = troll.get()) {
        bus = root->GetComponent<Trolleybus>();
        if (!bus) bus = root->GetComponentInChildren<Trolleybus>(true);
    }
    if (!bus) bus = _trolleybus.get();
    if (!bus) {
        Release();
        co_return;
    }
    _trolleybus = bus;
    // Predicates of the waits below capture only `this` and plain numbers (they read _trolleybus):
    // the compiler in use destroys the temporaries of a co_await expression twice when a lambda
    // owns more.
    eng::Ref<Trolleybus> vehicle(bus);
    // A vehicle without door positions cannot be boarded: it is not served at all.
    if (UsableDoorPoses(*bus).empty()) {
        eng::Log::Warning(gameObject().name() + ": " + bus->gameObject().name() +
                          " has no door positions; the stop does not serve it");
        Release();
        co_return;
    }
    bus->trollAI.onStop = true;
    stopAreWorking = true;
    if (Far()) {
        Release();
        co_return;
    }
    co_await eng::WaitSeconds{1.0f};

    // 2. Open the doors (AI) or wait for the driver to.
    if (Gone(n) || !vehicle) co_return;
    if (vehicle->AI) {
        vehicle->trollDoors.OpenCloseDoors();
    } else {
        co_await eng::WaitUntil{
            [this, n] { return Gone(n) || !_trolleybus || _trolleybus->trollDoors.opened; }};
    }
    // 3.
    if (Gone(n) || !vehicle) co_return;
    if (Far()) {
        Release();
        co_return;
    }
    co_await eng::WaitSeconds{1.0f};

    // 4. The same draw at every service: the generator starts from `drawSeed` each time.
    if (Gone(n) || !vehicle) co_return;
    if (Far()) {
        Release();
        co_return;
    }
    std::mt19937 rng(static_cast<std::mt19937::result_type>(drawSeed));
    const bool firstDoorsOnly = FilePrefs::GetInt("PassengersSelectFirstDoors", 0) == 1;

    // 5. One passenger a frame walks off to its door.
    for (size_t i = 0; i < passenger.size(); ++i) {
        if (Gone(n) || !vehicle) co_return;
        std::vector<eng::Transform*> poses = UsableDoorPoses(*vehicle);
        if (poses.empty()) {
            Release();
            co_return;
        }
        if (Passenger* p = passenger[i].get()) {
            size_t door = 0;
            if (p->moveSpeed > 0.5f) {
                const int count = firstDoorsOnly ? 1 : static_cast<int>(poses.size());
                door = static_cast<size_t>(std::uniform_int_distribution<int>(0, count - 1)(rng));
            }
            p->target = &poses[door]->gameObject();
        }
        co_await eng::NextFrame{};
    }

    // 6. Wait for every passenger to be gone.
    if (Gone(n) || !vehicle) co_return;
    if (Far()) {
        Release();
        co_return;
    }
    co_await eng::WaitUntil{[this, n] { return Gone(n) || AllPassengersDisabled(); }};

    // 7. Boarding done.
    if (Gone(n) || !vehicle) co_return;
    stopOccupied = false;
    co_await eng::WaitSeconds{1.0f};

    // 8. Close the doors and signal the pull-out (AI), or wait for the driver to close them.
    if (Gone(n) || !vehicle) co_return;
    if (vehicle->AI) {
        vehicle->trollDoors.OpenCloseDoors();
        if (!vehicle->trollLights.LeftBlinkerOn) vehicle->trollLights.LeftBlinkersOnOff();
        co_await eng::WaitSeconds{1.0f};
    } else {
        co_await eng::WaitUntil{
            [this, n] { return Gone(n) || !_trolleybus || !_trolleybus->trollDoors.opened; }};
    }

    // 9. Let it go.
    if (Gone(n) || !vehicle) co_return;
    vehicle->trollAI.onStop = false;
    co_await eng::WaitSeconds{1.0f};

    // 10.-11. Closed for a while, then free again.
    if (Gone(n)) co_return;
    stopIsReloading = true;
    co_await eng::WaitSeconds{reloadTime};
    if (service_ != n) co_return;
    Release();
}

eng::Task Stop::CheckDistanceToTroll() {
    for (;;) {
        co_await eng::WaitUntil{[this] { return troll && !stopIsReloading; }};
        co_await eng::NextFrame{};
        if (eng::SceneObject* root = troll.get())
            distanceToTroll = eng::Vector3::Distance(root->transform().position(), transform().position());
        co_await eng::NextFrame{};
        if (!troll || stopIsReloading) continue;
        // The service task sees the cleared vehicle at its next check and ends.
        if (Far()) RestartStop();
        co_await eng::WaitSeconds{0.25f};
        co_await eng::NextFrame{};
    }
}

eng::Task Stop::SetMarkerColors() {
    for (;;) {
        const bool working = stopAreWorking, occupied = stopOccupied;
        const std::shared_ptr<eng::Material>& m = !working ? green_ : (occupied ? yellow_ : red_);
        co_await eng::NextFrame{};
        if (eng::MeshRenderer* r = meshRenderer.get()) r->SetSharedMaterial(m);
        co_await eng::WaitUntil{
            [this, working, occupied] { return stopAreWorking != working || stopOccupied != occupied; }};
        co_await eng::NextFrame{};
    }
}

eng::Task Stop::FixStop() {
    for (;;) {
        co_await eng::WaitUntil{[this] { return !troll && stopAreWorking; }};
        co_await eng::NextFrame{};
        StopTask(worker_);
        worker_ = {};
        co_await eng::NextFrame{};
        RestartStop();
        co_await eng::NextFrame{};
    }
}

void Stop::RestartStop() {
    // The vehicle held until now must leave the zone before this stop claims it again.
    if (troll) justServed_ = troll;
    stopAreWorking = false;
    stopOccupied = false;
    stopIsReloading = true;
    if (Trolleybus* t = _trolleybus.get()) t->trollAI.onStop = false;
    _trolleybus = nullptr;
    troll = nullptr;
    distanceToTroll = 0;
    for (size_t i = 0; i < passenger.size(); ++i) {
        Passenger* p = passenger[i].get();
        if (!p) continue;
        eng::Transform& t = p->transform();
        t.SetPosition(originalPositions[i]);
        t.SetLocalRotation(eng::Quaternion::identity());
        p->gameObject().SetActive(true);
        p->target = nullptr;
    }
    stopIsReloading = false;
}

}  // namespace game
