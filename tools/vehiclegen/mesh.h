#pragma once
// Raw triangle meshes for the templates (MeshFilter "mesh" with vertices, normals, uv, triangles).
#include <functional>
#include <vector>

#include "engine/core/json.h"
#include "tools/vehiclegen/shape.h"

namespace vehiclegen {

struct P3 {
    double x = 0, y = 0, z = 0;
};
inline P3 operator+(P3 a, P3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline P3 operator-(P3 a, P3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline P3 operator*(P3 a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline double Dot(P3 a, P3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline P3 Cross(P3 a, P3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
P3 Normalized(P3 a);

struct MeshData {
    std::vector<P3> positions, normals;
    std::vector<double> u, v;
    std::vector<int> triangles;

    int Add(P3 p, P3 n, double tu, double tv);
    // A triangle turned to face away from `inside` (the mesh must be convex around it).
    void Triangle(int a, int b, int c, P3 inside);
    void Append(const MeshData& other);
    // Moves every vertex by `d` (into the frame of the object that draws it).
    void Translate(P3 d);
    eng::Json ToJson() const;
};

// Body shell of one section in vehicle coordinates (x left, y above the road, z = s backwards).
MeshData SectionMesh(const Model& m, const Section& sec);

// An axis-aligned box from `lo` to `hi` whose faces take their uv from `uvOf` (face normal, point).
using FaceUv = std::function<void(P3 normal, P3 point, double& u, double& v)>;
MeshData BoxMesh(P3 lo, P3 hi, const FaceUv& uvOf);

}  // namespace vehiclegen
