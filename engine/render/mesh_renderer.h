#pragma once
// What draws: a mesh filter holds the mesh, a mesh renderer draws it with its materials. Line
// renderers and particle systems share the material handling of RenderComponent.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace eng {

// Materials of a renderer. sharedMaterial(s) are the assets as assigned; material() makes the
// renderer's own copy on first use, so changes through it touch this renderer only.
class RenderComponent : public Component {
public:
    std::shared_ptr<Material> sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> m);
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> ms);
    // This renderer's own first material: a copy of the shared one made on first access (a new
    // "Standard" material when there is none).
    Material* material();
    std::vector<Material*> materials();
    // Sets the renderer's own material directly (no copy is made of it later).
    void SetMaterial(std::shared_ptr<Material> m);
    bool hasInstancedMaterial(int index = 0) const;

    bool castShadows = true;
    bool receiveShadows = true;

    // Scene data: materials as descriptions, turned into materials when the component wakes.
    std::vector<MaterialDesc> materialDescs;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    void ReflectMaterials(auto& v) {
        v("materials", materialDescs);
        v("castShadows", castShadows);
        v("receiveShadows", receiveShadows);
    }

private:
    std::vector<std::shared_ptr<Material>> materials_;
    std::vector<bool> instanced_;
};

// Scene data of a mesh: a built-in shape, or raw arrays (xyz per vertex, xy per uv, rgba per colour).
struct MeshSource {
    // "", "Box", "RoundedBox", "Cylinder", "Sphere", "Plane", "Ribbon", "Tube", "Quad"
    std::string primitive;
    Vector3 size{1, 1, 1};
    float radius = 0.5f;
    float height = 2;
    float bevel = 0.05f;
    float width = 1;
    int segments = 24;          // around a cylinder, sphere or tube
    int subdivisions = 1;       // cells along each side of a plane
    std::vector<Vector3> path;  // for "Ribbon" and "Tube"
    std::vector<float> vertices, normals, uv, colors;
    std::vector<int> triangles;

    template <class V>
    void Reflect(V& v) {
        v("primitive", primitive);
        v("size", size);
        v("radius", radius);
        v("height", height);
        v("bevel", bevel);
        v("width", width);
        v("segments", segments);
        v("subdivisions", subdivisions);
        v("path", path);
        v("vertices", vertices);
        v("normals", normals);
        v("uv", uv);
        v("colors", colors);
        v("triangles", triangles);
    }
    bool empty() const { return primitive.empty() && vertices.empty(); }
    // The mesh this describes; nullptr (logged) when it does not make one.
    std::shared_ptr<Mesh> Build(const std::string& owner) const;
};

class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh() const { return mesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> m) { mesh_ = std::move(m); }
    Mesh* mesh() const { return mesh_.get(); }

    MeshSource source;
    template <class V>
    void Reflect(V& v) {
        v("mesh", source);
    }
    // Makes the mesh again from `source` (scene tools after changing it).
    void RebuildFromSource();
    void Awake() override;
    void OnDestroy() override;

private:
    std::shared_ptr<Mesh> mesh_;
};

class MeshRenderer : public RenderComponent {
public:
    template <class V>
    void Reflect(V& v) {
        ReflectMaterials(v);
    }
    // Inside some camera's view in the last frame drawn.
    bool isVisible() const;
    void NoteVisible(long long frame) { visibleFrame_ = frame; }

    // The mesh filter beside this renderer, looked up once and kept: a filter waking or going on
    // the object makes it look again.
    MeshFilter* meshFilter();
    void ForgetMeshFilter() { filterKnown_ = false; }

    void OnEnable() override;

private:
    friend class Renderer;
    long long visibleFrame_ = -1;
    Ref<MeshFilter> filter_;
    bool filterKnown_ = false;
    int slot_ = -1;  // index in the renderer's list of mesh renderers while enabled
};

enum class PrimitiveType { Box, Cylinder, Sphere, Plane, Quad };

// An object with a mesh filter and a mesh renderer ("Standard" material, white), no collider.
SceneObject* CreatePrimitive(World& world, PrimitiveType type, std::string name = {},
                             Transform* parent = nullptr);

}  // namespace eng
