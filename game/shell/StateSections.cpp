// The state dump of a running scene: one array per kind of thing the game has.
#include "engine/core/state_dump.h"
#include "engine/core/world.h"
#include "engine/physics/configurable_joint.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "engine/render/camera.h"
#include "engine/render/quality.h"
#include "engine/render/screen.h"
#include "engine/ui/text.h"
#include "game/cameras/FollowCamera.h"
#include "game/cameras/FreeCam.h"
#include "game/cameras/InMapSpeedometers.h"
#include "game/cameras/MobileCameraControl.h"
#include "game/cameras/Switcher.h"
#include "game/liveries/Depo.h"
#include "game/liveries/Repaints.h"
#include "game/liveries/RepaintsManager.h"
#include "game/persistence/SaveLoadManager.h"
#include "game/persistence/StatisticSystem.h"
#include "game/persistence/Stats.h"
#include "game/settings/QualitySettingsMenu.h"
#include "game/settings/SteerGameSettings.h"
#include "game/settings/Vegetation.h"
#include "game/shell/DebugInfo.h"
#include "game/shell/GameSetup.h"
#include "game/stops/Passenger.h"
#include "game/stops/RoutesMenu.h"
#include "game/stops/Stop.h"
#include "game/traffic/AXShtangiTrigger.h"
#include "game/traffic/BrakeZone.h"
#include "game/traffic/Junction.h"
#include "game/traffic/Path.h"
#include "game/traffic/TrafficLight.h"
#include "game/ui/MirrorsUI.h"
#include "game/ui/MobileControlsUI.h"
#include "game/ui/PauseMap.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/CabWheel.h"
#include "game/vehicle/RouteBoard.h"
#include "game/vehicle/Sections.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Strelka.h"
#include "game/vehicle/Towing.h"
#include "game/vehicle/TrollVolume.h"
#include "game/vehicle/Trolleybus.h"

