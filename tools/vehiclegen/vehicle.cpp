#include "tools/vehiclegen/vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/vehiclegen/json_out.h"
#include "tools/vehiclegen/mesh.h"
#include "tools/vehiclegen/shape.h"

namespace vehiclegen {

using J = eng::Json;

namespace {

J Vec(double x, double y, double z) {
    return J::array({R4(x), R4(y), R4(z)});
}
J Col(const Rgb& c) {
    return J::array({R4(c.r), R4(c.g), R4(c.b)});
}
J RefTo(const std::string& id) {
    return J{{"ref", id}};
}
J RefTo(const std::string& id, const std::string& component) {
    return J{{"ref", id}, {"component", component}};
}

J Object(const std::string& id, const std::string& name) {
    J o = J::object();
    if (!id.empty()) o["id"] = id;
    o["name"] = name;
    return o;
}

void AddComponent(J& o, J c) {
    if (!o.contains("components")) o["components"] = J::array();
    o["components"].push_back(std::move(c));
}

void AddChild(J& o, J c) {
    if (!o.contains("children")) o["children"] = J::array();
    o["children"].push_back(std::move(c));
}

J Plain(const Rgb& c, double gloss = 0.5) {
    J m = {{"color", Col(c)}};
    if (gloss != 0.5) m["glossiness"] = R4(gloss);
    return m;
}

J Renderer(J material, bool shadows = true) {
    J r = {{"type", "MeshRenderer"}};
    if (!shadows) r["castShadows"] = false;
    r["materials"] = J::array({std::move(material)});
    return r;
}

J Primitive(const std::string& name, J mesh, J material, J position, bool shadows = true) {
    J o = Object("", name);
    o["position"] = std::move(position);
    AddComponent(o, J{{"type", "MeshFilter"}, {"mesh", std::move(mesh)}});
    AddComponent(o, Renderer(std::move(material), shadows));
    return o;
}

J BoxShape(double x, double y, double z) {
    return J{{"primitive", "Box"}, {"size", Vec(x, y, z)}};
}

const Rgb kDark{0.12, 0.12, 0.13}, kTyre{0.08, 0.08, 0.08}, kHub{0.6, 0.6, 0.62}, kMetal{0.5, 0.5, 0.52},
    kPole{0.15, 0.15, 0.15};

// Builds the object tree of one model.
class Builder {
public:
    explicit Builder(const Model& m) : m_(m), t_(Tune(m)), sections_(SectionsOf(m)) {}

    J Build() {
        J root = Object("root", m_.name);
        root["tag"] = "Trolleybus";
        root["layer"] = 6;
        AddComponent(root, J{{"type", "Rigidbody"}, {"mass", R4(t_.frontMass)}, {"angularDrag", 0.3}});
        for (J& box : BodyBoxes()) AddComponent(root, std::move(box));
        AddComponent(root, J{{"type", "BotBrake"}, {"troll", RefTo("root")}});
        if (m_.battery > 0) AddComponent(root, J{{"type", "Battery"}, {"batteryCapacity", m_.battery}});
        AddComponent(root, TrolleybusComponent());
        AddComponent(root, m_.towTruck.present ? KtgComponent() : TowedComponent());

        J trailer = m_.articulated.present ? Trailer() : J();
        AddChild(root, BodyObject("body", false));
        Extras(root);
        for (int a = 0; a < m_.FrontAxleCount(); ++a) Wheels(root, a);
        Poles(root);
        Reels(m_.articulated.present ? trailer : root);
        AddChild(root, Cameras());
        Cab(root);
        Sounds(root);
        Doors(root, trailer);
        Lamps(root, trailer);
        Towing(root);
        AddChild(root, SnowSpray());
        if (m_.articulated.present) {
            // The coupling point on the front body, for the rear section's steering to aim at.
            J coupling = Object("coupling", "Coupling");
            coupling["position"] = At(m_.articulated.joint, kRootHeight, 0);
            AddChild(root, coupling);
            // What the rear section's wheels steer by: the front body's last axle, which the joint
            // swings sideways in the rear section's frame as the bus turns.
            J aim = Object("trailerAim", "TrailerAim");
            aim["position"] = At(m_.axles[m_.FrontAxleCount() - 1], kRootHeight, 0);
            AddChild(root, aim);
            AddChild(root, std::move(trailer));
        }
        return root;
    }

private:
    // ---- frames: s along the vehicle, y above the road, x to the left
    double OriginS(bool onTrailer) const { return onTrailer ? m_.articulated.joint : kRootBehindFront; }
    J At(double s, double y, double x, bool onTrailer = false) const {
        return Vec(x, y - kRootHeight, s - OriginS(onTrailer));
    }
    bool OnTrailer(double s) const { return m_.articulated.present && s > m_.articulated.joint; }

    J BodyMaterial() const {
        return J{{"name", m_.name + " body"}, {"mainTexture", LiveryPath(m_)}, {"glossiness", 0.35}};
    }

    std::vector<J> BodyBoxes() const {
        std::vector<J> out;
        auto box = [&](double s0, double s1, double top) {
            out.push_back(J{{"type", "BoxCollider"},
                            {"center", At((s0 + s1) / 2, (m_.clearance + top) / 2, 0)},
                            {"size", Vec(m_.width, top - m_.clearance, s1 - s0)}});
        };
        if (m_.towTruck.present) {
            box(0, m_.towTruck.cabLength, m_.height);
            box(m_.towTruck.cabLength, m_.length, m_.towTruck.bedHeight);
        } else {
            box(0, m_.FrontBodyEnd(), m_.height);
        }
        return out;
    }

    J BodyObject(const std::string& id, bool onTrailer) const {
        MeshData mesh;
        for (const Section& sec : sections_)
            if (sec.onTrailer == onTrailer) mesh.Append(SectionMesh(m_, sec));
        mesh.Translate({0, -kRootHeight, -OriginS(onTrailer)});
        J o = Object(id, "Body");
        AddComponent(o, J{{"type", "MeshFilter"}, {"mesh", mesh.ToJson()}});
        AddComponent(o, Renderer(BodyMaterial()));
        return o;
    }

    // Snow thrown up behind the front body on winter maps (the component removes it elsewhere).
    J SnowSpray() const {
        J o = Object("snowSpray", "SnowSpray");
        o["position"] = At(m_.FrontBodyEnd() + 0.2, 0.25, 0);
        AddComponent(o, J{{"type", "ParticleSystem"},
                          {"materials", J::array({J{{"shader", "Particles/Standard Unlit"}}})},
                          {"playOnAwake", false},
                          {"startLifetime", 1.2},
                          {"startSpeed", 3},
                          {"startSize", 0.35},
                          {"endSizeScale", 2.5},
                          {"startColor", J::array({0.95, 0.97, 1.0, 0.9})},
                          {"endColor", J::array({1.0, 1.0, 1.0, 0.0})},
                          {"emissionRate", 0},
                          {"emissionPerMetre", 6},
                          {"coneAngle", 25},
                          {"gravityModifier", 0.3},
                          {"maxParticles", 300}});
        AddComponent(o, J{{"type", "SnowTroll"}, {"trolleybus", RefTo("root", "Trolleybus")}});
        return o;
    }

