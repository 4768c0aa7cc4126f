#pragma once
// Triangle meshes: vertex data on the CPU (always readable, headless too), uploaded to the GPU on
// first draw and again after a change.
//
// Winding: a triangle (a, b, c) faces the side Cross(b - a, c - a) points to, which is clockwise as
// seen from the front in this left-handed world.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/math/math.h"

namespace eng {

// Axis-aligned box in the mesh's own space.
struct MeshBounds {
    Vector3 min{}, max{};
    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return max - min; }
    Vector3 extents() const { return (max - min) * 0.5f; }
};

namespace gpu {
struct MeshHandles;
}

class Mesh {
public:
    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<Vector3>& normals() const { return normals_; }
    const std::vector<Vector2>& uv() const { return uv_; }
    const std::vector<Color>& colors() const { return colors_; }
    int vertexCount() const { return static_cast<int>(vertices_.size()); }

    // Setting vertices recomputes the bounds. Normals, uvs and colours are optional: empty, or one
    // per vertex (a list of another length is ignored with a warning when drawn).
    void SetVertices(std::vector<Vector3> v);
    void SetNormals(std::vector<Vector3> n);
    void SetUVs(std::vector<Vector2> uv);
    void SetColors(std::vector<Color> c);

    // Index lists, one per submesh; each submesh is drawn with the renderer's material of its index.
    int subMeshCount() const { return static_cast<int>(submeshes_.size()); }
    void SetSubMeshCount(int n);
    void SetTriangles(std::vector<std::uint32_t> indices, int submesh = 0);
    const std::vector<std::uint32_t>& GetTriangles(int submesh = 0) const;
    int triangleCount() const;  // over all submeshes

    void Clear();
    void RecalculateNormals();  // smooth, area-weighted
    void RecalculateBounds();
    const MeshBounds& bounds() const { return bounds_; }

    // Increases with every change (the GPU copy follows it).
    std::uint64_t version() const { return version_; }
    // Indices must be below the vertex count; a failure says why the data cannot be drawn.
    Result<> Validate() const;

    // ---- builders (centred on the origin unless said otherwise) ----
    static std::shared_ptr<Mesh> Box(Vector3 size = Vector3::one());
    // A box with its edges cut at 45 degrees by `bevel` (clamped to half the smallest side).
    static std::shared_ptr<Mesh> RoundedBox(Vector3 size, float bevel);
    // Upright along Y, capped, `segments` around.
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 12);
    // Flat on XZ facing +Y, `subdivisions` cells along each side; uvs repeat once over the plane.
    static std::shared_ptr<Mesh> Plane(float width = 10, float depth = 10, int subdivisions = 1);
    // Upright on XY facing -Z (towards a camera looking along +Z); uvs 0..1.
    static std::shared_ptr<Mesh> Quad(float width = 1, float height = 1);
    // A flat strip of `width` centred on the polyline, facing `up` (roads). u runs across 0..1,
    // v along the strip in metres divided by `uvLength`.
    static std::shared_ptr<Mesh> Ribbon(const std::vector<Vector3>& path, float width,
                                        Vector3 up = Vector3::up(), float uvLength = 1.0f);
    // A tube of `radius` along the polyline (wires), `sides` around, open at the ends.
    static std::shared_ptr<Mesh> Tube(const std::vector<Vector3>& path, float radius, int sides = 6);

    // GPU side, used by the renderer only.
    gpu::MeshHandles* gpuHandles() const { return gpu_.get(); }

private:
    void Touch() { ++version_; }
    std::vector<Vector3> vertices_, normals_;
    std::vector<Vector2> uv_;
    std::vector<Color> colors_;
    std::vector<std::vector<std::uint32_t>> submeshes_;
    MeshBounds bounds_;
    std::uint64_t version_ = 1;
    std::unique_ptr<gpu::MeshHandles> gpu_;
};

}  // namespace eng
