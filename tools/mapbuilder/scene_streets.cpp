// Streets: road surfaces with their markings, and the separators between directions.
#include "tools/mapbuilder/scene_writer.h"

namespace mapbuilder::writer {

// One street name can cover several edges, so the names of the two end nodes are added to tell its
// pieces apart. `e` must be a valid index into `city_.edges`; it is not checked here.
std::string SceneWriter::EdgeLabel(int e) const {
    const EdgeDesc& d = city_.edges[static_cast<size_t>(e)];
    return d.street + " " + city_.NodeName(d.from) + "-" + city_.NodeName(d.to);
}

// Builds one object per edge and hangs its surface, markings, kerbs and pavements under it, all
// laid along the trimmed centre line.
Json SceneWriter::Streets() {
    Json root = Obj("Streets");
    for (size_t i = 0; i < net_.edges.size(); ++i) {
        const EdgeGeo& g = net_.edges[i];
        // `net_.edges` and `city_.edges` are parallel: the same index gives an edge's geometry and
        // its description.
        const EdgeDesc& d = city_.edges[i];
        int e = static_cast<int>(i);
        Json street = Obj(EdgeLabel(e));
        // The surface reaches 0.5 m past each half. The halves may differ, so the ribbon is
        // shifted by half their difference: with 7 m right and 3.5 m left it is 11.5 m wide,
        // centred 1.75 m to the right, and ends at +7.5 and -4, just where the kerbs start.
        double width = g.halfLeft + g.halfRight + 1.0;
        Json road = Obj(d.street + " road " + city_.NodeName(d.from) + "-" + city_.NodeName(d.to));
        AddComponent(road,
                     MeshFilter(RibbonOn(Offset(g.trimmed, (g.halfRight - g.halfLeft) / 2), 0.02, width)));
        AddComponent(road, Renderer(M("asphalt"), false));
        AddChild(street, road);
        // A yard gets its road surface only. It must be added to the root here, as `continue`
        // skips the call at the end of the loop.
        if (d.yard) {
            AddChild(root, street);
            continue;
        }
        FlatMesh marks = Markings(e);
        // Empty for a one-way street of a single lane, for example, which then gets no markings
        // object.
        if (!marks.empty()) {
            Json m = Obj(d.street + " markings " + city_.NodeName(d.from) + "-" + city_.NodeName(d.to));
            AddComponent(m, MeshFilter(marks.Mesh()));
            AddComponent(m, Renderer(M("marking"), false));
            AddChild(street, m);
        }
        for (int side : {1, -1}) {
            double edgeOff = side > 0 ? g.halfRight + 0.5 : -(g.halfLeft + 0.5);
            const char* sideName = side > 0 ? "right" : "left";
            Json kerb = Obj(d.street + " kerb " + sideName + " " + city_.NodeName(d.from) + "-" +
                            city_.NodeName(d.to));
            // Offsets are positive to the right, so `side` pushes the strip outwards: the 0.3 m
            // kerb has its inner edge on the road's edge.
            AddComponent(kerb, MeshFilter(RibbonOn(Offset(g.trimmed, edgeOff + side * 0.15), 0.15, 0.3)));
            AddComponent(kerb, Renderer(M("kerb"), false));
            AddChild(street, kerb);
            Json walk = Obj(d.street + " pavement " + sideName + " " + city_.NodeName(d.from) + "-" +
                            city_.NodeName(d.to));
            // The outer edge lies 4.1 m past the road's edge, or 4.6 m past the half width.
            // `Bridges` uses the same 4.6 m for its decks, so the two must change together.
            AddComponent(walk, MeshFilter(RibbonOn(Offset(g.trimmed, edgeOff + side * 2.3), 0.12, 3.6)));
            AddComponent(walk, Renderer(M("pavement"), false));
            AddChild(street, walk);
        }
        AddChild(root, street);
    }
    MarkStill(root);
    return root;
}

// Centre line (double solid on wide streets, dashed on narrow ones) and dashed lane lines.
FlatMesh SceneWriter::Markings(int e) const {
    const EdgeDesc& d = city_.edges[static_cast<size_t>(e)];
    const EdgeGeo& g = net_.edges[static_cast<size_t>(e)];
    // On hilly ground this mesh lifts its points to the terrain's height, so the heights below are
    // relative to it.
    FlatMesh mesh = MeshOn();
    double w = city_.laneWidth;
    struct Line {
        double offset;
        bool dashed;
    };
    std::vector<Line> lines;
    bool twoWay = d.lanesForward > 0 && d.lanesBackward > 0;
    if (twoWay) {
        if (d.lanesForward + d.lanesBackward >= 4) {
            lines.push_back({0.12, false});
            lines.push_back({-0.12, false});
        } else {
            lines.push_back({0, true});
        }
        for (int j = 1; j < d.lanesForward; ++j) lines.push_back({j * w, true});
        for (int j = 1; j < d.lanesBackward; ++j) lines.push_back({-j * w, true});
    } else {
        // One direction has no lanes here, so the larger count is the whole street. Its lines are
        // centred on the path: three lanes give -0.5 and +0.5 lane widths, one lane gives none.
        int n = std::max(d.lanesForward, d.lanesBackward);
        for (int j = 1; j < n; ++j) lines.push_back({(j - n / 2.0) * w, true});
    }
    double len = PathLength(g.trimmed);
    // One centimetre above the road ribbon at 0.02, so that the two surfaces don't coincide.
    const double half = 0.075, y = 0.03;
    for (const Line& l : lines) {
        Path p = Offset(g.trimmed, l.offset);
        double plen = PathLength(p);
        if (l.dashed) {
            // Dashes of 3 m with 6 m gaps, kept 1 m clear of the end: a 20 m line gets 2-5 and
            // 11-14. Under 6 m there is none.
            for (double s = 2; s + 3 <= plen - 1; s += 9) {
                Sample a = PointAt(p, s), b = PointAt(p, s + 3);
                mesh.Quad(a.p - a.t.Right() * half, a.p + a.t.Right() * half, b.p - b.t.Right() * half,
                          b.p + b.t.Right() * half, y);
            }
        } else {
            std::vector<Vec2> pts = WirePoints(p, 10);
            (void)len;
            for (size_t i = 1; i < pts.size(); ++i) {
                Vec2 t = (pts[i] - pts[i - 1]).Normalized();
                mesh.Quad(pts[i - 1] - t.Right() * half, pts[i - 1] + t.Right() * half,
                          pts[i] - t.Right() * half, pts[i] + t.Right() * half, y);
            }
        }
    }
    return mesh;
}

// Thin tall triggers along the centre of two-way streets: the AI's look-ahead rays stop there and
// never see the traffic of the other direction.
Json SceneWriter::Separators() {
    Json root = Obj("Separators");
    for (size_t e = 0; e < net_.edges.size(); ++e) {
        const EdgeDesc& d = city_.edges[e];
        if (d.lanesForward == 0 || d.lanesBackward == 0) continue;
        const Path& p = net_.edges[e].trimmed;
        double len = PathLength(p);
        // The wall stops 1 m short of both ends of the trimmed street.
        Path c = SubPath(p, 1.0, len - 1.0);
        std::vector<Vec2> pts;
        for (const Sample& s : c) pts.push_back(s.p);
        size_t i = 0;
        int k = 0;
        // Greedy: each pass covers points `i` to `j` with one chord. `j` starts at `i + 1`, so
        // every pass moves on, even when the next point is too far or off the line.
        while (i + 1 < pts.size()) {
            // Extend the box while the centre line stays within 0.3 m of its chord.
            size_t j = i + 1;
            while (j + 1 < pts.size() && Distance(pts[i], pts[j + 1]) <= 60) {
                bool straight = true;
                for (size_t m = i + 1; m <= j && straight; ++m)
                    straight = SegmentDistance(pts[m], pts[i], pts[j + 1]) <= 0.3;
                if (!straight) break;
                ++j;
            }
            Vec2 a = pts[i], b = pts[j];
            double l = Distance(a, b);
            // Long straight chords are split so no box is longer than 60 m.
            int parts = std::max(1, static_cast<int>(std::ceil(l / 60)));
            for (int q = 0; q < parts; ++q) {
                Vec2 pa = a + (b - a) * (static_cast<double>(q) / parts);
                Vec2 pb = a + (b - a) * (static_cast<double>(q + 1) / parts);
                // Where a tram line crosses, the wall would hide the street from the trams' rays.
                for (auto [ca, cb] : TramCrossingGaps(pa, pb)) {
                    Json o = Obj(d.street + " separator " + city_.NodeName(d.from) + "-" +
                                 city_.NodeName(d.to) + " " + std::to_string(++k));
                    o["tag"] = "Separator";
                    o["position"] = At((ca + cb) * 0.5, 1.5);
                    o["rotation"] = Yaw(YawAlong(cb - ca));
                    // The length runs along the box's local Z, which is why the object is turned
                    // along the piece.
                    AddComponent(o, Trigger(0.1, 3.0, Distance(ca, cb)));
                    AddChild(root, o);
                }
            }
            // The next chord starts at this one's end point, so the chords follow on without a
            // break.
            i = j;
        }
    }
    return root;
}

}  // namespace mapbuilder::writer