    // ---- the controller
    J TrolleybusComponent() const {
        J axes = J::array();
        for (int a = 0; a < m_.FrontAxleCount(); ++a) {
            const std::string n = WheelId(a);
            const bool driven = std::find(m_.drive.begin(), m_.drive.end(), a) != m_.drive.end();
            axes.push_back(J{{"wheels", J::array({RefTo(n + "L"), RefTo(n + "R")})},
                             {"steering", a == 0},
                             {"motor", driven}});
        }
        J move = {{"maxMotorTorque", -R4(t_.motorTorque)},
                  {"maxSpeed", R4(m_.maxSpeed)},
                  {"maxSteeringAngle", R4(t_.steer)},
                  {"brakeTorque", R4(t_.brakeTorque)},
                  {"serviceBrakeTorque", R4(t_.serviceBrakeTorque)},
                  {"axes", axes}};
        J leaves = J::array(), poses = J::array();
        for (size_t i = 0; i < m_.doors.size(); ++i) {
            for (const Leaf& l : LeavesOf(static_cast<int>(i))) leaves.push_back(RefTo(l.id));
            poses.push_back(RefTo("doorPos" + std::to_string(i + 1)));
        }
        J doors = {{"_Doors", leaves},
                   {"doorPoses", poses},
                   {"doorSound", RefTo("doorSound")},
                   {"openSound", "sounds/door_open.wav"},
                   {"closeSound", "sounds/door_close.wav"}};
        J left = J::array({RefTo("blinkersLeft")}), right = J::array({RefTo("blinkersRight")});
        if (m_.articulated.present) {
            left.push_back(RefTo("blinkersLeftRear"));
            right.push_back(RefTo("blinkersRightRear"));
        }
        // The livery goes on the body and on the door leaves, which are painted from the body picture.
        J liveryMeshes = J::array({RefTo("body", "MeshRenderer")});
        if (m_.articulated.present) liveryMeshes.push_back(RefTo("trailerBody", "MeshRenderer"));
        for (size_t i = 0; i < m_.doors.size(); ++i)
            for (const Leaf& l : LeavesOf(static_cast<int>(i)))
                liveryMeshes.push_back(RefTo(l.id + "Panel", "MeshRenderer"));
        J lights = {{"leftBlinkers", left},
                    {"rightBlinkers", right},
                    {"brakeLights", J::array({RefTo("brakeLights")})},
                    {"rearLights", RefTo("reverseLights")}};
        return J{{"type", "Trolleybus"},
                 {"thisTrollRoot", RefTo("root")},
                 {"com", At(t_.comS, m_.comHeight, 0)},
                 {"vehicleWidth", R4(m_.width)},
                 {"shtangi", J::array({RefTo("poleL", "Shtanga"), RefTo("poleR", "Shtanga")})},
                 {"cameras", J::array({RefTo("chaseCamera", "Camera"), RefTo("cabCamera", "Camera")})},
                 {"camerasObjects", J::array({RefTo("cameras")})},
                 {"trollMove", move},
                 // Twice the full brake for the AI driver (not for a driver by hand): it stops
                 // within its sensors' reach.
                 {"trollAI", J{{"dual", true}}},
                 {"trollSounds", J{{"audioSource", RefTo("motorSound")},
                                   {"klakson", RefTo("horn")},
                                   {"compressor", RefTo("compressor")},
                                   {"contactors", "sounds/contactor.wav"}}},
                 {"trollDoors", doors},
                 {"trollLights", lights},
                 {"trollRepaints", J{{"meshes", liveryMeshes}, {"folderName", m_.name}}},
                 {"trollMirrors", J{{"left", RefTo("mirrorCameraLeft", "Camera")},
                                    {"right", RefTo("mirrorCameraRight", "Camera")},
                                    {"mirrors", RefTo("mirrors")}}}};
    }

    // Door leaves, front to back: two leaves hinged at the doorway's edges, or one for a narrow door.
    struct Leaf {
        std::string id;
        double hinge, length;  // s of the hinge; the leaf runs from it towards +s (front leaf) or -s
        bool front;
    };
    std::vector<Leaf> LeavesOf(int door) const {
        const DoorSpec& d = m_.doors[door];
        const std::string n = std::to_string(door + 1);
        const double a = d.at - d.width / 2, b = d.at + d.width / 2;
        if (d.width < 1.0) return {{"Door" + n + "Left", a, d.width, true}};
        return {{"Door" + n + "Left", a, d.width / 2, true}, {"Door" + n + "Right", b, d.width / 2, false}};
    }

    // ---- wheels
    std::string WheelId(int axle) const {
        const int last = static_cast<int>(m_.axles.size()) - 1;
        return std::string("wheel") + (axle == 0 ? "F" : axle == last ? "R" : "M");
    }

    void Wheels(J& parent, int axle) const {
        const double s = m_.axles[axle];
        const bool onTrailer = OnTrailer(s);
        const bool twin = axle > 0;  // rear axles run twin tyres
        const double tw = twin ? m_.rearTyreWidth : m_.tyreWidth;
        const double r = m_.wheelRadius;
        const double x = m_.width / 2 - tw / 2 + 0.02;
        const double mountY = r + t_.staticExtension[axle];
        for (int side : {1, -1}) {
            const std::string id = WheelId(axle) + (side > 0 ? "L" : "R");
            std::string name = id;
            name[0] = 'W';
            J w = Object(id, name);
            w["position"] = At(s, mountY, side * x, onTrailer);
            J wc = {{"type", "WheelCollider"},
                    {"radius", R4(r)},
                    {"mass", twin ? 120 : 80},
                    {"suspensionDistance", kSuspensionDistance},
                    {"suspensionSpring", J{{"spring", R4(t_.spring[axle])},
                                           {"damper", R4(t_.damper[axle])},
                                           {"targetPosition", kTargetPosition}}}};
            if (m_.grip != 1) {
                wc["forwardFriction"] = J{{"stiffness", R4(m_.grip)}};
                wc["sidewaysFriction"] = J{{"stiffness", R4(m_.grip)}};
            }
            AddComponent(w, wc);
            // The pose object follows the simulated wheel; the cylinders under it lie on their side.
            J pose = Object("", "Pose");
            J tyre = Primitive(
                "Mesh", J{{"primitive", "Cylinder"}, {"radius", R4(r)}, {"height", R4(tw)}, {"segments", 16}},
                Plain(kTyre, 0.2), Vec(0, 0, 0));
            tyre["rotation"] = J{{"euler", Vec(0, 0, 90)}};
            J hub = Primitive("Hub",
                              J{{"primitive", "Cylinder"},
                                {"radius", R4(r * 0.56)},
                                {"height", R4(tw + 0.02)},
                                {"segments", 6}},
                              Plain(kHub), Vec(0, 0, 0));
            hub["rotation"] = J{{"euler", Vec(0, 0, 90)}};
            AddChild(pose, tyre);
            AddChild(pose, hub);
            AddChild(w, pose);
            AddChild(parent, w);
        }
    }

    // ---- poles
    double MountS() const {
        if (m_.towTruck.present) return m_.towTruck.cabLength + 0.45;
        if (m_.articulated.present) return m_.FrontBodyEnd() - 1.0;
        return std::max(1.5, m_.length - m_.poleLength - 0.7);
    }
    double MountY() const { return m_.height + 0.1; }
    double HookS() const { return MountS() + m_.poleLength + 0.2; }

