/*
 * Builds a tram's object tree as JSON and prints it under a comment header. TramBuilder makes a
 * root holding three siblings: the body, with shell, hull, pantograph and lamps under it, and the
 * two bogies with their wheelsets. Components point at objects by id strings, so an id and the
 * references to it must change together. Positions along the tram go through Z(), which turns the
 * model's distances from the front face into the tram's frame.
 */
#include "tools/vehiclegen/tram.h"

#include <cstdio>

#include "tools/vehiclegen/json_out.h"
#include "tools/vehiclegen/mesh.h"
#include "tools/vehiclegen/shape.h"
#include "tools/vehiclegen/vehicle.h"

namespace vehiclegen {

using J = eng::Json;

namespace {

J V(double x, double y, double z) {
    return J::array({R4(x), R4(y), R4(z)});
}
J Ref(const std::string& id) {
    return J{{"ref", id}};
}
// An empty id is left out, so such an object can't be the target of a Ref.
J Obj(const std::string& id, const std::string& name) {
    J o;
    if (!id.empty()) o["id"] = id;
    o["name"] = name;
    return o;
}
// The child is taken by value, so callers finish it before they hand it over.
void Add(J& o, J child) {
    if (!o.contains("children")) o["children"] = J::array();
    o["children"].push_back(std::move(child));
}
void Comp(J& o, J c) {
    if (!o.contains("components")) o["components"] = J::array();
    o["components"].push_back(std::move(c));
}
J Colour(double r, double g, double b, double gloss = 0.4) {
    return J{{"color", V(r, g, b)}, {"glossiness", gloss}};
}
// With no euler given, the rotation key is left out altogether. These parts carry no id.
J Mesh(const std::string& name, J mesh, J material, J position, J euler = nullptr) {
    J o = Obj("", name);
    o["position"] = std::move(position);
    if (!euler.is_null()) o["rotation"] = J{{"euler", std::move(euler)}};
    Comp(o, J{{"type", "MeshFilter"}, {"mesh", std::move(mesh)}});
    Comp(o, J{{"type", "MeshRenderer"}, {"materials", J::array({std::move(material)})}});
    return o;
}
J Box(double x, double y, double z) {
    return J{{"primitive", "Box"}, {"size", V(x, y, z)}};
}

constexpr double kGauge = 1.524;           // rail centres
constexpr double kBogieWheelBase = 1.94;   // axle to axle in a bogie
constexpr double kPantographHeight = 5.8;  // contact wire over the rails (the city's wires hang there)

// Frame: the body's origin lies on the rails under the rear bogie's centre, +Z towards the front,
// +X to the right. A point s metres behind the front face lies at z = rearS - s.
class TramBuilder {
public:
    // Needs at least one axle entry. With bogie centres at 2 and 10, the front bogie lands at z =
    // 8 and the rear one at 0.
    explicit TramBuilder(const Model& m) : m_(m), frontS_(m.axles.front()), rearS_(m.axles.back()) {}

    J Build() {
        J root = Obj("root", m_.name);
        J body = Obj("body", m_.name);
        Comp(body, J{{"type", "Tram"},
                     {"frontBogie", Ref("frontBogie")},
                     {"rearBogie", Ref("rearBogie")},
                     {"speed", 0}});
        // The rays reach a stopping distance and a half at cruising speed (the stop ramp takes 1 s).
        const double reach = std::max(3.0, 1.5 * m_.maxSpeed + 2);
        // At 10 m/s the reach is 17 m; the floor of 3 m only counts below about 0.67 m/s.
        Comp(body, J{{"type", "TramAI"},
                     {"lookPos", Ref("look")},
                     {"maxSpeed", R4(m_.maxSpeed)},
                     {"sensorLength", R4(reach)},
                     {"sensorSideOffset", 0.4},
                     {"sensorEndShift", 0.6},
                     {"tramParts", J::array({Ref("body"), Ref("frontBogie"), Ref("rearBogie")})},
                     {"bogies", J::array({Ref("frontBogie"), Ref("rearBogie")})}});
        Add(body, Shell());
        Add(body, Hull());
        Add(body, Pantograph());
        J look = Obj("look", "LookPos");
        // The ray origin sits 0.3 m ahead of the front face, which is also where the hull's box
        // ends, so it starts outside the tram's own hull.
        look["position"] = V(0, 1.2, Z(0) + 0.3);
        Add(body, look);
        // Must come before the body goes into the root, because Add takes the body by value.
        Lamps(body);
        Add(root, body);
        // The bogies hang on the root beside the body, not under it, so their positions are given
        // in the root's frame and don't follow from the body's.
        Add(root, BogieObject("frontBogie", "FrontBogie", Z(frontS_)));
        Add(root, BogieObject("rearBogie", "RearBogie", 0));
        return root;
    }

private:
    double Z(double s) const { return rearS_ - s; }