namespace game {
namespace {

// Positions are written as [x, y, z] in that order.
eng::Json Vec(eng::Vector3 v) {
    return eng::Json::array({v.x, v.y, v.z});
}

// A missing object becomes JSON null, which a reader can tell from an object whose name is empty.
eng::Json NameOf(const eng::SceneObject* o) {
    return o ? eng::Json(o->name()) : eng::Json(nullptr);
}

// A lamp group is lit when any of its objects is switched on.
bool GroupLit(const std::vector<eng::Ref<eng::SceneObject>>& group) {
    // activeSelf looks at the lamp object's own switch, so a lamp below a hidden parent still
    // counts as lit. Unset references are passed over, and an empty group is unlit.
    for (auto& o : group)
        if (o && o->activeSelf()) return true;
    return false;
}

// A body running behind its vehicle: how fast it goes and what its first wheel is told.
eng::Json SectionState(const eng::SceneObject& o, const eng::WheelCollider* wheel) {
    // Speed is the length of the velocity and so has no sign: a velocity of (3, 0, -4) gives 5,
    // and reversing looks like driving forward. A section without a body reads 0.
    const auto* rb = o.GetComponent<eng::Rigidbody>();
    eng::Json j{{"name", o.name()},
                {"position", Vec(o.transform().position())},
                {"speed", rb ? rb->velocity().magnitude() : 0.0f}};
    // The three wheel keys are left out when no wheel was passed, so a zero torque means a real
    // wheel that is told nothing.
    if (wheel) {
        j["steerAngle"] = wheel->steerAngle;
        j["brakeTorque"] = wheel->brakeTorque;
        j["motorTorque"] = wheel->motorTorque;
    }
    return j;
}

// Towing, the rear sections and the train of a vehicle: what is coupled to what, where the joint
// holds each side and how far apart the two anchors are.
void CouplingState(Trolleybus& t, eng::Json& j) {
    // Adds its keys straight to the vehicle's object `j`. `towing`, `towed` and `sections` appear
    // just when the vehicle has the matching parts, so a missing key means the part does not exist
    // and not that it is idle.
    eng::SceneObject& o = t.gameObject();
    j["maxSpeed"] = t.trollMove.maxSpeed;
    if (KTG* k = o.GetComponent<KTG>()) {
        eng::Json tow{
            {"isTowing", k->isTowing},
            {"towedTroll", k->towedTroll ? eng::Json(k->towedTroll->gameObject().name()) : eng::Json()},
            {"marker", k->cylinder.get() != nullptr},
            {"towBar", k->scepka && k->scepka->activeSelf()},
            {"joint", k->joint.get() != nullptr}};
        eng::Vector3 a, b;
        // The two anchors are used just when JointAnchors returns true; otherwise the anchor keys
        // and the separation are left out instead of being written as zeros.
        if (k->JointAnchors(a, b)) {
            tow["anchor"] = Vec(a);
            tow["connectedAnchor"] = Vec(b);
            tow["separation"] = eng::Vector3::Distance(a, b);
        }
        j["towing"] = std::move(tow);
    }
    if (Towed* tw = o.GetComponent<Towed>())
        j["towed"] = {{"active", tw->active},
                      {"tyagach", tw->tyagach ? eng::Json(tw->tyagach->gameObject().name()) : eng::Json()}};
    eng::Json sections = eng::Json::array();
    // These sections are children of the vehicle's own object, inactive ones included. The cars
    // handled further down are separate objects that have to be searched for in the world.
    for (Pricep* p : o.GetComponentsInChildren<Pricep>(true)) {
        // front() on an empty list is undefined, so a section without wheels passes null and gets
        // no wheel keys.
        eng::Json s = SectionState(p->gameObject(), p->Wheels.empty() ? nullptr : p->Wheels.front().get());
        if (const auto* joint = p->gameObject().GetComponent<eng::ConfigurableJoint>()) {
            // The joint keeps its anchor in the section's local space; TransformPoint brings it
            // into world space, where it can be compared with `trollAnchor`, the position written
            // next to it.
            const eng::Vector3 a = p->transform().TransformPoint(joint->anchor);
            s["anchor"] = Vec(a);
            if (p->trollAnchor) s["trollAnchor"] = Vec(p->trollAnchor->position());
            // The full rotations are compared, so a difference in slope over a crest counts as
            // well as a bend in the road.
            s["turn"] = eng::Quaternion::Angle(o.transform().rotation(), p->transform().rotation());
        }
        sections.push_back(std::move(s));
    }
    for (CME* c : o.world().FindObjectsOfType<CME>()) {
        // The search returns the cars of every vehicle in the world; just those that name this one
        // as their `trolleybus` belong in its list.
        if (c->trolleybus.get() != &t) continue;
        const eng::WheelCollider* w = nullptr;
        // The loop does not stop at the first match, so with several steering axes the last one
        // supplies the wheel. With none, `w` stays null and the wheel keys are left out.
        for (auto& axis : c->axes)
            if (axis.steering && !axis.wheels.empty()) w = axis.wheels.front().get();
        eng::Json s = SectionState(c->gameObject(), w);
        s["isBraking"] = c->isBraking;
        s["steeringInput"] = c->steeringInput;
        if (const Trolleybus* car = c->car()) {
            // Starting from "has poles" makes a car without any read false; the plain loop would
            // have called an empty list stowed. After that a single missing or unstowed pole is
            // enough to turn it false.
            bool stowed = !car->shtangi.empty();
            for (const auto& pole : car->shtangi) stowed = stowed && pole && IsStowed(*pole);
            s["polesStowed"] = stowed;
            s["blinkers"] = {car->trollLights.LeftBlinkerOn, car->trollLights.RightBlinkerOn};
        }
        s["gap"] = eng::Vector3::Distance(c->transform().position(), o.transform().position());
        // The coupling is a joint of the leading car's that holds this one.
        for (const auto* joint : o.GetComponents<eng::ConfigurableJoint>()) {
            // The leading car can carry several joints, so the one for this car is picked by the
            // body it holds. The null test is needed: without it, a joint connected to nothing
            // would match a car that has no body.
            if (!c->carRigidbody || joint->connectedBody.get() != c->carRigidbody) continue;
            // Each anchor is stored in the local space of its own body, so each goes through its
            // own transform before the distance is taken. Anchors that end up at z = 10.0 and z =
            // 10.2, equal otherwise, give a separation of 0.2; a joint that holds exactly gives 0.
            const eng::Vector3 a = o.transform().TransformPoint(joint->anchor);
            const eng::Vector3 b = c->transform().TransformPoint(joint->connectedAnchor);
            s["anchor"] = Vec(a);
            s["connectedAnchor"] = Vec(b);
            s["separation"] = eng::Vector3::Distance(a, b);
        }
        sections.push_back(std::move(s));
    }
    // A vehicle with nothing behind it gets no `sections` key instead of an empty array.
    if (!sections.empty()) j["sections"] = std::move(sections);
}

// Prefers the name of the root object and falls back to the vehicle's own, the same choice
// VehicleState makes for `name`. Junction entries can therefore be matched with the vehicles
// section by name; keep the two in step.
const char* VehicleName(const Trolleybus* t) {
    if (!t) return nullptr;
    const eng::SceneObject* root = t->thisTrollRoot.get();
    return (root ? root : &t->gameObject())->name().c_str();
}

// The names of junction ways, for the dump.
eng::Json WayNames(const Junction& j, const std::vector<int>& ways) {
    // Indices outside the junction's list are dropped without a trace, so the result can be
    // shorter than `ways`: {0, 7} at a junction with three ways gives one name.
    eng::Json a = eng::Json::array();
    for (int w : ways)
        if (w >= 0 && w < static_cast<int>(j.ways.size())) a.push_back(j.ways[static_cast<size_t>(w)].name);
    return a;
}

// The driver's right of way at the junction it is passing; null away from junctions. A vehicle driven
// by hand lists every way it may be taking (`way` is null while there are several).
eng::Json JunctionState(const TrollAI& ai) {
    const Junction* j = ai.junction.get();
    if (!j) return nullptr;
    // A negative index is a possible value here and means that no single way is known. The range
    // is checked before the index is cast to an unsigned type, where -1 would become a huge
    // number.
    const bool known = ai.junctionWay >= 0 && ai.junctionWay < static_cast<int>(j->ways.size());
    // Null when the vehicle gives way to nobody in particular; `givingWay` is a flag of its own
    // and is written either way.
    const char* holder = VehicleName(ai.givingWayTo.get());
    return {
        {"name", j->gameObject().name()},
        {"way", known ? eng::Json(j->ways[static_cast<size_t>(ai.junctionWay)].name) : eng::Json(nullptr)},
        {"ways", WayNames(*j, ai.junctionWays)},
        {"distance", ai.junctionDistance},
        {"inside", ai.insideJunction},
        {"givingWay", ai.givingWay},
        {"givingWayTo", holder ? eng::Json(holder) : eng::Json(nullptr)}};
}

eng::Json VehicleState(Trolleybus& t) {
    eng::Json j;
    eng::Transform& tr = t.transform();
    // The root supplies the name, the battery, the route boards and the cab wheel. Position,
    // heading and the driving values come from the vehicle's own object, which need not be the
    // root.
    const eng::SceneObject* root = t.thisTrollRoot.get();
    j["name"] = root ? root->name() : t.gameObject().name();
    j["position"] = Vec(tr.position());
    // The rotation about the vertical axis alone; pitch and roll are not in the dump.
    j["heading"] = tr.eulerAngles().y;
    j["speed"] = t.carRigidbody ? t.carRigidbody->velocity().magnitude() : 0.0f;
    // Both body values have a fallback: a vehicle without a body reads speed 0 and not sleeping.
    j["sleeping"] = t.carRigidbody && t.carRigidbody->IsSleeping();
    j["AI"] = t.AI;
    j["activeControl"] = t.activeControl;
    j["isOn"] = t.isOn;
    // The grip of the surface under its wheels (snow, ice), from the first wheel on the ground.
    eng::Json grip = nullptr;
    for (const Axis& axis : t.trollMove.axes)
        for (const auto& w : axis.wheels) {
            eng::WheelHit hit;
            // The null test comes first, so once one wheel has given its friction the others are
            // no longer asked. If the first wheel hangs in the air and the second stands on a
            // surface of friction 0.3, the result is 0.3; with no wheel on the ground it stays
            // null, which differs from a friction of 0.
            if (grip.is_null() && w && w->GetGroundHit(hit)) grip = hit.friction;
        }
    j["grip"] = std::move(grip);
    j["motorInput"] = t.motorInput;
    j["steeringInput"] = t.steeringInput;
    j["isBraking"] = t.isBraking;
    j["emergencyBraking"] = t.emergencyBraking;
    j["brakeTorque"] = t.trollMove.BrakeTorqueNow();
    j["nextWaypoint"] = t.nextWaypoint;
    j["path"] = t.path ? eng::Json(t.path->gameObject().name()) : eng::Json(nullptr);
    j["isTrollBeenStopped"] = t.trollMove.isTrollBeenStopped;
    j["whatISee"] = NameOf(t.trollAI.whatISee.get());
    j["onStop"] = t.trollAI.onStop;
    j["junction"] = JunctionState(t.trollAI);
    j["fallRescues"] = t.fallRescue.rescues();
    eng::Json poles = eng::Json::array();
    for (auto& ref : t.shtangi) {
        Shtanga* s = ref.get();
        if (!s) {
            // A missing pole leaves a null in its place, so positions in the array stay those of
            // `shtangi`: a missing first pole gives [null, {...}].
            poles.push_back(nullptr);
            continue;
        }
        poles.push_back({{"_contact", s->_contact},
                         {"isConnected", s->isConnected},
                         {"wire", NameOf(s->wire.get())},
                         {"NoContactTimer", s->NoContactTimer},
                         {"canSearch", s->canSearch},
                         {"stowed", IsStowed(*s)}});
    }
    j["shtangi"] = std::move(poles);
    // The battery is looked for on this one object and not below it. The cast merely drops the
    // const that `root` was declared with above. Without a battery both keys are left out.
    eng::SceneObject* batteryHolder = root ? const_cast<eng::SceneObject*>(root) : &t.gameObject();
    if (Battery* b = batteryHolder->GetComponent<Battery>()) {
        j["remainingCharge"] = b->remainingCharge;
        j["batteryConnected"] = b->connected;
    }
    j["startWP"] = t.startWP;
    j["shtangiTimeout"] = t.trollAI.shtangiTimeout;
    j["opened"] = t.trollDoors.opened;
    j["LeftBlinkerOn"] = t.trollLights.LeftBlinkerOn;
    j["RightBlinkerOn"] = t.trollLights.RightBlinkerOn;
    j["avariyka"] = t.trollLights.avariyka;
    j["tripDistance"] = t.trollStatistic.TotalDistance();
    j["passengers"] = t.trollStatistic.passengersBoarded;
    // The instrument's own two values, apart from the top-level `speed`, which is measured on the
    // body; a difference between them shows in the dump.
    j["speedometer"] = {{"speed", t.trollSpeedometer.speed}, {"newSpeed", t.trollSpeedometer.newSpeed}};
    // What its route boards say and whether they glow; how far the cab's wheel is turned.
    if (root) {
        // Boards are keyed by object name, so they need different names to show up side by side;
        // with equal names the later one replaces the earlier. Inactive boards are included.
        eng::Json boards = eng::Json::object();
        for (RouteBoard* b : root->GetComponentsInChildren<RouteBoard>(true))
            boards[b->gameObject().name()] = eng::Json{{"text", b->Shown()}, {"lit", b->lit()}};
        if (!boards.empty()) j["routeBoards"] = boards;
        // There is one key for the whole vehicle, so with several cab wheels the last one found
        // gives the angle.
        for (CabWheel* c : root->GetComponentsInChildren<CabWheel>(true)) j["cabWheelAngle"] = c->angle();
    }
    // Two separate facts: the name of the repaint the vehicle carries, and below it the name of
    // the texture it reports as shown, null when there is none.
    j["repaintName"] = t.trollRepaints.repaintName;
    const eng::Texture2D* livery = t.trollRepaints.shownLivery();
    j["livery"] = livery ? eng::Json(livery->name) : eng::Json(nullptr);
    CouplingState(t, j);
    return j;
}

}  // namespace

// Sets up the whole dump. The sections below capture nothing and read the world passed to them at
// the moment of a dump, so this does not need a loaded scene, and a scene change leaves no stale
// pointers behind.
void RegisterStateDump() {
    AddShellStateSection();
    AddTramStateSection();
    AddMapWindowsStateSections();
    eng::StateDump::AddSection("vehicles", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        for (Trolleybus* t : w.FindObjectsOfType<Trolleybus>()) a.push_back(VehicleState(*t));
        return a;
    });
    eng::StateDump::AddSection("switches", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        for (Strelka* s : w.FindObjectsOfType<Strelka>()) {
            // The sign alone carries the meaning: negative is left, positive is right and 0 leaves
            // both branches, so -1 is written as "left".
            const int b = s->branchState();
            a.push_back({{"name", s->gameObject().name()},
                         {"branch", b < 0 ? "left" : (b > 0 ? "right" : "both")},
                         {"trolleybus", s->trolleybus ? eng::Json(s->trolleybus->gameObject().name())
                                                      : eng::Json(nullptr)}});
        }
        return a;
    });
    eng::StateDump::AddSection("junctions", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        for (Junction* j : w.FindObjectsOfType<Junction>()) {
            eng::Json claims = eng::Json::array();
            for (const Junction::Claim& c : j->claims()) {
                // Resolved once, because both `way` and `ways` below are made from it.
                eng::Json names = WayNames(*j, c.ways);
                // `way` is filled just when a single name is left, otherwise the choice is still
                // open and it is null. It must stay ahead of `ways`: braced lists are evaluated
                // from left to right, and `names` is moved away by the second entry.
                claims.push_back({{"vehicle", VehicleName(c.vehicle.get())},
                                  {"way", names.size() == 1 ? names[0] : eng::Json(nullptr)},
                                  {"ways", std::move(names)},
                                  {"byHand", c.byHand},
                                  {"distance", c.distance},
                                  {"inside", c.inside},
                                  {"givingWay", c.yielding}});
            }
            a.push_back({{"name", j->gameObject().name()},
                         {"signalled", j->signalled},
                         {"ways", j->ways.size()},
                         {"vehicles", std::move(claims)}});
        }
        return a;
    });
    eng::StateDump::AddSection("trafficLights", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        // The lamps are read from the objects that are switched on and not worked out from
        // `phase`, so a light whose lamps disagree with its phase can be seen in the dump.
        for (TrafficLight* l : w.FindObjectsOfType<TrafficLight>())
            a.push_back({{"name", l->gameObject().name()},
                         {"phase", l->phase()},
                         {"notWorking", l->notWorking},
                         {"lamps",
                          {{"redX", GroupLit(l->redLightX)},
                           {"greenX", GroupLit(l->greenLightX)},
                           {"redZ", GroupLit(l->redLightZ)},
                           {"greenZ", GroupLit(l->greenLightZ)},
                           {"yellow", GroupLit(l->yellowLight)}}},
                         {"XTime", l->XTime},
                         {"ZTime", l->ZTime},
                         {"bufferTime", l->bufferTime}});
        return a;
    });
    eng::StateDump::AddSection("brakeZones", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        // `colliderEnabled` is false both for a disabled collider and for a zone that has none.
        for (BrakeZone* z : w.FindObjectsOfType<BrakeZone>())
            a.push_back({{"name", z->gameObject().name()},
                         {"speedLimit", z->speedLimit},
                         {"colliderEnabled", z->_collider && z->_collider->enabled()}});
        return a;
    });
    eng::StateDump::AddSection("batteryMarkers", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        for (AXShtangiTrigger* m : w.FindObjectsOfType<AXShtangiTrigger>())
            a.push_back({{"name", m->gameObject().name()},
                         {"markerType", m->type == AXShtangiTrigger::Type::Down ? "Down" : "Up"},
                         {"routes", m->routes}});
        return a;
    });
    eng::StateDump::AddSection("cameras", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        // `enabled` asks for the component and its object together, so a camera on a switched-off
        // object reads false even if its own switch is on.
        for (eng::Camera* c : w.FindObjectsOfType<eng::Camera>())
            a.push_back({{"name", c->gameObject().name()},
                         {"enabled", c->isActiveAndEnabled()},
                         {"fieldOfView", c->fieldOfView},
                         {"farClipPlane", c->farClipPlane},
                         {"position", Vec(c->transform().position())},
                         {"heading", c->transform().eulerAngles().y}});
        return a;
    });
    // Who is under control, what the player sees of it, and the touch camera's input.
    eng::StateDump::AddSection("control", [](eng::World& w) {
        // The keys of this section depend on what the scene has: without a Switcher, for example,
        // the three keys about the controlled vehicle are missing.
        eng::Json j;
        if (Switcher* s = w.FindObjectOfType<Switcher>()) {
            eng::Json names = eng::Json::array();
            // Empty slots are written as null so that `currentTroll` can be used as an index into
            // this array: with [null, "A"] and a current index of 1, "A" is the one meant.
            for (auto& r : s->trolls)
                names.push_back(r ? eng::Json(r->gameObject().name()) : eng::Json(nullptr));
            j["trolls"] = std::move(names);
            j["currentTroll"] = s->currentTroll;
            Trolleybus* cur = s->current();
            j["current"] = cur ? eng::Json(cur->gameObject().name()) : eng::Json(nullptr);
        }
        if (InMapSpeedometers* m = w.FindObjectOfType<InMapSpeedometers>())
            j["speedometerPanel"] = NameOf(m->shownPanel());
        eng::Json orbits = eng::Json::array();
        for (FollowCamera* f : w.FindObjectsOfType<FollowCamera>()) {
            // The camera and the target are both optional. Without a target the distance reads 0,
            // which therefore does not by itself mean that the camera sits on its target.
            eng::Camera* c = f->cam.get();
            eng::SceneObject* t = f->target.get();
            orbits.push_back(
                {{"name", f->gameObject().name()},
                 {"enabled", c && c->isActiveAndEnabled()},
                 {"position", Vec(f->transform().position())},
                 {"distance",
                  t ? (f->transform().position() - t->transform().position()).magnitude() : 0.0f}});
        }
        j["orbitCameras"] = std::move(orbits);
        if (FreeCam* f = w.FindObjectOfType<FreeCam>()) {
            eng::Camera* c = f->cam.get();
            j["freeCam"] = {{"use", f->use},
                            {"enabled", c && c->isActiveAndEnabled()},
                            {"position", Vec(f->transform().position())}};
        }
        if (DebugInfo* d = w.FindObjectOfType<DebugInfo>()) {
            // The text is asked for just when there is a label to show it; otherwise it is null,
            // as is the route without its own label.
            j["overlay"] = {{"shown", d->overlayShown()},
                            {"text", d->text ? eng::Json(d->OverlayText()) : eng::Json(nullptr)},
                            {"route", d->routeLabel ? eng::Json(d->routeLabel->text) : eng::Json(nullptr)},
                            {"fps", d->_FPS}};
        }
        if (eng::SceneObject* layer = w.FindWithTag("MobileControls", true))
            j["touchLayerShown"] = layer->activeSelf();
        // `shown` takes the parents into account, so a button on a hidden panel reads false.
        // `interactable` is separate: a visible button can still refuse presses.
        if (MobileControlsUI* ui = w.FindObjectOfType<MobileControlsUI>())
            if (const eng::Selectable* b = ui->buksirovka.get())
                j["towButton"] = {{"shown", b->gameObject().activeInHierarchy()},
                                  {"interactable", b->interactable}};
        // Inactive objects are included, so the markers can be read while the map is closed.
        if (PauseMap* m = w.FindObjectOfType<PauseMap>(true)) {
            eng::Json markers = eng::Json::array();
            // Unset markers are skipped here and leave no null, so positions in this array need
            // not match those in `blips`.
            for (auto& b : m->blips)
                if (eng::RectTransform* r = b.get())
                    markers.push_back(
                        {{"at", eng::Json::array({r->anchoredPosition.x, r->anchoredPosition.y})},
                         {"turn", r->transform().localEulerAngles().z}});
            j["pauseMapMarkers"] = std::move(markers);
            // The picture's centre and size are written just for a valid frame. The reference
            // lives for this one statement, which is enough to build the entry.
            if (const MapPictureFrame& f = m->pictureFrame(); f.valid())
                j["pauseMapPicture"] = {{"centre", eng::Json::array({f.centre.x, f.centre.y})},
                                        {"size", eng::Json::array({f.size.x, f.size.y})},
                                        {"scale", m->mapScale}};
        }
        // These are static calls that need no object in the scene, so the `touch` key is present
        // even when the other keys are not.
        j["touch"] = {{"horizontal", MobileCameraControl::GetTouchInput("Horizontal")},
                      {"vertical", MobileCameraControl::GetTouchInput("Vertical")},
                      {"zoom", MobileCameraControl::GetZoom()}};
        return j;
    });
    eng::StateDump::AddSection("depot", [](eng::World& w) {
        Depo* d = w.FindObjectOfType<Depo>();
        // A scene without a depot gives null for the whole section, so a reader can tell it from a
        // depot with empty fields.
        if (!d) return eng::Json();
        const eng::SceneObject* cam = d->cameraTransform.get();
        const eng::AudioSource* music = d->music.get();
        // Missing optional parts fall back by kind: texts to an empty string, the camera position
        // to null and the flags to false. Music that is paused counts as not playing, even if its
        // source still calls itself playing.
        return eng::Json{{"index", d->trollIndex},
                         {"models", d->trollDepoInfo.size()},
                         {"shown", d->spawnedTroll ? d->spawnedTroll->name() : ""},
                         {"facts", d->text ? d->text->text : ""},
                         {"liveries", d->repaintOptions()},
                         {"rotationSpeed", d->rotationSpeed},
                         {"cameraDistance", d->dist},
                         {"camera", cam ? Vec(cam->transform().position()) : eng::Json()},
                         {"musicPlaying", music && music->isPlaying() && !music->isPaused()},
                         {"loadingShown", d->loadingAnim && d->loadingAnim->activeSelf()}};
    });
    eng::StateDump::AddSection("mirrors", [](eng::World& w) {
        // The setting belongs to no vehicle, so it is written even when the list below is empty.
        eng::Json j = {{"enabled", TrollMirrors::Enabled()}};
        eng::Json inUse = eng::Json::array();
        for (Trolleybus* t : w.FindObjectsOfType<Trolleybus>()) {
            const TrollMirrors& m = t->trollMirrors;
            const eng::SceneObject* assembly = m.mirrors.get();
            // Vehicles whose mirror assembly is missing or switched off are left out, so the
            // length of `inUse` is the number of vehicles with their mirrors on.
            if (!assembly || !assembly->activeSelf()) continue;
            const Mirror* mirror = assembly->GetComponent<Mirror>();
            const eng::Camera* left = m.left.get();
            // The mode's number is used as an index into its table of names, so that table has to
            // follow the order of the enum. A missing mirror or left camera gives an empty string
            // and zero counts instead of dropping the vehicle.
            inUse.push_back(
                {{"vehicle", t->gameObject().name()},
                 {"mode",
                  mirror ? eng::EnumNames<Mirror::FrameRateMode>::names[static_cast<int>(mirror->currentMode)]
                         : ""},
                 {"refreshes", mirror ? mirror->refreshes() : 0},
                 {"leftRenders", left ? left->renderCount() : 0},
                 {"leftTarget", left && left->targetTexture ? left->targetTexture->name : ""}});
        }
        j["inUse"] = std::move(inUse);
        if (MirrorsUI* ui = w.FindObjectOfType<MirrorsUI>(true))
            j["overlayShown"] = ui->mirrors && ui->mirrors->activeSelf();
        return j;
    });
    eng::StateDump::AddSection("stops", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        for (Stop* s : w.FindObjectsOfType<Stop>())
            a.push_back({{"name", s->gameObject().name()},
                         {"state", s->StateName()},
                         {"vehicle", NameOf(s->troll.get())},
                         {"waiting", s->WaitingCount()},
                         {"passengers", static_cast<int>(s->passenger.size())},
                         {"distanceToTroll", s->distanceToTroll},
                         {"service", s->service()}});
        return a;
    });
    // The world is not used: the figures come from the statistics store, with 0 for one that was
    // not stored yet.
    eng::StateDump::AddSection("statistics", [](eng::World&) {
        return eng::Json{{"Passengers", StatisticSystem::GetInt("Passengers", 0)},
                         {"Repainted", StatisticSystem::GetInt("Repainted", 0)}};
    });
    eng::StateDump::AddSection("volumeChannels", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        for (TrollVolume* v : w.FindObjectsOfType<TrollVolume>()) {
            // A channel without an audio source has a null volume, which keeps it apart from one
            // that is turned down to 0.
            eng::AudioSource* s = v->source();
            a.push_back({{"name", v->gameObject().name()},
                         {"key", v->key()},
                         {"volume", s ? eng::Json(s->volume()) : eng::Json(nullptr)}});
        }
        return a;
    });
    eng::StateDump::AddSection("vegetation", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        for (Vegetation* v : w.FindObjectsOfType<Vegetation>()) {
            // Gives three answers: true and false for an object that is switched on or off, null
            // for one that was not set. Next to `level` this shows whether the objects follow the
            // level that was applied.
            auto shown = [](const eng::Ref<eng::SceneObject>& o) {
                return o ? eng::Json(o->activeSelf()) : eng::Json(nullptr);
            };
            a.push_back({{"level", v->appliedLevel()},
                         {"low", shown(v->low)},
                         {"medium", shown(v->medium)},
                         {"high", shown(v->high)}});
        }
        return a;
    });
    // The renderer's switches as the graphics menu left them, the display's modes and, while the
    // menu is open, what its lists show.
    eng::StateDump::AddSection("graphics", [](eng::World& w) {
        using eng::QualitySettings;
        eng::Json modes = eng::Json::array();
        // Written as text, for example "1920 x 1080"; modes that share a size appear as often as
        // the display lists them.
        for (const eng::Resolution& r : eng::Screen::resolutions())
            modes.push_back(std::to_string(r.width) + " x " + std::to_string(r.height));
        // The level is used directly as an index into the names, so it has to lie within that
        // list. `anisotropic` gives the minimum just while filtering is forced on; in the other
        // modes it is 0, whatever minimum is stored.
        eng::Json out{
            {"level", QualitySettings::names()[static_cast<size_t>(QualitySettings::GetQualityLevel())]},
            {"vSync", QualitySettings::vSyncCount()},
            {"antiAliasing", QualitySettings::antiAliasing()},
            {"textureLimit", QualitySettings::masterTextureLimit()},
            {"anisotropic", QualitySettings::anisotropicFiltering() == eng::AnisotropicFiltering::ForceEnable
                                ? QualitySettings::anisotropicMinimum()
                                : 0},
            {"shadows", QualitySettings::ShadowQualityName(QualitySettings::shadows())},
            {"shadowResolution", QualitySettings::ShadowResolutionName(QualitySettings::shadowResolution())},
            {"renderScale", QualitySettings::renderScale()},
            {"displayModes", modes}};
        // Without a menu the `menu` key is missing, while the settings above are written in any
        // case, since they come from the renderer and not from the widgets.
        if (QualitySettingsMenu* m = w.FindObjectOfType<QualitySettingsMenu>()) {
            auto shown = [](const eng::Ref<eng::Dropdown>& d) {
                eng::Dropdown* l = d.get();
                // The condition covers both tests: no list and a list without entries give null,
                // since there the chosen index would point at nothing.
                return l && !l->options.empty() ? eng::Json(l->options[static_cast<size_t>(l->value())])
                                                : eng::Json(nullptr);
            };
            // The resolutions are the one list written in full; the others give just the entry
            // they show. That makes it possible to compare the offered sizes with `displayModes`.
            out["menu"] = {
                {"resolutions", m->resolutions ? eng::Json(m->resolutions->options) : eng::Json(nullptr)},
                {"resolution", shown(m->resolutions)},
                {"renderScale", shown(m->resolutionScale)},
                {"preset", shown(m->qualityPreset)},
                {"antiAliasing", shown(m->antiAliasing)},
                {"textureResolution", shown(m->textureRes)},
                {"anisotropic", shown(m->anisotropic)},
                {"shadows", shown(m->shadowQuality)},
                {"shadowResolution", shown(m->shadowRes)}};
        }
        return out;
    });
    eng::StateDump::AddSection("steeringControls", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        // Inactive components are asked for too, so the section is filled while the settings or
        // the controls are hidden.
        for (SteerGameSettings* s : w.FindObjectsOfType<SteerGameSettings>(true)) {
            bool arrows = false;
            // A single visible arrow is enough. activeInHierarchy is used so that an arrow under a
            // hidden parent does not count.
            for (auto& o : s->steeringArrows) arrows = arrows || (o && o->activeInHierarchy());
            eng::SteeringWheel* wheel = s->steeringWheel.get();
            // `steerType` is the stored choice, while the flags after it tell what is on screen,
            // so a choice that was not carried out can be noticed. Without a wheel its two numbers
            // are null and its flag is false.
            a.push_back({{"steerType", SteerGameSettings::StoredSteerType()},
                         {"arrows", arrows},
                         {"wheel", wheel && wheel->gameObject().activeInHierarchy()},
                         {"wheelMaxAngle", wheel ? eng::Json(wheel->maxAngle) : eng::Json(nullptr)},
                         {"wheelReturnSpeed", wheel ? eng::Json(wheel->returnSpeed) : eng::Json(nullptr)},
                         {"brake1", s->brake1 && s->brake1->activeInHierarchy()},
                         {"brake2", s->brake2 && s->brake2->activeInHierarchy()}});
        }
        return a;
    });
    eng::StateDump::AddSection("paths", [](eng::World& w) {
        eng::Json a = eng::Json::array();
        for (Path* p : w.FindObjectsOfType<Path>())
            a.push_back({{"name", p->gameObject().name()}, {"waypoints", p->count()}});
        return a;
    });
    eng::StateDump::AddSection("liveryLibrary", [](eng::World& w) {
        RepaintsManager* m = w.FindObjectOfType<RepaintsManager>();
        if (!m) return eng::Json(nullptr);
        // Indexed by the number of the download state, so the names must keep the order of that
        // enum. A state added there needs a name here as well, or the index runs past the end.
        static const char* const states[] = {"Idle",      "Checking", "Downloading",
                                             "Unpacking", "Done",     "Failed"};
        eng::Json previews = eng::Json::array();
        // Items without a label are left out, so this array can be shorter than the list of
        // previews.
        for (auto& item : m->previewItems)
            if (item && item->label) previews.push_back(item->label->text);
        return eng::Json{{"selectedTroll", m->selectedTroll},
                         {"path", m->repaintsPathText ? m->repaintsPathText->text : std::string()},
                         {"previews", previews},
                         {"loadingPreviews", m->loadingPreviews()},
                         {"deleteWarnOpen", m->deleteWarn && m->deleteWarn->activeSelf()},
                         {"packUrl", m->PackUrl()},
                         {"download", states[static_cast<int>(m->downloadState())]},
                         {"status", m->downloadProgressText ? m->downloadProgressText->text : std::string()},
                         {"progress", m->progress()}};
    });
    eng::StateDump::AddSection("liveryWindow", [](eng::World& w) {
        // Inactive objects are searched as well, because a closed window is still meant to be
        // described; `open` then tells whether it is really visible, parents included.
        Repaints* r = w.FindObjectOfType<Repaints>(true);
        if (!r) return eng::Json(nullptr);
        return eng::Json{{"open", r->gameObject().activeInHierarchy()},
                         {"vehicle", r->currentTroll},
                         {"options", r->options},
                         {"selected", r->selected}};
    });
    // The save window of the map and the saves it lists (a damaged one with the reason); the folder
    // is left out, being a path of this machine.
    eng::StateDump::AddSection("saves", [](eng::World& w) {
        SaveLoadManager* m = w.FindObjectOfType<SaveLoadManager>(true);
        if (!m) return eng::Json(nullptr);
        eng::Json list = eng::Json::array();
        // An empty damage text means that the save is readable and becomes null; otherwise the
        // text itself is written as the reason.
        for (const SaveEntry& e : m->saves())
            list.push_back(
                {{"name", e.name}, {"damaged", e.damage.empty() ? eng::Json(nullptr) : eng::Json(e.damage)}});
        // The window is found while closed too, so the list of saves can be read without opening
        // it; `open` and `deleteQuestionOpen` tell what is showing.
        return eng::Json{{"map", m->mapName},
                         {"open", m->gameObject().activeInHierarchy()},
                         {"deleteQuestionOpen", m->warnWindow && m->warnWindow->activeSelf()},
                         {"message", m->message ? m->message->text : std::string()},
                         {"list", list}};
    });
    // Play time counted in this run's scene (the store has the whole minutes and hours).
    eng::StateDump::AddSection("playTime", [](eng::World& w) {
        GameTimeStat* t = w.FindObjectOfType<GameTimeStat>();
        // A scene that counts no time gives null, which differs from a count that has just started
        // at 0.
        if (!t) return eng::Json(nullptr);
        return eng::Json{{"hour", t->hour}, {"minute", t->minute}, {"second", t->second}};
    });
}

}  // namespace game