    void Poles(J& root) const {
        const double s = MountS(), y = MountY(), L = m_.poleLength;
        for (int side : {1, -1}) {
            const std::string k = side > 0 ? "L" : "R";
            J mount = Object("mount" + k, "PoleMount" + k);
            mount["position"] = At(s, y, side * 0.3);
            J pole = Object("pole" + k, "Pole" + k);
            // Each pole takes only the wires of its polarity: the left one the plus wire (the left
            // wire of every pair), the right one the minus wire.
            AddComponent(pole, J{{"type", "Shtanga"},
                                 {"wireTag", side > 0 ? "WirePlus" : "WireMinus"},
                                 {"connectPoint", RefTo("tip" + k)},
                                 {"pivotPoint", RefTo("mount" + k)},
                                 {"offPoint", RefTo("hook" + k)},
                                 {"trolleybus", RefTo("root")}});
            // Fast enough to reach the wire within the 0.3 s an AI pole gets before it is tried again.
            AddComponent(pole, J{{"type", "PoleSpring"}, {"riseSpeed", 150}});
            J mesh =
                Primitive("PoleMesh",
                          J{{"primitive", "Cylinder"}, {"radius", 0.04}, {"height", R4(L)}, {"segments", 8}},
                          Plain(kPole), Vec(0, 0, L / 2));
            mesh["rotation"] = J{{"euler", Vec(90, 0, 0)}};
            AddChild(pole, mesh);
            J rope = Object("ropeEnd" + k, "RopeEnd");
            rope["position"] = Vec(0, 0, L - 0.8);
            AddChild(pole, rope);
            J tip = Object("tip" + k, "Tip" + k);
            tip["tag"] = "TrollShtangi";
            tip["position"] = Vec(0, 0, L);
            AddComponent(tip,
                         J{{"type", "Rigidbody"}, {"mass", 1}, {"isKinematic", true}, {"useGravity", false}});
            AddComponent(tip, J{{"type", "CapsuleCollider"}, {"radius", 0.2}, {"height", 0.6}});
            AddComponent(tip, J{{"type", "TrollShtangi"}, {"troll", RefTo("root")}});
            AddChild(tip, Primitive("Shoe", BoxShape(0.08, 0.1, 0.22), Plain(kDark), Vec(0, 0.03, 0)));
            AddChild(pole, tip);
            AddChild(mount, pole);
            AddChild(root, mount);

            J hook = Object("hook" + k, "Hook" + k);
            hook["position"] = At(HookS(), y + 0.2, side * 0.3);
            AddChild(hook, Primitive("HookMesh", BoxShape(0.12, 0.12, 0.08), Plain(kDark), Vec(0, -0.06, 0)));
            AddChild(root, hook);
        }
        if (!m_.towTruck.present)
            AddChild(root, Primitive("PoleBase", BoxShape(1.0, 0.12, 0.7), Plain(kMetal),
                                     At(s, m_.height + 0.04, 0)));
    }

    void Reels(J& parent) const {
        const bool onTrailer = m_.articulated.present;
        const double y = m_.towTruck.present ? m_.height : m_.height - 0.25;
        for (int side : {1, -1}) {
            const std::string k = side > 0 ? "L" : "R";
            J reel = Object("", "Reel" + k);
            reel["position"] = At(m_.length + 0.02, y, side * 0.3, onTrailer);
            AddComponent(reel, J{{"type", "Baraban"},
                                 {"_obj2", RefTo("ropeEnd" + k)},
                                 {"lineColor", Col(kDark)},
                                 {"lineWidth", 0.02}});
            AddChild(reel, Primitive("ReelMesh", BoxShape(0.16, 0.16, 0.06), Plain(kDark), Vec(0, 0, 0)));
            AddChild(parent, reel);
        }
    }

    // ---- the driver's place: eye height, how far behind the front face and across the vehicle
    static constexpr double kCabPitch = 6;  // degrees the cab view looks down
    double Eye() const { return std::max(2.05, m_.beltLine + 0.85); }
    double CabS() const {
        return std::min(1.25, std::max(EndShapeFor(m_.front).radius * 0.6, FaceS(Eye())) + 1.0);
    }
    double DriverX() const { return m_.width / 2 - 0.6; }

    // The cab around the driver: dashboard with the place for the dial, the steering wheel turning
    // with the steering, the windscreen's pillars and frame, the walls beside the seat.
    void Cab(J& root) const {
        const CapFrame f = FrontCapFrame(m_);
        const double hw = f.halfWidth, eye = Eye(), cabS = CabS(), dx = DriverX();
        const double wsBottom = m_.windscreenBottom, wsTop = WindscreenTopY();
        const Rgb trim{0.2, 0.21, 0.22}, panel{0.3, 0.31, 0.32};
        J cab = Object("cab", "Cab");

        // The dashboard reaches from the windscreen to just before the wheel; its top sits in the
        // lower part of the driver's view whatever the height of the windscreen's bottom edge.
        const double dashTop = eye - 0.5, s0 = FaceS(dashTop) + 0.06, s1 = cabS - 0.82;
        const double dashH = std::max(0.3, dashTop - m_.clearance - 0.4);
        AddChild(cab, Primitive(
                          "Dashboard",
                          J{{"primitive", "RoundedBox"}, {"size", Vec(1.3, dashH, s1 - s0)}, {"bevel", 0.05}},
                          Plain(trim, 0.3), At((s0 + s1) / 2, dashTop - dashH / 2, dx - 0.05)));
        AddChild(cab, Primitive("Console", BoxShape(2 * hw - 1.5, 0.25, 0.5), Plain(panel, 0.3),
                                At(FaceS(dashTop - 0.2) + 0.3, dashTop - 0.2,
                                   dx - 0.05 - 0.65 - (2 * hw - 1.5) / 2)));
        // The instrument hood in front of the driver; the dial panel is mounted at its place.
        AddChild(cab, Primitive("InstrumentHood", BoxShape(0.7, 0.12, 0.35), Plain({0.1, 0.1, 0.11}, 0.2),
                                At(s1 - 0.2, dashTop + 0.06, dx)));
        J place = Object("speedometerPlace", "SpeedometerPlace");
        place["position"] = At(s1 - 0.05, dashTop + 0.04, dx);
        AddChild(cab, place);
        const Rgb tell[] = {{0.1, 0.7, 0.2}, {0.9, 0.6, 0.1}, {0.8, 0.15, 0.1}};
        for (int i = 0; i < 3; ++i)
            AddChild(cab, Primitive("Telltale", BoxShape(0.05, 0.02, 0.05), Plain(tell[i], 0.8),
                                    At(s1 - 0.15, dashTop + 0.005, dx - 0.5 - 0.1 * i)));

        // The wheel: a rim of short pieces, three spokes and the hub, tilted towards the driver.
        J wheel = Object("steeringWheel", "SteeringWheel");
        wheel["position"] = At(cabS - 0.62, eye - 0.54, dx);
        wheel["rotation"] = J{{"euler", Vec(20, 0, 0)}};
        const double r = 0.22;
        const int pieces = 14;
        for (int i = 0; i < pieces; ++i) {
            const double a = 2 * M_PI * (i + 0.5) / pieces;
            J piece = Primitive("Rim", BoxShape(2 * M_PI * r / pieces + 0.01, 0.035, 0.035),
                                Plain({0.08, 0.08, 0.08}, 0.4), Vec(r * std::cos(a), 0, r * std::sin(a)));
            piece["rotation"] = J{{"euler", Vec(0, -a * 180 / M_PI + 90, 0)}};
            AddChild(wheel, piece);
        }
        for (int i = 0; i < 3; ++i) {
            const double a = 2 * M_PI * i / 3 + M_PI / 2;
            J spoke = Primitive("Spoke", BoxShape(r, 0.02, 0.04), Plain({0.12, 0.12, 0.12}, 0.3),
                                Vec(r / 2 * std::cos(a), -0.01, r / 2 * std::sin(a)));
            spoke["rotation"] = J{{"euler", Vec(0, -a * 180 / M_PI, 0)}};
            AddChild(wheel, spoke);
        }
        AddChild(wheel,
                 Primitive("Hub",
                           J{{"primitive", "Cylinder"}, {"radius", 0.06}, {"height", 0.05}, {"segments", 10}},
                           Plain({0.15, 0.15, 0.15}, 0.4), Vec(0, -0.01, 0)));
        // A light grip at the top of the rim shows how far the wheel is turned.
        AddChild(wheel, Primitive("Grip", BoxShape(0.1, 0.045, 0.05), Plain({0.75, 0.72, 0.65}, 0.4),
                                  Vec(0, 0.005, -r)));
        AddComponent(wheel, J{{"type", "CabWheel"}, {"troll", RefTo("root", "Trolleybus")}});
        AddChild(cab, wheel);
        AddChild(cab,
                 Primitive("Column", BoxShape(0.08, 0.08, 0.6), Plain(trim), At(cabS - 0.8, eye - 0.78, dx)));

        // Windscreen pillars leaning with the glass, the header above it and a middle bar on a split
        // windscreen.
        const double rise = m_.height - wsBottom;
        const double lean = std::atan2(m_.rake, rise) * 180 / M_PI;
        const double pillarLen = (wsTop - wsBottom + 0.3) / std::cos(lean * M_PI / 180);
        const double midY = (wsBottom + wsTop) / 2;
        const Rgb frame = Shade(m_.colors.body, 0.55);
        std::vector<double> pillars = {hw - 0.07, -(hw - 0.07)};
        if (m_.beltLine >= 1.4) pillars.push_back(0);
        for (double x : pillars) {
            J p = Primitive("Pillar", BoxShape(x == 0 ? 0.05 : 0.09, pillarLen, 0.08), Plain(frame, 0.3),
                            At(FaceS(midY) + 0.08, midY, x));
            p["rotation"] = J{{"euler", Vec(lean, 0, 0)}};
            AddChild(cab, p);
        }
        const double headY = (wsTop + m_.height) / 2;
        AddChild(cab, Primitive("Header", BoxShape(2 * hw - 0.1, m_.height - wsTop - 0.06, 0.5),
                                Plain(panel, 0.3), At(FaceS(headY) + 0.3, headY, 0)));
        // The walls beside the seat, up to the side windows.
        for (int side : {1, -1}) {
            const double top = m_.beltLine;
            AddChild(cab,
                     Primitive(
                         "Wall", BoxShape(0.06, top - m_.clearance - 0.2, cabS + 0.4), Plain(panel, 0.3),
                         At((cabS + 0.4) / 2, (top + m_.clearance + 0.2) / 2, side * (m_.width / 2 - 0.08))));
        }
        AddChild(root, cab);
    }

