#include "engine/render/static_batch.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "engine/core/world.h"
#include "engine/render/gpu_context.h"
#include "engine/render/mesh_renderer.h"

namespace eng {
namespace {

// What must be equal for two pieces to share one joined mesh.
struct BatchKey {
    Material* material;
    int layer;
    bool castShadows, receiveShadows;
    int cellX, cellZ;
    auto Tie() const { return std::tie(material, layer, castShadows, receiveShadows, cellX, cellZ); }
    bool operator<(const BatchKey& o) const { return Tie() < o.Tie(); }
};

struct Batch {
    std::vector<Vector3> vertices, normals;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    std::vector<std::uint32_t> triangles;
    std::shared_ptr<Material> material;
};

// Inverse transpose of the upper 3x3, as the renderer lights a moved mesh.
Matrix4x4 NormalMatrixOf(const Matrix4x4& m) {
    Matrix4x4 n = m.inverse().transpose();
    n.m[12] = n.m[13] = n.m[14] = 0;
    return n;
}

// A renderer that may be joined: drawn now, every submesh with an opaque shared material that no
// code has made its own copy of (those change at run time, like signal lamps).
bool Joinable(const MeshRenderer& r, const Mesh* mesh) {
    if (!r.isActiveAndEnabled() || !mesh || mesh->vertexCount() == 0) return false;
    const auto& mats = r.sharedMaterials();
    if (mats.empty() || static_cast<int>(mats.size()) < mesh->subMeshCount()) return false;
    for (int i = 0; i < mesh->subMeshCount(); ++i) {
        const Material* m = mats[static_cast<size_t>(i)].get();
        if (!m || m->transparent() || r.hasInstancedMaterial(i) || m->shader()->kind() == ShaderKind::Sky)
            return false;
    }
    return mesh->Validate().ok();
}

}  // namespace

void StaticBatch::Start() {
    // Headless runs draw nothing: the parts stay as they are, and loading stays quick.
    if (gpu::available()) Join();
}

int StaticBatch::Join() {
    if (joined_) return static_cast<int>(batches_.size());
    joined_ = true;
    const float cell = cellSize > 1 ? cellSize : 1;
    // Joined meshes are children of this object at its origin, so they are built in its space.
    const Matrix4x4 toLocal = transform().localToWorldMatrix().inverse();
    std::map<BatchKey, Batch> groups;
    std::vector<MeshRenderer*> joinedParts;
    for (MeshRenderer* r : gameObject().GetComponentsInChildren<MeshRenderer>()) {
        MeshFilter* f = r->GetComponent<MeshFilter>();
        Mesh* mesh = f ? f->mesh() : nullptr;
        if (!Joinable(*r, mesh)) continue;
        const Matrix4x4& world = r->transform().localToWorldMatrix();
        const Matrix4x4 M = toLocal * world;
        const Matrix4x4 N = NormalMatrixOf(M);
        const Vector3 centre = world.MultiplyPoint3x4(mesh->bounds().center());
        const int cx = static_cast<int>(std::floor(centre.x / cell));
        const int cz = static_cast<int>(std::floor(centre.z / cell));
        const auto& pos = mesh->vertices();
        const auto& nrm = mesh->normals();
        const auto& uv = mesh->uv();
        const auto& col = mesh->colors();
        for (int sm = 0; sm < mesh->subMeshCount(); ++sm) {
            const auto& tris = mesh->GetTriangles(sm);
            if (tris.empty()) continue;
            const auto& mat = r->sharedMaterials()[static_cast<size_t>(sm)];
            Batch& b =
                groups[{mat.get(), r->gameObject().layer(), r->castShadows, r->receiveShadows, cx, cz}];
            b.material = mat;
            // Each submesh brings its own copy of the vertices: simple, and submeshes share few.
            const auto base = static_cast<std::uint32_t>(b.vertices.size());
            for (size_t i = 0; i < pos.size(); ++i) {
                b.vertices.push_back(M.MultiplyPoint3x4(pos[i]));
                b.normals.push_back(N.MultiplyVector(nrm.empty() ? Vector3::up() : nrm[i]).normalized());
                b.uv.push_back(uv.empty() ? Vector2{} : uv[i]);
                b.colors.push_back(col.empty() ? Color::white() : col[i]);
            }
            for (std::uint32_t t : tris) b.triangles.push_back(base + t);
        }
        joinedParts.push_back(r);
    }
    for (auto& [key, b] : groups) {
        auto mesh = std::make_shared<Mesh>();
        mesh->SetVertices(std::move(b.vertices));
        mesh->SetNormals(std::move(b.normals));
        mesh->SetUVs(std::move(b.uv));
        mesh->SetColors(std::move(b.colors));
        mesh->SetTriangles(std::move(b.triangles));
        SceneObject* o = world().CreateObject(
            b.material->name + " joined " + std::to_string(key.cellX) + "," + std::to_string(key.cellZ),
            &transform());
        o->SetLayer(key.layer);
        o->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
        auto* mr = o->AddComponent<MeshRenderer>();
        mr->SetSharedMaterial(b.material);
        mr->castShadows = key.castShadows;
        mr->receiveShadows = key.receiveShadows;
        batches_.push_back(mr);
    }
    for (MeshRenderer* r : joinedParts) r->SetEnabled(false);
    joinedRenderers_ = static_cast<int>(joinedParts.size());
    return static_cast<int>(batches_.size());
}

}  // namespace eng