    // The trolleybus shell turned round: its mesh drives towards -Z with +X on the left.
    J Shell() const {
        MeshData mesh;
        // All sections go into one mesh on one object, so the shell is rigid whatever the model's
        // split.
        for (const Section& sec : SectionsOf(m_)) mesh.Append(SectionMesh(m_, sec));
        // The shift is baked into the mesh and the object's half turn acts after it: a point at s
        // moves to s - rearS, then turns to rearS - s, which is Z(s). Changing only one of the two
        // would put the shell off its bogies. The height needs no shift, as the origin lies on the
        // rails.
        mesh.Translate({0, 0, -rearS_});
        J o = Obj("shell", "Body");
        o["rotation"] = J{{"euler", V(0, 180, 0)}};
        Comp(o, J{{"type", "MeshFilter"}, {"mesh", mesh.ToJson()}});
        Comp(o, J{{"type", "MeshRenderer"},
                  {"materials", J::array({J{{"name", m_.name + " body"},
                                            {"mainTexture", LiveryPath(m_)},
                                            {"glossiness", 0.35}}})}});
        return o;
    }

    // What other vehicles' rays see: a trigger, so nothing bumps into a tram that moves without physics.
    J Hull() const {
        J o = Obj("hull", "Hull");
        o["tag"] = "Trolleybus";
        // The box is centred between the two end faces, not on the origin: a 15 m tram with its
        // rear bogie at 11.5 has its centre at z = 4. It starts at the body's clearance, leaving
        // the bogies' space below open.
        o["position"] = V(0, (m_.clearance + m_.height) / 2, (Z(0) + Z(m_.length)) / 2);
        Comp(o, J{{"type", "BoxCollider"},
                  {"isTrigger", true},
                  {"size", V(m_.width, m_.height - m_.clearance, m_.length)}});
        return o;
    }

    // A single-arm pantograph over the middle, raised to the contact wire.
    J Pantograph() const {
        const J frame = Colour(0.16, 0.16, 0.17, 0.5);
        const J copper = Colour(0.62, 0.42, 0.22, 0.6);
        const double roof = m_.height, mid = (Z(frontS_) + Z(rearS_)) / 2;
        // Derived from the roof so that the head meets the wire on any model: a 3.3 m roof gives
        // 2.15, which puts the middle of the head at 5.78 m and its upper face at 5.81 m.
        const double reach = kPantographHeight - roof - 0.35;  // from the hinge to the head
        J o = Obj("pantograph", "Pantograph");
        o["position"] = V(0, roof, mid);
        Add(o, Mesh("Base", Box(1.3, 0.12, 1.6), frame, V(0, 0.06, 0)));
        for (double x : {-0.45, 0.45})
            Add(o, Mesh("Insulator", Box(0.14, 0.2, 0.14), Colour(0.55, 0.25, 0.2), V(x, 0.2, 0.6)));
        // Lower arm leaning back from the hinge, upper arm forward to the head: a knee over the base.
        const double kneeZ = -0.9, kneeY = 0.35 + reach * 0.55;
        // Joins two points in the side plane with a box that stands along Y and is centred on
        // their midpoint. The tilt is measured from the vertical, positive towards +Z, hence
        // atan2(dz, dy). For the 3.3 m roof the lower arm has dz = -1.4 and dy = 1.23, so it is
        // 1.87 long and leans back 48.6°.
        auto arm = [&](const char* name, double z0, double y0, double z1, double y1) {
            const double dz = z1 - z0, dy = y1 - y0, len = std::sqrt(dz * dz + dy * dy);
            const double tilt = std::atan2(dz, dy) * 180.0 / 3.14159265358979;
            return Mesh(name, Box(0.08, len, 0.08), frame, V(0, (y0 + y1) / 2, (z0 + z1) / 2), V(tilt, 0, 0));
        };
        Add(o, arm("LowerArm", 0.5, 0.3, kneeZ, kneeY));
        // Starts at the very knee where the lower arm ends and finishes at the head's z, so moving
        // the knee or the head means changing both users of that point.
        Add(o, arm("UpperArm", kneeZ, kneeY, 0.15, reach + 0.3));
        Add(o, Mesh("Head", Box(1.6, 0.06, 0.12), copper, V(0, reach + 0.33, 0.15)));
        // The signs of the angles differ so that the outer end droops on both sides.
        for (double x : {-0.8, 0.8})
            Add(o, Mesh("Horn", Box(0.25, 0.05, 0.1), copper, V(x * 1.08, reach + 0.3, 0.15),
                        V(0, 0, x > 0 ? -25 : 25)));
        return o;
    }