    // ---- views and sounds
    J Cameras() const {
        J cams = Object("cameras", "Cameras");
        cams["active"] = false;
        J cab = Object("cabCamera", "CabCamera");
        cab["position"] = At(CabS(), Eye(), DriverX());
        cab["rotation"] = J{{"euler", Vec(kCabPitch, 180, 0)}};
        AddComponent(cab, J{{"type", "Camera"},
                            {"enabled", false},
                            {"fieldOfView", 65},
                            {"nearClipPlane", 0.1},
                            {"farClipPlane", 800}});
        // The player's field of view and drawing distance, followed every frame.
        AddComponent(cab, J{{"type", "CamGame"}, {"haveFollowCamera", false}});
        J chase = Object("chaseCamera", "ChaseCamera");
        chase["position"] = At(m_.length + 10.3, 4.6, 0);
        chase["rotation"] = J{{"euler", Vec(9, 180, 0)}};
        AddComponent(chase,
                     J{{"type", "Camera"}, {"enabled", false}, {"fieldOfView", 60}, {"farClipPlane", 800}});
        AddComponent(chase, J{{"type", "CamGame"}});
        // Dragged, the chase view circles the point above the middle of the body that it looks at
        // (so it starts exactly as placed); pinched, it comes nearer or goes farther, never into the
        // body and not far beyond where it starts.
        const double back = m_.length / 2 + 10.3, drop = back * std::tan(9 * 3.14159265358979 / 180);
        J target = Object("orbitTarget", "OrbitTarget");
        target["position"] = At(m_.length / 2, 4.6 - drop, 0);
        const double reach = std::hypot(back, drop);
        AddComponent(chase, J{{"type", "FollowCamera"},
                              {"target", RefTo("orbitTarget")},
                              {"minZoomDistance", R4(m_.length / 2 + 3)},
                              {"maxZoomDistance", R4(std::ceil(reach + 6))}});
        // Each view is heard from where it looks.
        for (J* view : {&cab, &chase}) {
            (*view)["tag"] = "MainCamera";
            AddComponent(*view, J{{"type", "AudioListener"}, {"enabled", false}});
            AddComponent(*view, J{{"type", "CAL"}});
        }
        AddChild(cams, cab);
        AddChild(cams, chase);
        AddChild(cams, target);
        return cams;
    }

    static J Source(const std::string& clip, bool loop, bool playOnAwake, double blend, double volume,
                    bool enabled = true) {
        J a = {{"type", "AudioSource"}};
        if (!enabled) a["enabled"] = false;
        a["clip"] = clip;
        if (loop) a["loop"] = true;
        a["playOnAwake"] = playOnAwake;
        a["spatialBlend"] = R4(blend);
        a["volume"] = R4(volume);
        return a;
    }

    // The player's volume channel a source follows (the motor hum takes the model's own channel
    // from the sounds logic instead).
    static J Channel(const char* type) { return J{{"type", "TrollVolume"}, {"volumeType", type}}; }

    void Sounds(J& root) const {
        const double driven = m_.axles[m_.drive.front()];
        J motor = Object("motorSound", "MotorSound");
        motor["position"] = At(driven, 1.5, 0);
        // Off until the sounds logic finds power and motion.
        AddComponent(motor, Source("sounds/motor_hum.wav", true, true, 0.8, 0.7, false));
        AddChild(root, motor);

        J horn = Object("horn", "Horn");
        horn["active"] = false;
        horn["position"] = At(0.2, 0.8, 0);
        AddComponent(horn, Source("sounds/horn.wav", true, true, 0.8, 0.9));
        AddComponent(horn, Channel("Horn"));
        AddChild(root, horn);

        J comp = Object("compressor", "Compressor");
        comp["active"] = false;
        comp["position"] = At(m_.FrontBodyEnd() / 2, 0.6, -0.6);
        AddComponent(comp, Source("sounds/compressor.wav", true, true, 0.9, 0.6));
        AddComponent(comp, Channel("Compessor"));
        AddChild(root, comp);

        // The doors companion plays its opening and closing clips (and the contactor clicks) here.
        J door = Object("doorSound", "DoorSound");
        door["position"] =
            At(m_.doors[std::min<size_t>(1, m_.doors.size() - 1)].at, 1.5, -(m_.width / 2 - 0.25));
        AddComponent(
            door, J{{"type", "AudioSource"}, {"playOnAwake", false}, {"spatialBlend", 0.8}, {"volume", 0.8}});
        AddComponent(door, Channel("Doors"));
        AddChild(root, door);
    }

    // ---- doors: leaves painted like the body and swung inwards by their animators, a point outside
    // for boarders to walk to, a doorway volume they board through
    static J LeafController(double openAngle) {
        auto state = [](const char* name, double angle) {
            return J{{"name", name},
                     {"tracks", J::array({J{{"property", "localRotation"},
                                            {"from", Vec(0, angle, 0)},
                                            {"to", Vec(0, angle, 0)}}})}};
        };
        auto transition = [](const char* from, const char* to, const char* when) {
            return J{{"from", from},
                     {"to", to},
                     {"duration", 1.2},
                     {"conditions", J::array({J{{"parameter", when}}})}};
        };
        return J{{"name", "DoorLeaf"},
                 {"parameters", J::array({J{{"name", "Open"}}, J{{"name", "Close"}, {"defaultValue", 1}}})},
                 {"states", J::array({state("Closed", 0), state("Opened", openAngle)})},
                 {"transitions", J::array({transition("Closed", "Opened", "Open"),
                                           transition("Opened", "Closed", "Close")})}};
    }

