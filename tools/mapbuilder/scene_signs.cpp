// Signs with writing on them: the name and routes of a stop on its pole, and the names of the
// streets ahead at every junction. The game draws each plate's text (a SignPlate component); the
// builder gives the plate's face, size and lines.
#include <set>

#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

namespace {
// A w x h quad facing its local -Z, its picture the right way round for someone looking at it.
Json PlateFace(double w, double h) {
    const double x = w / 2, y = h / 2;
    Json m;
    m["vertices"] = Json::array({Mm(-x), Mm(-y), 0, Mm(x), Mm(-y), 0, Mm(x), Mm(y), 0, Mm(-x), Mm(y), 0});
    m["normals"] = Json::array({0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1});
    m["uv"] = Json::array({0, 0, 1, 0, 1, 1, 0, 1});
    m["triangles"] = Json::array({0, 2, 1, 0, 3, 2});
    return m;
}
}  // namespace

// A plate of w x h metres whose writing faces its local +Z (and again on its back), on a thin board.
Json SceneWriter::SignPlate(const std::string& name, double w, double h,
                            const std::vector<std::string>& lines, Json background, Json ink, int pixelWidth,
                            int pixelHeight) {
    Json plate = Obj(name);
    AddComponent(plate, MeshFilter(BoxMesh(w + 0.04, h + 0.04, 0.03)));
    AddComponent(plate, Renderer(M("signalPole"), false));
    for (int side : {1, -1}) {
        Json face = Obj(side > 0 ? "Front" : "Back");
        face["position"] = V3(0, 0, 0.02 * side);
        if (side > 0) face["rotation"] = Yaw(180);  // the quad faces -Z: turned, it faces +Z
        AddComponent(face, MeshFilter(PlateFace(w, h)));
        Json r = Renderer(M("plate"), false);
        AddComponent(face, r);
        Json c;
        c["type"] = "SignPlate";
        c["lines"] = lines;
        c["background"] = background;
        c["ink"] = ink;
        c["pixelWidth"] = pixelWidth;
        c["pixelHeight"] = pixelHeight;
        AddComponent(face, c);
        AddChild(plate, face);
    }
    return plate;
}

// Before every junction, on the right-hand kerb of each approach: a post with the names of the other
// streets that meet there, facing the drivers coming up to it.
Json SceneWriter::StreetSigns() {
    Json root = Obj("Street signs");
    for (size_t n = 0; n < city_.nodes.size(); ++n) {
        const int node = static_cast<int>(n);
        std::vector<EndAt> ends = EndsAt(node);
        if (ends.size() < 3) continue;
        for (const EndAt& e : ends) {
            const std::string& own = city_.edges[static_cast<size_t>(e.edge)].street;
            std::vector<std::string> names;
            std::set<std::string> seen{own};
            for (const EndAt& other : ends) {
                const std::string& s = city_.edges[static_cast<size_t>(other.edge)].street;
                if (seen.insert(s).second) names.push_back(s);
            }
            if (names.empty()) continue;
            // Traffic arrives against `away`; its right-hand kerb is on the right of -away.
            const Vec2 toward = -e.away, right = toward.Right();
            const double kerb = e.halfL + 0.5;  // the arriving side's half of the road
            Json post = Obj(city_.NodeName(node) + " street sign on " + own);
            // Out on the pavement and ahead of the signal mast, which would hide it.
            post["position"] = At(e.p + right * (kerb + 2.6) - toward * 9.0, 0);
            post["rotation"] = Yaw(YawAlong(-toward));
            // The plate sits on top of its post: the post ends under the plate's board and hides
            // none of the writing.
            const double h = 0.32 + 0.26 * static_cast<double>(names.size() - 1);
            const double poleTop = 3.0 - h - 0.02;
            Json pole = Obj("Pole");
            pole["position"] = V3(0, poleTop / 2, 0);
            AddComponent(pole, MeshFilter(Cylinder(0.05, poleTop, 8)));
            AddComponent(pole, Renderer(M("signalPole")));
            AddChild(post, pole);
            Json plate = SignPlate("Plate", 1.7, h, names, Col(0.1, 0.28, 0.62), Col(1, 1, 1), 320,
                                   static_cast<int>(60 * names.size()));
            plate["position"] = V3(0, 3.0 - h / 2, 0);
            AddChild(post, plate);
            AddChild(root, post);
        }
    }
    return root;
}

}  // namespace mapbuilder::writer
