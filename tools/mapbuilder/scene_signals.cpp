// Signal heads of the traffic lights. Each approach has a head on its mast at the kerb, at a
// driver's eye height a few metres before the stop line, and a second one hanging from the mast's
// arm over the middle of its lanes, above the trolley wires, so that the lights of a junction can be
// read from far off in the chase view and from the cab. A head is a black backplate with a white
// rim, a housing with three dark lenses and visors, and the three lamps the traffic light switches.
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

namespace {
// Height of the arm and of the hanging head's centre: the head's lower edge stays above the
// trolley wires (5.8 m) and the raised poles.
constexpr double kArmHeight = 8.4;
constexpr double kHangingHead = 7.3;
constexpr double kHangingScale = 1.8;
constexpr double kMastHead = 3.9;
}  // namespace

// A head facing its local +Z, centred on its local origin; `scale` 1 is about a real head's size.
// Its lamps get the ids lampId + "_red", "_yellow" and "_green".
Json SceneWriter::SignalHead(const std::string& name, const std::string& lampId, double scale) {
    const double s = scale;
    Json head = Obj(name);
    AddChild(head,
             Box("Backplate rim", {0, -0.04 * s}, 0, 0, 0.98 * s, 1.6 * s, 0.02, M("signalRim"), false));
    AddChild(head, Box("Backplate", {0, -0.02 * s}, 0, 0, 0.9 * s, 1.52 * s, 0.03, M("signal"), false));
    AddChild(head, Box("Housing", {0, 0.06 * s}, 0, 0, 0.42 * s, 1.24 * s, 0.24 * s, M("signal"), false));
    const char* names[3] = {"Red", "Yellow", "Green"};
    const char* mats[3] = {"red", "yellow", "green"};
    for (int k = 0; k < 3; ++k) {
        const double y = (0.4 - 0.4 * k) * s;
        Json lens = Obj(std::string(names[k]) + " lens");
        lens["position"] = V3(0, y, 0.17 * s);
        AddComponent(lens, MeshFilter(Sphere(0.15 * s, 12)));
        AddComponent(lens, Renderer(M("lens"), false));
        AddChild(head, lens);
        AddChild(head, Box(std::string(names[k]) + " visor", {0, 0.3 * s}, y + 0.17 * s, 0, 0.38 * s,
                           0.03 * s, 0.26 * s, M("signal"), false));
        Json lamp;
        lamp["id"] = lampId + "_" + mats[k];
        lamp["name"] = names[k];
        lamp["position"] = V3(0, y, 0.19 * s);
        AddComponent(lamp, MeshFilter(Sphere(0.16 * s, 12)));
        AddComponent(lamp, Renderer(M(mats[k]), false));
        // The glow round a lit lamp, as the eye sees a signal from afar: a disc facing the road.
        Json glow = Obj("Glow");
        glow["position"] = V3(0, 0, 0.02 * s);
        glow["rotation"]["euler"] = Json::array({90, 0, 0});
        AddComponent(glow, MeshFilter(Cylinder(0.26 * s, 0.01, 16)));
        AddComponent(glow, Renderer(M(mats[k]), false));
        AddChild(lamp, glow);
        AddChild(head, lamp);
        ids_.insert(lampId + "_" + mats[k]);
    }
    return head;
}

// The mast of one approach with its arm over the lanes, in the junction's frame. `foot` is the mast's
// place, `over` the point above the lanes' middle the arm reaches, `toward` the heading of the
// approaching traffic (the heads face against it).
Json SceneWriter::SignalMast(const std::string& label, const std::string& gid, Vec2 foot, Vec2 over,
                             Vec2 toward) {
    Json mast = Obj(label + " signal");
    mast["position"] = V3(foot, 0);
    mast["rotation"] = Yaw(YawAlong(-toward));
    Json column = Obj("Mast");
    column["position"] = V3(0, kArmHeight / 2, 0);
    AddComponent(column, MeshFilter(Cylinder(0.11, kArmHeight, 10)));
    AddComponent(column, Renderer(M("signalPole")));
    AddChild(mast, column);
    Json near = SignalHead("Head", gid, 1.4);
    near["position"] = V3(0, kMastHead, 0.12);
    AddChild(mast, near);

    // The arm and the hanging head: placed in the junction's frame along the line to `over`.
    Json arm = Obj(label + " signal arm");
    const Vec2 across = over - foot;
    const double reach = across.Length();
    arm["position"] = V3(foot + across * 0.5, kArmHeight);
    arm["rotation"] = Yaw(YawAlong(across));
    AddComponent(arm, MeshFilter(BoxMesh(0.12, 0.14, reach + 0.1)));
    AddComponent(arm, Renderer(M("signalPole")));
    Json hanging = Obj(label + " overhead signal");
    hanging["position"] = V3(over, kHangingHead);
    hanging["rotation"] = Yaw(YawAlong(-toward));
    Json hanger = Obj("Hanger");
    hanger["position"] = V3(0, (kArmHeight - kHangingHead) / 2 + 0.6, 0);
    AddComponent(hanger, MeshFilter(Cylinder(0.03, kArmHeight - kHangingHead - 1.2 + 0.2, 6)));
    AddComponent(hanger, Renderer(M("signalPole"), false));
    AddChild(hanging, hanger);
    AddChild(hanging, SignalHead("Head", gid + "_oh", kHangingScale));
    Json out = Obj(label + " signals");
    AddChild(out, mast);
    AddChild(out, arm);
    AddChild(out, hanging);
    return out;
}

}  // namespace mapbuilder::writer