    void Doors(J& root, J& trailer) const {
        const double hw = m_.width / 2, y0 = m_.DoorBottom(), y1 = m_.DoorTop();
        const double cy = (y0 + y1) / 2, h = y1 - y0;
        const BodyMap map(m_);
        for (size_t i = 0; i < m_.doors.size(); ++i) {
            const DoorSpec& d = m_.doors[i];
            const bool onTrailer = OnTrailer(d.at);
            J& parent = onTrailer ? trailer : root;
            const std::string num = std::to_string(i + 1);
            for (const Leaf& l : LeavesOf(static_cast<int>(i))) {
                const double dir = l.front ? 1 : -1;
                const double centreS = l.hinge + dir * l.length / 2;
                auto uvOf = [&](P3 nrm, P3 p, double& u, double& v) {
                    if (nrm.x < -0.5)
                        RegionUv(Region::Right, map.Right(centreS + p.z, cy + p.y), u, v);
                    else
                        RegionUv(Region::Inner, {0.5, 0.5}, u, v);
                };
                const double len = l.length - 0.01;
                MeshData mesh = BoxMesh({-0.02, -h / 2, -len / 2}, {0.02, h / 2, len / 2}, uvOf);
                J leaf = Object(l.id, l.id);
                leaf["position"] = At(l.hinge, cy, -(hw + 0.025), onTrailer);
                AddComponent(leaf, J{{"type", "Animator"}, {"controller", LeafController(dir * 85)}});
                J panel = Object(l.id + "Panel", "Leaf");
                panel["position"] = Vec(0, 0, dir * l.length / 2);
                AddComponent(panel, J{{"type", "MeshFilter"}, {"mesh", mesh.ToJson()}});
                AddComponent(panel, Renderer(BodyMaterial()));
                AddChild(leaf, panel);
                AddChild(parent, leaf);
            }
            J pos = Object("doorPos" + num, "DoorPos" + num);
            pos["position"] = At(d.at, 0, -(hw + 0.95), onTrailer);
            AddChild(parent, pos);
            J way = Object("doorway" + num, "Doorway" + num);
            way["tag"] = "Door";
            way["position"] = At(d.at, 0.9, -(hw + 0.5), onTrailer);
            AddComponent(way,
                         J{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec(1.2, 1.8, d.width)}});
            AddComponent(way, J{{"type", "Door"}, {"troll", RefTo("root")}});
            AddChild(parent, way);
        }
    }

    // ---- lamps: groups switched as a whole, off until the lights logic turns them on
    J LampGroup(const std::string& id, const std::string& name) const {
        J g = Object(id, name);
        g["active"] = false;
        return g;
    }
    enum class LampColor { Amber, Red, White };
    static J Lamp(const std::string& name, J size, J position, LampColor c) {
        // The lit lamp materials the reference bus uses too (named materials are shared).
        J material =
            c == LampColor::Amber
                ? J{{"name", "LampAmberLit"}, {"color", Vec(1, 0.6, 0.1)}, {"emission", Vec(1.6, 0.8, 0.1)}}
            : c == LampColor::Red
                ? J{{"name", "LampRedLit"}, {"color", Vec(1, 0.1, 0.08)}, {"emission", Vec(1.6, 0.1, 0.05)}}
                : J{{"name", "LampWhiteLit"}, {"color", Vec(1, 1, 0.95)}, {"emission", Vec(1.4, 1.4, 1.3)}};
        return Primitive(name, J{{"primitive", "Box"}, {"size", std::move(size)}}, material,
                         std::move(position), false);
    }

    // Head lamps of the model's style: the housings always there, the lit lenses in the group.
    void HeadLamps(J& root, J& group) const {
        const CapFrame f = FrontCapFrame(m_);
        const double c = m_.clearance, hw = f.halfWidth;
        J housings = Object("", "HeadLampHousings");
        for (int side : {1, -1}) {
            const std::string k = side > 0 ? "L" : "R";
            if (m_.lamps == "round") {
                // Old fronts: one round lamp a side (two on the wide flat fronts), in a chrome rim.
                const int n = m_.front == "flat" && !m_.towTruck.present ? 2 : 1;
                for (int i = 0; i < n; ++i) {
                    const double x = side * (hw - 0.26 - i * 0.27), y = c + 0.5;
                    J rim = Primitive(
                        "Rim" + k,
                        J{{"primitive", "Cylinder"}, {"radius", 0.12}, {"height", 0.06}, {"segments", 14}},
                        Plain({0.8, 0.8, 0.82}, 0.9), At(-0.01, y, x));
                    rim["rotation"] = J{{"euler", Vec(90, 0, 0)}};
                    AddChild(housings, rim);
                    J lens = Lamp("HeadLight" + k, J::array({0.16, 0.02, 0.16}), At(-0.045, y, x),
                                  LampColor::White);
                    lens["components"][0]["mesh"] =
                        J{{"primitive", "Cylinder"}, {"radius", 0.09}, {"height", 0.02}, {"segments", 14}};
                    lens["rotation"] = J{{"euler", Vec(90, 0, 0)}};
                    AddChild(group, lens);
                }
            } else if (m_.lamps == "rect") {
                AddChild(housings, Primitive("Housing" + k, BoxShape(0.4, 0.2, 0.04), Plain(kDark, 0.8),
                                             At(-0.01, c + 0.49, side * (hw - 0.3))));
                AddChild(group, Lamp("HeadLight" + k, Vec(0.34, 0.14, 0.03),
                                     At(-0.035, c + 0.49, side * (hw - 0.3)), LampColor::White));
            } else {
                // A light strip sweeping in from the corner.
                AddChild(housings, Primitive("Housing" + k, BoxShape(0.72, 0.12, 0.04), Plain(kDark, 0.9),
                                             At(-0.01, c + 0.6, side * (hw - 0.42))));
                AddChild(group, Lamp("HeadLight" + k, Vec(0.66, 0.07, 0.03),
                                     At(-0.035, c + 0.6, side * (hw - 0.42)), LampColor::White));
            }
        }
        AddChild(root, housings);
    }

    void Lamps(J& root, J& trailer) const {
        const CapFrame f = FrontCapFrame(m_), r = RearCapFrame(m_);
        const bool art = m_.articulated.present;
        const double c = m_.clearance, L = m_.length;
        J head = LampGroup("headLights", "HeadLights");
        HeadLamps(root, head);
        AddChild(root, head);

        // Indicators: front and side repeater on the front body, rear lamp on the last body.
        for (int side : {1, -1}) {
            const std::string k = side > 0 ? "Left" : "Right";
            const std::string id = side > 0 ? "blinkersLeft" : "blinkersRight";
            J front = LampGroup(id, "Blinkers" + k);
            AddComponent(front, J{{"type", "Blinkers"}});
            AddChild(front, Lamp("Front", Vec(0.1, 0.14, 0.03),
                                 At(-0.015, c + 0.49, side * (f.halfWidth - 0.07)), LampColor::Amber));
            AddChild(front, Lamp("Side", Vec(0.02, 0.06, 0.16),
                                 At(0.9, c + 0.6, side * (m_.width / 2 + 0.01)), LampColor::Amber));
            J rearLamp = Lamp("Rear", Vec(0.2, 0.1, 0.03),
                              At(L + 0.015, c + 0.9, side * (r.halfWidth - 0.2), art), LampColor::Amber);
            if (art) {
                J back = LampGroup(id + "Rear", "Blinkers" + k);
                AddComponent(back, J{{"type", "Blinkers"}});
                AddChild(back, rearLamp);
                AddChild(trailer, back);
            } else {
                AddChild(front, rearLamp);
            }
            AddChild(root, front);
        }

        J& rearParent = art ? trailer : root;
        J brake = LampGroup("brakeLights", "BrakeLights");
        J reverse = LampGroup("reverseLights", "ReverseLights");
        for (int side : {1, -1}) {
            const std::string k = side > 0 ? "L" : "R";
            AddChild(brake, Lamp("BrakeLight" + k, Vec(0.22, 0.12, 0.03),
                                 At(L + 0.015, c + 0.72, side * (r.halfWidth - 0.2), art), LampColor::Red));
            AddChild(reverse,
                     Lamp("ReverseLight" + k, Vec(0.22, 0.1, 0.03),
                          At(L + 0.015, c + 0.53, side * (r.halfWidth - 0.2), art), LampColor::White));
        }
        AddChild(rearParent, brake);
        AddChild(rearParent, reverse);
    }