    // Head lamps are spheres sunk almost to their middle in the front face; tail lamps are boxes
    // whose inner side is flush with the rear face. Having no ids, they can't be switched by
    // reference and keep their emissive material.
    void Lamps(J& body) const {
        const J lit = J{{"color", V(1, 0.95, 0.8)}, {"emission", V(0.9, 0.85, 0.6)}};
        const J tail = J{{"color", V(0.8, 0.08, 0.05)}, {"emission", V(0.6, 0.03, 0.02)}};
        const double y = m_.clearance + 0.45, x = m_.width / 2 - 0.35;
        for (double side : {-1.0, 1.0}) {
            Add(body, Mesh("HeadLamp", J{{"primitive", "Sphere"}, {"radius", 0.11}, {"segments", 10}}, lit,
                           V(side * x, y, Z(0) + 0.02)));
            Add(body, Mesh("TailLamp", Box(0.22, 0.14, 0.04), tail, V(side * x, y, Z(m_.length) - 0.02)));
        }
    }

    // A bogie: side frames and two axles of wheels that spin about their own axle as it rolls.
    J BogieObject(const std::string& id, const std::string& name, double z) const {
        const J frame = Colour(0.14, 0.14, 0.15, 0.3);
        const J steel = Colour(0.45, 0.45, 0.47, 0.6);
        // The axles are placed at this height, so the wheels just touch the rails at y = 0.
        const double r = m_.wheelRadius;
        J o = Obj(id, name);
        o["position"] = V(0, 0, z);
        J wheels = J::array();
        for (double side : {-1.0, 1.0})
            Add(o, Mesh("SideFrame", Box(0.12, 0.32, kBogieWheelBase + 0.9), frame,
                        V(side * (kGauge / 2 + 0.16), r, 0)));
        Add(o, Mesh("Bolster", Box(kGauge + 0.2, 0.25, 0.5), frame, V(0, r + 0.15, 0)));
        for (int a = 0; a < 2; ++a) {
            // The first axle is the one nearer the front, at +0.97, the second at -0.97.
            const double az = (a == 0 ? 1 : -1) * kBogieWheelBase / 2;
            J axle = Obj(id + "Axle" + std::to_string(a + 1), "Wheelset");
            axle["position"] = V(0, r, az);
            // Lays the wheelset on its side: the cylinders' Y axis now runs across the track.
            // Everything below is therefore placed along Y to move sideways, and the wheels sit at
            // ±0.762.
            axle["rotation"] = J{{"euler", V(0, 0, 90)}};
            Add(axle,
                Mesh("Axle",
                     J{{"primitive", "Cylinder"}, {"radius", 0.06}, {"height", R4(kGauge)}, {"segments", 6}},
                     steel, V(0, 0, 0)));
            for (double side : {-1.0, 1.0}) {
                Add(axle,
                    Mesh("Wheel",
                         J{{"primitive", "Cylinder"}, {"radius", R4(r)}, {"height", 0.12}, {"segments", 14}},
                         steel, V(0, side * kGauge / 2, 0)));
                // A spoke shows the wheel turning.
                Add(axle,
                    Mesh("Spoke", Box(0.05, 0.14, R4(r * 1.6)), frame, V(0, side * (kGauge / 2 + 0.04), 0)));
            }
            // Repeats the id given to the axle above. The bogie's own id as prefix keeps the names
            // of the two bogies apart, as in frontBogieAxle1 and rearBogieAxle1.
            wheels.push_back(Ref(id + "Axle" + std::to_string(a + 1)));
            Add(o, axle);
        }
        // The axis is in the wheelset's own frame, where Y is the axle line after the 90° turn.
        // Added after the loop, once the wheel list is complete.
        Comp(o, J{{"type", "Bogie"}, {"speed", 0}, {"axis", V(0, 1, 0)}, {"Wheels", wheels}});
        return o;
    }

    // Held by reference, so the model must outlive the builder; BuildTramTemplate uses the builder
    // within a single expression.
    const Model& m_;
    double frontS_, rearS_;
};

}  // namespace

J BuildTramTemplate(const Model& m) {
    return TramBuilder(m).Build();
}

std::string TramTemplateText(const Model& m) {
    // The header has to fit in 511 characters, name included: a cut one would lose its last line
    // break, and the first line of the JSON would run on inside the comment.
    char buf[512];
    std::snprintf(
        buf, sizeof buf,
        "// %s: a tram made by tools/vehiclegen from content/vehicles/trams.json; change the table or\n"
        "// the tool, not this file (the build writes it again).\n//\n"
        "// %.2f x %.2f x %.2f m, bogie centres %.2f m apart, cruising at %.1f m/s.\n"
        "// Frame: the container never moves; the body's origin lies on the rails under the rear\n"
        "// bogie, +Z towards the front, +X to the right (doors on +X).\n",
        m.name.c_str(), m.length, m.width, m.height, m.axles.back() - m.axles.front(), m.maxSpeed);
    return buf + FormatJson(BuildTramTemplate(m));
}

}  // namespace vehiclegen