    // ---- towing: every model can be towed by its front; the tow truck also carries its own gear
    void Towing(J& root) const {
        // The trigger stands a little proud of the front face, so that the probe meets it before the
        // body's own box.
        J trig = Object("towTrigger", "TowTrigger");
        trig["tag"] = "TowTrigger";
        trig["position"] = At(0.22, kRootHeight, 0);
        AddComponent(trig, J{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec(1.2, 0.8, 0.5)}});
        AddComponent(trig, J{{"type", "TowTrigger"}});
        AddChild(root, trig);
        J point = Object("towPoint", "TowPoint");
        point["position"] = At(-0.05, 0.55, 0);
        AddChild(root, point);
        if (!m_.towTruck.present) return;

        const double L = m_.length;
        J probe = Object("towProbe", "TowProbe");  // looks backwards, along the body's +Z
        probe["position"] = At(L, kRootHeight, 0);
        AddChild(root, probe);
        J hitch = Object("hitch", "Hitch");
        hitch["position"] = At(L + 0.05, 0.55, 0);
        AddChild(root, hitch);
        J bar = Object("towBar", "TowBar");
        bar["active"] = false;
        bar["position"] = At(L + 0.05, 0.55, 0);
        AddChild(bar, Primitive("BarMesh", BoxShape(0.12, 0.12, kTowBarLength), Plain(kDark),
                                Vec(0, 0, kTowBarLength / 2)));
        AddChild(root, bar);
    }

    // The tow truck's coupling gear; every other model can be towed by it. The joint pivots at the
    // truck's hitch and holds the towed bus a bar's length ahead of its tow point: a pivot at the far
    // end of a bar fixed to the truck would swing the bus's nose sideways with every turn of the
    // truck, and the bus's front tyres would hold the truck from turning.
    J TowedComponent() const {
        return J{{"type", "Towed"},
                 {"botBrake", RefTo("root", "BotBrake")},
                 {"connectedAnchor", At(-0.05 - kTowBarLength, 0.55, 0)},
                 {"followSteering", R4(FollowSteering())}};
    }
    // The towed bus turns about its rear axle, held at the joint d metres ahead of it: its front
    // wheels roll without sliding when they turn by (wheelbase / d) times the angle between the two
    // vehicles, which puts the truck's root about kTruckRootToHitch times that angle to the side.
    double FollowSteering() const {
        const double rear = m_.axles[m_.FrontAxleCount() - 1], wheelbase = rear - m_.axles[0];
        const double d = rear + 0.05 + kTowBarLength;
        const double degreesPerMetre = wheelbase / d * 180 / M_PI / kTruckRootToHitch;
        return std::round(degreesPerMetre / t_.steer * 1000) / 1000;
    }
    J KtgComponent() const {
        const double L = m_.length;
        return J{
            {"type", "KTG"},
            {"scepka", RefTo("towBar")},
            {"trigger", RefTo("towProbe")},
            {"jointAnchor", At(L + 0.05, 0.55, 0)},
            // A green post in the gap the probe looks into, while a vehicle is in reach; it stands
            // above the roofs, so the chase view sees it over the bus behind.
            {"position", At(L + 1.2, 2.3, 0)},
            {"height", 4.6},
            {"radius", 0.12},
            {"triggerMaterial",
             J{{"name", "TowMarker"}, {"color", Col({0.2, 0.85, 0.3})}, {"emission", Col({0.1, 0.6, 0.2})}}},
            {"towingSpeed", 4}};
    }

    // ---- what makes the shape recognisable beyond the shell
    // s of the front face at height y (the windscreen may lean back).
    double FaceS(double y) const { return RakeShift(m_, sections_.front(), y); }
    Rgb Shade(const Rgb& c, double k) const { return {c.r * k, c.g * k, c.b * k}; }

    void Extras(J& root) const {
        Bumpers(root);
        Mirrors(root);
        if (m_.visor) Visor(root);
        RouteBoards(root);
        if (m_.towTruck.present) {
            TowFrame(root);
            return;
        }
        RoofGear(root);
    }

    void Bumpers(J& root) const {
        const CapFrame f = FrontCapFrame(m_);
        const double c = m_.clearance;
        auto make = [&](const std::string& name, double hw, double s, bool trailer) {
            if (m_.bumper == "moulded") {
                return Primitive(
                    name,
                    J{{"primitive", "RoundedBox"}, {"size", Vec(2 * hw + 0.06, 0.42, 0.22)}, {"bevel", 0.08}},
                    Plain(m_.colors.skirt, 0.35), At(s, c + 0.2, 0, trailer));
            }
            if (m_.bumper == "chrome")
                return Primitive(name, BoxShape(2 * hw + 0.1, 0.14, 0.1), Plain({0.78, 0.79, 0.8}, 0.9),
                                 At(s, c + 0.18, 0, trailer));
            return Primitive(name, BoxShape(2 * hw + 0.04, 0.24, 0.12), Plain({0.16, 0.16, 0.17}),
                             At(s, c + 0.15, 0, trailer));
        };
        const double depth = m_.bumper == "moulded" ? 0.09 : 0.04;
        AddChild(root, make("FrontBumper", f.halfWidth, -depth, false));
        if (!m_.articulated.present)
            AddChild(root, make("RearBumper", RearCapFrame(m_).halfWidth, m_.length + depth, false));
    }

    void Mirrors(J& root) const {
        const double H = m_.height, W = m_.width;
        // The working part: a camera looking back past each glass and the glass showing its picture,
        // switched on only on the vehicle under control.
        J assembly = Object("mirrors", "Mirrors");
        assembly["active"] = false;
        AddComponent(assembly, J{{"type", "Mirror"}});
        for (int side : {1, -1}) {
            const bool left = side > 0;
            J mirror = Object("", left ? "MirrorLeft" : "MirrorRight");
            J at, glass;  // the mirror's place on the body, the glass's middle from there
            double glassW = 0, glassH = 0;
            if (m_.mirrors == "horn") {
                // Curved arms from the roof corners, the glasses hanging ahead of the windscreen.
                const double y = H - 0.25;
                at = At(FaceS(y) - 0.05, y, side * (W / 2 - 0.12));
                AddChild(mirror,
                         Primitive("Arm", BoxShape(0.05, 0.05, 0.55), Plain(kDark), Vec(0, 0, -0.27)));
                AddChild(mirror,
                         Primitive("Drop", BoxShape(0.05, 0.5, 0.05), Plain(kDark), Vec(0, -0.25, -0.52)));
                glass = Vec(side * 0.05, -0.62, -0.55);
                glassW = 0.26, glassH = 0.36;
                AddChild(mirror,
                         Primitive("Glass", BoxShape(glassW, glassH, 0.06), Plain(kDark, 0.9), glass));
            } else {
                at = At(0.05, H - 0.75, side * (W / 2 + 0.12));
                AddChild(mirror, Primitive("Arm", BoxShape(0.26, 0.04, 0.04), Plain(kDark),
                                           Vec(-side * 0.1, 0.2, 0)));
                // The glass faces back, towards the driver's eyes.
                glass = Vec(0, 0, 0);
                glassW = 0.2, glassH = 0.32;
                AddChild(mirror,
                         Primitive("Glass", BoxShape(glassW, glassH, 0.05), Plain(kDark, 0.9), glass));
            }
            mirror["position"] = at;
            AddChild(root, mirror);

            auto sum = [&](int i, double extra) {
                return at[i].get<double>() + glass[i].get<double>() + extra;
            };
            J cam = Object(left ? "mirrorCameraLeft" : "mirrorCameraRight",
                           left ? "MirrorCameraLeft" : "MirrorCameraRight");
            cam["position"] = Vec(sum(0, side * 0.06), sum(1, 0), sum(2, 0.08));
            // Looking back (the body's +z) and a little outwards and down, as a driver sets them.
            cam["rotation"] = J{{"euler", Vec(3, side * 9, 0)}};
            AddComponent(cam, J{{"type", "Camera"},
                                {"fieldOfView", 32},
                                {"nearClipPlane", 0.2},
                                {"farClipPlane", 150},
                                {"depth", -10}});
            AddChild(assembly, cam);
            // The picture on the glass's back face; flipped left to right as a mirror shows it.
            J pic = Primitive(left ? "GlassPictureLeft" : "GlassPictureRight",
                              J{{"primitive", "Quad"}, {"size", Vec(glassW - 0.02, glassH - 0.02, 1)}},
                              J{{"shader", "Unlit/Texture"},
                                {"renderTexture", left ? "MirrorLeft" : "MirrorRight"},
                                {"textureScale", J::array({-1, 1})},
                                {"textureOffset", J::array({1, 0})}},
                              Vec(sum(0, 0), sum(1, 0), sum(2, m_.mirrors == "horn" ? 0.031 : 0.026)), false);
            pic["rotation"] = J{{"euler", Vec(0, 180, 0)}};
            AddChild(assembly, pic);
        }
        AddChild(root, assembly);
    }

    // A peak over the windscreen, the old streamliners' brow.
    void Visor(J& root) const {
        const CapFrame f = FrontCapFrame(m_);
        const double y = WindscreenTopY() + 0.04;
        AddChild(root, Primitive("Visor", BoxShape(2 * f.halfWidth - 0.3, 0.05, 0.32),
                                 Plain(m_.colors.stripe, 0.6), At(FaceS(y) - 0.14, y, 0)));
    }
    double WindscreenTopY() const { return FrontCapFrame(m_).top - 0.48; }

    // ---- route boards: number and destination on the front, both on the kerb side, the number at
    // the rear; they show the vehicle's route and glow with the head lamps
    J Board(const std::string& name, double w, double h, J position, const std::string& facing, bool number,
            bool destination, int pxW, int pxH) const {
        MeshData quad;
        const double hx = w / 2, hy = h / 2;
        auto corner = [&](double a, double b) {  // a, b in -1..1 across and up the board, as seen
            P3 p, n;
            double u = (a + 1) / 2, v = (b + 1) / 2;
            if (facing == "front") p = {a * hx, b * hy, 0}, n = {0, 0, -1};
            if (facing == "rear") p = {-a * hx, b * hy, 0}, n = {0, 0, 1};
            if (facing == "kerb") p = {0, b * hy, -a * hx}, n = {-1, 0, 0};
            return quad.Add(p, n, u, v);
        };
        const int i0 = corner(-1, -1), i1 = corner(1, -1), i2 = corner(1, 1), i3 = corner(-1, 1);
        const P3 behind = facing == "front" ? P3{0, 0, 1} : facing == "rear" ? P3{0, 0, -1} : P3{1, 0, 0};
        quad.Triangle(i0, i1, i2, behind);
        quad.Triangle(i0, i2, i3, behind);
        J o = Object("", name);
        o["position"] = std::move(position);
        AddComponent(o, J{{"type", "MeshFilter"}, {"mesh", quad.ToJson()}});
        AddComponent(o, Renderer(Plain({1, 1, 1}, 0.3), false));
        AddComponent(o, J{{"type", "RouteBoard"},
                          {"troll", RefTo("root", "Trolleybus")},
                          {"lamps", RefTo("headLights")},
                          {"showNumber", number},
                          {"showDestination", destination},
                          {"pixelWidth", pxW},
                          {"pixelHeight", pxH}});
        return o;
    }

    void RouteBoards(J& root) const {
        const CapFrame f = FrontCapFrame(m_);
        const double hw = f.halfWidth;
        J boards = Object("", "RouteBoards");
        if (m_.routeBox == "roof" && !m_.towTruck.present) {
            // A box on the front edge of the roof carries the front boards.
            const double y = m_.height + 0.2, s = FaceS(m_.height) + 0.25;
            AddChild(boards, Primitive("BoardBox", BoxShape(2 * hw - 0.3, 0.4, 0.5),
                                       Plain(m_.colors.roof, 0.4), At(s, y, 0)));
            AddChild(boards, Board("FrontNumber", 0.36, 0.3, At(s - 0.26, y, -(hw - 0.45)), "front", true,
                                   false, 96, 80));
            AddChild(boards, Board("FrontDestination", 2 * hw - 1.35, 0.3, At(s - 0.26, y, 0.2), "front",
                                   false, true, 384, 80));
        } else {
            const double y = f.top - 0.25;
            const double s = FaceS(y) - 0.012;
            const double sh = hw * 0.62;
            AddChild(boards,
                     Board("FrontNumber", 0.34, 0.28, At(s, y, -(sh - 0.17)), "front", true, false, 96, 80));
            AddChild(boards, Board("FrontDestination", 2 * sh - 0.42, 0.28, At(s, y, 0.21), "front", false,
                                   true, 384, 80));
        }
        // Kerb side: in the first window behind the front door, where boarders look.
        const DoorSpec& d = m_.doors.front();
        const double sideS = d.at + d.width / 2 + 0.75;
        if (!m_.towTruck.present || sideS + 0.5 < m_.towTruck.cabLength)
            AddChild(boards,
                     Board("SideBoard", 0.95, 0.32, At(sideS, m_.WindowTop() - 0.22, -(m_.width / 2 + 0.006)),
                           "kerb", true, true, 288, 96));
        if (!m_.articulated.present && !m_.towTruck.present) {
            const CapFrame r = RearCapFrame(m_);
            AddChild(boards, Board("RearNumber", 0.4, 0.32,
                                   At(m_.length + 0.012, m_.WindowTop() - 0.3, r.halfWidth - 0.7), "rear",
                                   true, false, 96, 80));
        }
        AddChild(root, boards);
    }

    // ---- traction gear on the roof, ahead of the pole bases where there is room
    void RoofGear(J& root) const {
        const double H = m_.height, end = MountS() - 0.5;
        const Rgb gear = m_.colors.roof;
        if (m_.roofGear == "pod") {
            // One long rounded shroud over everything, from behind the windscreen to the pole bases.
            const double s0 = std::max(0.9, FaceS(H) + 0.6), len = end + 0.3 - s0;
            if (len < 1) return;
            AddChild(root,
                     Primitive("RoofPod",
                               J{{"primitive", "RoundedBox"}, {"size", Vec(2.1, 0.5, len)}, {"bevel", 0.2}},
                               Plain(gear, 0.45), At(s0 + len / 2, H + 0.22, 0)));
            return;
        }
        if (m_.roofGear == "fairing") {
            const double len = std::min(4.0, end - 1.2);
            if (len < 0.8) return;
            AddChild(root,
                     Primitive("RoofFairing",
                               J{{"primitive", "RoundedBox"}, {"size", Vec(1.8, 0.3, len)}, {"bevel", 0.1}},
                               Plain(Shade(gear, 0.92), 0.4), At(end - len / 2, H + 0.13, 0)));
            return;
        }
        // Separate cases of the old buses: the resistor box, the converter, the contactor case.
        const double sizes[][3] = {{1.4, 0.3, 1.3}, {1.0, 0.26, 0.9}, {1.2, 0.22, 0.7}};
        double s = end;
        J cases = Object("", "RoofCases");
        for (int i = 0; i < 3; ++i) {
            const double len = sizes[i][2];
            if (s - len < 1.2) break;
            AddChild(cases, Primitive("Case", BoxShape(sizes[i][0], sizes[i][1], len),
                                      Plain(i == 0 ? Rgb{0.35, 0.36, 0.37} : Shade(gear, 0.85), 0.3),
                                      At(s - len / 2, H + sizes[i][1] / 2 - 0.02, i == 1 ? 0.35 : 0)));
            s -= len + 0.35;
        }
        AddChild(root, cases);
    }

    // A frame behind the cab carries the pole bases; one at the rear of the bed the hooks.
    void TowFrame(J& root) const {
        const double H = m_.height, bed = m_.towTruck.bedHeight, s = MountS(), sr = HookS();
        J stand = Object("", "PoleStand");
        for (int side : {1, -1})
            AddChild(stand, Primitive("Post", BoxShape(0.1, H - bed, 0.1), Plain(kMetal),
                                      At(s, (H + bed) / 2, side * 0.6)));
        AddChild(stand, Primitive("Beam", BoxShape(1.4, 0.1, 0.5), Plain(kMetal), At(s, H + 0.04, 0)));
        for (int side : {1, -1})
            AddChild(stand, Primitive("HookPost", BoxShape(0.08, H + 0.2 - bed, 0.08), Plain(kMetal),
                                      At(sr, (H + 0.2 + bed) / 2, side * 0.3)));
        AddChild(root, stand);
    }

    // ---- the rear section of an articulated model
    // Its axle steers by the sideways offset of the front body's last axle (a metres ahead of the
    // joint) in its own frame. In a steady turn of radius R that offset is about a(a+b)/R, with b
    // the rear axle behind the joint; the axle runs in the front body's track when it turns by
    // b/(2R): the gain is the ratio of the two.
    double TrailerSteerGain() const {
        const double a = m_.articulated.joint - m_.axles[m_.FrontAxleCount() - 1];
        const double b = m_.axles.back() - m_.articulated.joint;
        return std::round(180 / M_PI * b / (2 * a * (a + b)) * 10) / 10;
    }
    J PricepComponent() const {
        J wheels = J::array();
        for (int a = m_.FrontAxleCount(); a < static_cast<int>(m_.axles.size()); ++a)
            for (const char* side : {"L", "R"}) wheels.push_back(RefTo(WheelId(a) + side, "WheelCollider"));
        // The rear axle brakes its own share of the section's mass at the service deceleration.
        const double brake =
            std::round(m_.brakeDecel * m_.articulated.trailerMass * m_.wheelRadius / 2 / 100) * 100;
        return J{{"type", "Pricep"},
                 {"trolleybus", RefTo("root", "Trolleybus")},
                 {"Wheels", wheels},
                 {"trollAnchor", RefTo("trailerAim")},
                 {"maxSteeringAngle", R4(TrailerSteerGain())},
                 {"brakeTorque", R4(brake)},
                 {"bellows", RefTo("bellows")}};
    }

    J Trailer() const {
        const double start = m_.TrailerBodyStart(), L = m_.length, c = m_.clearance, H = m_.height;
        J tr = Object("trailer", "Trailer");
        tr["tag"] = "Trolleybus";
        tr["layer"] = 6;
        tr["position"] = At(m_.articulated.joint, kRootHeight, 0);
        AddComponent(
            tr, J{{"type", "Rigidbody"}, {"mass", R4(m_.articulated.trailerMass)}, {"angularDrag", 0.3}});
        AddComponent(tr, J{{"type", "BoxCollider"},
                           {"center", At((start + L) / 2, (c + H) / 2, 0, true)},
                           {"size", Vec(m_.width, H - c, L - start)}});
        AddComponent(tr, J{{"type", "BotBrake"}, {"troll", RefTo("root")}, {"isTrailer", true}});
        // Held at the joint: no play, free to turn ±45° about the vertical, a little pitch and roll.
        AddComponent(tr, J{{"type", "ConfigurableJoint"},
                           {"connectedBody", RefTo("root")},
                           {"anchor", Vec(0, 0, 0)},
                           {"xMotion", "Locked"},
                           {"yMotion", "Locked"},
                           {"zMotion", "Locked"},
                           {"angularXMotion", "Limited"},
                           {"angularYMotion", "Limited"},
                           {"angularZMotion", "Limited"},
                           {"lowAngularXLimit", J{{"limit", -8}}},
                           {"highAngularXLimit", J{{"limit", 8}}},
                           {"angularYLimit", J{{"limit", 45}}},
                           {"angularZLimit", J{{"limit", 5}}}});
        AddComponent(tr, PricepComponent());
        AddChild(tr, BodyObject("trailerBody", true));
        for (int a = m_.FrontAxleCount(); a < static_cast<int>(m_.axles.size()); ++a) Wheels(tr, a);
        // The bellows over the gap between the sections, turned half way between them.
        J bellows = Primitive("Bellows", BoxShape(m_.width - 0.14, H - c - 0.3, kJointGap + 0.3),
                              Plain(kDark, 0.2), At(m_.articulated.joint, (c + H) / 2 - 0.05, 0, true));
        bellows["id"] = "bellows";
        for (double dz : {-0.24, 0.0, 0.24})
            AddChild(bellows, Primitive("Fold", BoxShape(m_.width - 0.08, H - c - 0.26, 0.05),
                                        Plain({0.2, 0.2, 0.21}, 0.2), Vec(0, 0, dz)));
        AddChild(tr, bellows);
        if (!m_.towTruck.present) {
            const CapFrame r = RearCapFrame(m_);
            AddChild(tr, Primitive("RearBumper", BoxShape(2 * r.halfWidth + 0.04, 0.28, 0.1),
                                   Plain({0.16, 0.16, 0.17}), At(L + 0.03, c + 0.16, 0, true)));
        }
        return tr;
    }

    const Model& m_;
    Tuning t_;
    std::vector<Section> sections_;
};

}  // namespace

std::string LiveryPath(const Model& m) {
    return "liveries/" + m.name + "/default.png";
}
std::string LayoutGuidePath(const Model& m) {
    return "liveries/" + m.name + "/layout.png";
}

J BuildTemplate(const Model& m) {
    return Builder(m).Build();
}

std::string TemplateText(const Model& m) {
    const Tuning t = Tune(m);
    char buf[1024];
    std::string head =
        "// " + m.name +
        ": made by tools/vehiclegen from content/vehicles/models.json; change the table or the "
        "tool,\n// not this file (the build writes it again).\n//\n";
    std::snprintf(buf, sizeof buf,
                  "// %.2f x %.2f x %.2f m, %.0f kg%s%s%s. Motor %.0f N·m per driven wheel, top %.1f m/s,\n"
                  "// brakes %.0f N·m per wheel (%.0f on the service brake), springs %.0f..%.0f N/m.\n",
                  m.length, m.width, m.height, m.mass, m.articulated.present ? ", articulated" : "",
                  m.towTruck.present ? ", tow truck" : "", m.battery > 0 ? ", traction battery" : "",
                  t.motorTorque, m.maxSpeed, t.brakeTorque, t.serviceBrakeTorque,
                  *std::min_element(t.spring.begin(), t.spring.end()),
                  *std::max_element(t.spring.begin(), t.spring.end()));
    head += buf;
    head +=
        "// Frame: the root sits 1 m above the road and 1.3 m behind the front face; the body drives\n"
        "// towards its local -Z and +X is the driver's left (doors on -X).\n";
    return head + FormatJson(BuildTemplate(m));
}

}  // namespace vehiclegen
