// Render components: cameras, lights, sky, mesh filters and renderers, lines and particles.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"

namespace eng {

namespace {
// Removal may run while the world is being torn down: never make a renderer just to leave it.
Renderer* Existing(const Component& c) {
    // Null when the world has no renderer. OnDisable goes through here and OnEnable through
    // GetSubsystem, so registering may need a renderer but removal can do without one.
    return c.world().FindSubsystem<Renderer>();
}
}  // namespace

// ---------------------------------------------------------------- Camera

void Camera::Awake() {
    // A target set from code before waking wins over the named one. The name is read only here, so
    // changing it later does not switch the target by itself.
    if (!targetTexture && !targetTextureName.empty())
        targetTexture =
            RenderAssets::RenderTextureNamed(targetTextureName, targetTextureWidth, targetTextureHeight);
}
void Camera::OnEnable() {
    // Being in the renderer's list is what makes a camera draw each frame and lets main() and
    // allCameras() find it.
    world().GetSubsystem<Renderer>().Add(this);
}
void Camera::OnDisable() {
    if (Renderer* r = Existing(*this)) r->Remove(this);
}
void Camera::OnDestroy() {
    // Covers a camera destroyed while still enabled, so the renderer keeps no dangling pointer.
    // Remove may be asked for a camera that has already been taken out.
    OnDisable();
}

void Camera::Render() {
    world().GetSubsystem<Renderer>().RenderCamera(*this);
}

Rect Camera::pixelRect() const {
    float w =
        targetTexture ? static_cast<float>(targetTexture->width()) : static_cast<float>(Screen::width());
    float h =
        targetTexture ? static_cast<float>(targetTexture->height()) : static_cast<float>(Screen::height());
    // Both edges are clamped rather than the size, so a rect hanging off the target is cut at its
    // border. On a 1280x720 target, a rect with x 0.5 and width 1 gives x0 = 0.5 and x1 = 1: 640
    // pixels wide starting at 640.
    float x0 = mathf::Clamp01(rect.x), y0 = mathf::Clamp01(rect.y);
    float x1 = mathf::Clamp01(rect.x + rect.width), y1 = mathf::Clamp01(rect.y + rect.height);
    return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

float Camera::aspect() const {
    Rect r = pixelRect();
    // An empty viewport counts as square, which keeps a zero height from being divided by.
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    // Scale of the camera's object does not scale the view.
    return Matrix4x4::TRS(transform().position(), transform().rotation(), Vector3::one()).inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    float a = aspect();
    // Near is kept above zero and far beyond near, since the projection divides by their
    // difference and a perspective one breaks down at a near plane of zero.
    float n = std::max(nearClipPlane, 1e-4f), f = std::max(farClipPlane, n + 1e-3f);
    if (orthographic)
        return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize,
                                orthographicSize, n, f);
    return Matrix4x4::Perspective(mathf::Clamp(fieldOfView, 0.01f, 179.0f), a, n, f);
}

Vector3 Camera::WorldToViewportPoint(Vector3 p) const {
    Vector4 view = worldToCameraMatrix() * Vector4(p, 1);
    Vector4 clip = projectionMatrix() * view;
    float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    // x and y go from -1..1 to 0..1, while z stays the view depth in metres. Points behind the
    // camera are not rejected: their z is negative, so callers must test z before trusting x and
    // y.
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, view.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const {
    Vector3 v = WorldToViewportPoint(p);
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    // The inverse of WorldToViewportPoint: 0..1 goes back to -1..1 and the depth stays in metres.
    float nx = v.x * 2 - 1, ny = v.y * 2 - 1, d = v.z;
    Vector3 local;
    if (orthographic) {
        local = {nx * orthographicSize * aspect(), ny * orthographicSize, d};
    } else {
        // Half the view height at one metre; multiplied by the depth it gives the half height
        // there. With a 60 degree field, t is about 0.577, so at 10 m and aspect 16:9 the right
        // edge (v.x = 1) lies about 10.26 m to the side.
        float t = std::tan(fieldOfView * mathf::Deg2Rad * 0.5f);
        local = {nx * d * t * aspect(), ny * d * t, d};
    }
    return transform().position() + transform().rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
    Rect r = pixelRect();
    // The viewport's offset is taken off first, so pixels count from the target's corner and not
    // from the viewport's. An empty viewport yields 0 instead of a division by zero.
    float vx = r.width > 0 ? (s.x - r.x) / r.width : 0, vy = r.height > 0 ? (s.y - r.y) / r.height : 0;
    return ViewportToWorldPoint({vx, vy, s.z});
}

void Camera::ScreenPointToRay(Vector2 s, Vector3& origin, Vector3& direction) const {
    origin = ScreenToWorldPoint({s.x, s.y, nearClipPlane});
    // A second point under the same pixel, one metre deeper, gives the direction. This serves both
    // projections: perspective rays fan out, orthographic ones run parallel.
    Vector3 further = ScreenToWorldPoint({s.x, s.y, nearClipPlane + 1});
    direction = (further - origin).normalized();
}

Camera* Camera::main() {
    World* w = World::CurrentOrNull();
    Renderer* r = w ? w->FindSubsystem<Renderer>() : nullptr;
    // With no world or no renderer there is no camera, so callers must be ready for null.
    if (!r) return nullptr;
    for (Camera* c : r->cameras())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    World* w = World::CurrentOrNull();
    Renderer* r = w ? w->FindSubsystem<Renderer>() : nullptr;
    // The list is a copy, so it can be walked while cameras are enabled or disabled; the pointers
    // in it own nothing.
    return r ? r->cameras() : std::vector<Camera*>{};
}

// ---------------------------------------------------------------- Light, sky, scene lighting

void Light::OnEnable() {
    world().GetSubsystem<Renderer>().Add(this);
}
void Light::OnDisable() {
    if (Renderer* r = Existing(*this)) r->Remove(this);
}
void Light::OnDestroy() {
    OnDisable();
}

RenderSettings& RenderSettings::Current() {
    return Renderer::Current().settings();
}

void SceneLighting::OnEnable() {
    // The values are copied once, on enabling. Changing this component's fields afterwards does
    // not reach the renderer until it is enabled again.
    RenderSettings& s = world().GetSubsystem<Renderer>().settings();
    s.ambientLight = ambientLight;
    s.fog = fog;
    s.fogColor = fogColor;
    s.fogStartDistance = fogStartDistance;
    s.fogEndDistance = fogEndDistance;
}

void Skybox::Awake() {
    // A material set beforehand is used as it is; none of the fields below are applied to it.
    if (material) return;
    if (!texture.empty()) {
        material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
        // If the texture does not load, the panoramic material stays, just without a main texture.
        if (auto t = RenderAssets::LoadTexture(texture)) {
            t->SetWrapMode(TextureWrapMode::Repeat);
            material->SetMainTexture(t);
        }
    } else {
        material = std::make_shared<Material>(Shader::Find("Skybox/Procedural"));
        material->SetColor("_SkyTint", topColor);
        material->SetColor("_HorizonColor", horizonColor);
        material->SetColor("_GroundColor", groundColor);
        material->SetFloat("_SunSize", sunSize);
    }
    material->SetFloat("_Rotation", rotation);
    material->SetFloat("_Exposure", exposure);
}

void Skybox::OnEnable() {
    // A skybox beside a camera does not touch the world's sky in the settings.
    if (GetComponent<Camera>() || !material) return;
    RenderSettings& s = world().GetSubsystem<Renderer>().settings();
    // Kept so that OnDisable can put the earlier sky back.
    previous_ = s.skybox;
    s.skybox = material;
}

void Skybox::OnDisable() {
    if (GetComponent<Camera>()) return;
    Renderer* r = Existing(*this);
    // The earlier sky returns only if this one is still showing. If something else has set the sky
    // since, that choice stands.
    if (r && r->settings().skybox == material && previous_) r->settings().skybox = previous_;
    previous_.reset();
}

// ---------------------------------------------------------------- RenderComponent

std::shared_ptr<Material> RenderComponent::sharedMaterial() const {
    return materials_.empty() ? nullptr : materials_[0];
}

void RenderComponent::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (materials_.empty()) {
        materials_.push_back(std::move(m));
        // instanced_ runs parallel to materials_, one flag per slot, and the two must change size
        // together. True means the material belongs to this renderer alone and may be edited in
        // place.
        instanced_.push_back(false);
    } else {
        // Only the first slot changes; further materials and their flags stay.
        materials_[0] = std::move(m);
        instanced_[0] = false;
    }
}

void RenderComponent::SetSharedMaterials(std::vector<std::shared_ptr<Material>> ms) {
    materials_ = std::move(ms);
    instanced_.assign(materials_.size(), false);
}

Material* RenderComponent::material() {
    if (materials_.empty()) {
        materials_.push_back(std::make_shared<Material>());
        instanced_.push_back(true);
    } else if (!instanced_[0]) {
        // The first request clones the shared material, so edits through the returned pointer do
        // not show on other renderers. Later requests return the same clone. The component keeps
        // ownership, so the pointer should not be held across a material change.
        materials_[0] = materials_[0] ? materials_[0]->Clone() : std::make_shared<Material>();
        instanced_[0] = true;
    }
    return materials_[0].get();
}

std::vector<Material*> RenderComponent::materials() {
    std::vector<Material*> out;
    // Makes a first material when there is none, so the result has at least one entry.
    if (materials_.empty()) material();
    for (size_t i = 0; i < materials_.size(); ++i) {
        if (!instanced_[i]) {
            materials_[i] = materials_[i] ? materials_[i]->Clone() : std::make_shared<Material>();
            instanced_[i] = true;
        }
        out.push_back(materials_[i].get());
    }
    return out;
}

void RenderComponent::SetMaterial(std::shared_ptr<Material> m) {
    SetSharedMaterial(std::move(m));
    // Marks the given material as this renderer's own, so material() hands it back without
    // cloning. SetSharedMaterial has just made sure that slot 0 exists.
    instanced_[0] = true;
}

bool RenderComponent::hasInstancedMaterial(int index) const {
    // An index out of range answers false; the sign is checked before the cast to an unsigned
    // type.
    return index >= 0 && index < static_cast<int>(instanced_.size()) &&
           instanced_[static_cast<size_t>(index)];
}

void RenderComponent::Awake() {
    // Materials set from code before waking win over the described ones.
    if (!materials_.empty() || materialDescs.empty()) return;
    std::vector<std::shared_ptr<Material>> ms;
    for (const MaterialDesc& d : materialDescs) ms.push_back(RenderAssets::MaterialFrom(d));
    SetSharedMaterials(std::move(ms));
}

void RenderComponent::OnEnable() {
    world().GetSubsystem<Renderer>().Add(this);
}
void RenderComponent::OnDisable() {
    if (Renderer* r = Existing(*this)) r->Remove(this);
}
void RenderComponent::OnDestroy() {
    OnDisable();
}

// ---------------------------------------------------------------- meshes

std::shared_ptr<Mesh> MeshSource::Build(const std::string& owner) const {
    // Every failure is logged with the owner's name and returns null, so a half-filled mesh never
    // leaves this method.
    auto fail = [&](const std::string& why) -> std::shared_ptr<Mesh> {
        Log::Error("mesh of '" + owner + "' not made: " + why);
        return nullptr;
    };
    // A named primitive takes precedence: the raw vertex lists below are then not read.
    if (!primitive.empty()) {
        // Fewer than 3 segments encloses no shape, and the upper limit bounds the vertex count.
        // The sphere takes half as many rings but at least 2: 3 segments would give 1, so it is
        // raised. Tube clamps again, to 64.
        int seg = std::clamp(segments, 3, 256);
        std::shared_ptr<Mesh> m;
        if (primitive == "Box")
            m = Mesh::Box(size);
        else if (primitive == "RoundedBox")
            m = Mesh::RoundedBox(size, bevel);
        else if (primitive == "Cylinder")
            m = Mesh::Cylinder(radius, height, seg);
        else if (primitive == "Sphere")
            m = Mesh::Sphere(radius, seg, std::max(2, seg / 2));
        else if (primitive == "Plane")
            m = Mesh::Plane(size.x, size.z, subdivisions);
        else if (primitive == "Ribbon")
            m = Mesh::Ribbon(path, width);
        else if (primitive == "Tube")
            m = Mesh::Tube(path, radius, std::clamp(segments, 3, 64));
        else if (primitive == "Quad")
            m = Mesh::Quad(size.x, size.y);
        else
            return fail("unknown primitive \"" + primitive + "\"");
        return m;
    }
    if (vertices.size() % 3 != 0) return fail("vertices is not a list of x, y, z triples");
    // n sets the length of every other list: 12 numbers make 4 vertices, which need 8 uv, 16
    // colour and 12 normal numbers.
    size_t n = vertices.size() / 3;
    auto m = std::make_shared<Mesh>();
    m->name = owner;
    std::vector<Vector3> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = {vertices[i * 3], vertices[i * 3 + 1], vertices[i * 3 + 2]};
    m->SetVertices(std::move(v));
    if (!uv.empty()) {
        if (uv.size() != n * 2) return fail("uv does not hold two numbers per vertex");
        std::vector<Vector2> t(n);
        for (size_t i = 0; i < n; ++i) t[i] = {uv[i * 2], uv[i * 2 + 1]};
        m->SetUVs(std::move(t));
    }
    if (!colors.empty()) {
        if (colors.size() != n * 4) return fail("colors does not hold four numbers per vertex");
        std::vector<Color> c(n);
        for (size_t i = 0; i < n; ++i)
            c[i] = {colors[i * 4], colors[i * 4 + 1], colors[i * 4 + 2], colors[i * 4 + 3]};
        m->SetColors(std::move(c));
    }
    if (triangles.size() % 3 != 0) return fail("triangles is not a list of index triples");
    std::vector<std::uint32_t> idx;
    idx.reserve(triangles.size());
    for (int i : triangles) {
        // The sign is tested first, because a negative index cast to an unsigned type would turn
        // into a huge one.
        if (i < 0 || static_cast<size_t>(i) >= n)
            return fail("triangle index " + std::to_string(i) + " out of range");
        idx.push_back(static_cast<std::uint32_t>(i));
    }
    m->SetTriangles(std::move(idx));
    // Comes after the triangles because computed normals are derived from them. Given normals are
    // used as they are.
    if (!normals.empty()) {
        if (normals.size() != n * 3) return fail("normals does not hold three numbers per vertex");
        std::vector<Vector3> nn(n);
        for (size_t i = 0; i < n; ++i) nn[i] = {normals[i * 3], normals[i * 3 + 1], normals[i * 3 + 2]};
        m->SetNormals(std::move(nn));
    } else {
        m->RecalculateNormals();
    }
    return m;
}

void MeshFilter::RebuildFromSource() {
    // Replaces whatever mesh was there: an empty source or a failed build leaves none.
    mesh_ = source.empty() ? nullptr : source.Build(gameObject().name());
}

namespace {
// The renderers beside a filter look for their filter again: it has come or is going.
void ForgetFilterOf(const MeshFilter& f) {
    for (MeshRenderer* r : f.gameObject().GetComponents<MeshRenderer>()) r->ForgetMeshFilter();
}
}  // namespace

void MeshFilter::Awake() {
    // A mesh already set from code is kept.
    if (!mesh_ && !source.empty()) RebuildFromSource();
    ForgetFilterOf(*this);
}

void MeshFilter::OnDestroy() {
    ForgetFilterOf(*this);
}

bool MeshRenderer::isVisible() const {
    // Holds for the frame it was last seen in and the one after, so the answer does not depend on
    // whether it is asked before or after drawing. Seen in frame 41, it is visible up to frame 42
    // and not in 43. A negative frame means not seen.
    return visibleFrame_ >= 0 && visibleFrame_ + 1 >= world().time().frameCount;
}

MeshFilter* MeshRenderer::meshFilter() {
    // The result is remembered even when there is no filter, so a renderer without one does not
    // search again on each call. ForgetFilterOf and OnEnable clear the flag.
    if (!filterKnown_) {
        filter_ = GetComponent<MeshFilter>();
        filterKnown_ = true;
    }
    // A filter that never woke is not told to forget when it goes; its reference then reads none.
    return filter_.get();
}

void MeshRenderer::OnEnable() {
    filterKnown_ = false;
    RenderComponent::OnEnable();
}

SceneObject* CreatePrimitive(World& world, PrimitiveType type, std::string name, Transform* parent) {
    // One material shared by all primitives made here. Editing one through material() clones it
    // first and leaves the rest unchanged.
    static std::shared_ptr<Material> defaultMaterial = [] {
        auto m = std::make_shared<Material>(Shader::Standard());
        m->name = "Default-Material";
        return m;
    }();
    MeshSource src;
    const char* typeName = "Cube";
    switch (type) {
        case PrimitiveType::Box:
            src.primitive = "Box";
            break;
        case PrimitiveType::Cylinder:
            src.primitive = "Cylinder", typeName = "Cylinder";
            break;
        case PrimitiveType::Sphere:
            src.primitive = "Sphere", typeName = "Sphere";
            break;
        case PrimitiveType::Plane:
            src.primitive = "Plane", typeName = "Plane";
            // A plane reads only x and z, so this is 10 by 10 metres.
            src.size = {10, 0, 10};
            break;
        case PrimitiveType::Quad:
            src.primitive = "Quad", typeName = "Quad";
            break;
    }
    SceneObject* o = world.CreateObject(name.empty() ? typeName : std::move(name), parent);
    auto* mf = o->AddComponent<MeshFilter>();
    mf->source = src;
    // The source is set only after AddComponent returned, so the mesh has to be built explicitly
    // here.
    mf->RebuildFromSource();
    auto* mr = o->AddComponent<MeshRenderer>();
    mr->SetSharedMaterial(defaultMaterial);
    return o;
}

// ---------------------------------------------------------------- LineRenderer

void LineRenderer::SetPositionCount(int n) {
    // A negative count empties the line; shrinking keeps the leading points.
    positions_.resize(static_cast<size_t>(std::max(0, n)));
}

void LineRenderer::SetPosition(int i, Vector3 p) {
    // An index out of range is ignored, and GetPosition answers a default vector for one. Set the
    // count first.
    if (i >= 0 && i < positionCount()) positions_[static_cast<size_t>(i)] = p;
}

Vector3 LineRenderer::GetPosition(int i) const {
    return i >= 0 && i < positionCount() ? positions_[static_cast<size_t>(i)] : Vector3{};
}

std::vector<Vector3> LineRenderer::WorldPositions() const {
    if (useWorldSpace) return positions_;
    std::vector<Vector3> out;
    out.reserve(positions_.size());
    const Matrix4x4& m = transform().localToWorldMatrix();
    for (const Vector3& p : positions_) out.push_back(m.MultiplyPoint3x4(p));
    return out;
}

// ---------------------------------------------------------------- ParticleSystem

void ParticleSystem::Awake() {
    RenderComponent::Awake();
    if (playOnAwake) Play();
}

void ParticleSystem::Update() {
    Simulate(world().time().deltaTime);
}

void ParticleSystem::Play() {
    // Resuming from a pause keeps the clock and the emission owed. A fresh start resets both, and
    // forgets the last emitter position so that movement made while stopped emits nothing.
    if (paused_) {
        paused_ = false;
        return;
    }
    if (playing_) return;
    playing_ = true;
    time_ = 0;
    emitDebt_ = 0;
    hasLastEmitterPosition_ = false;
}

void ParticleSystem::Stop(bool clear) {
    // Without clear, live particles stay and Simulate goes on ageing them until they die; only
    // emission ends.
    playing_ = false;
    paused_ = false;
    if (clear) Clear();
}

void ParticleSystem::Pause() {
    if (playing_) paused_ = true;
}

float ParticleSystem::Rand() {
    // xorshift: the effect's own sequence, so sprays never draw from the game's random numbers.
    rng_ ^= rng_ << 13;
    // These shifts turn a zero state into zero again, so rng_ must start non-zero or every number
    // would be 0.
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // With a 32-bit state, dropping the low 8 bits leaves 24, which a float holds exactly, so the
    // result is at least 0 and below 1.
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    const Transform& t = transform();
    // Particles beyond the limit are dropped, not queued: with a limit of 100 and 95 alive, a
    // request for 20 makes 5.
    int room = std::max(0, std::min(maxParticles, 100000) - particleCount());
    count = std::min(count, room);
    for (int i = 0; i < count; ++i) {
        // The square root spreads particles evenly over the cone's cross-section; a plain random
        // angle would crowd them at the axis. A draw of 0.25 gives half of coneAngle, which is
        // measured from the local z axis to the side of the cone.
        float theta = coneAngle * mathf::Deg2Rad * std::sqrt(Rand());
        float phi = 2 * mathf::Pi * Rand();
        Vector3 local{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
        Particle p;
        p.velocity = (worldSpace ? t.TransformDirection(local) : local) * startSpeed;
        p.position = worldSpace ? t.position() : Vector3{};
        // Kept above zero because ColorAt and SizeAt divide by it.
        p.lifetime = std::max(startLifetime, 1e-3f);
        p.size = startSize;
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    // Written as a negated test so that a NaN step is refused too.
    if (paused_ || !(dt > 0)) return;
    Vector3 g = Vector3(0, -9.81f, 0) * gravityModifier;
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    // Checked after the particles have moved and aged, so a stopped effect still plays out.
    if (!playing_) return;
    time_ += dt;
    if (time_ >= duration) {
        // The overshoot carries into the next loop: with a duration of 5, a time of 5.02 becomes
        // 0.02. An effect that does not loop ends here but still emits for this last step.
        if (looping && duration > 0)
            time_ = std::fmod(time_, duration);
        else
            playing_ = false;
    }
    // The fraction of a particle is carried over, so the rate holds at any frame rate. At 50 per
    // second and 0.016 s steps, 0.8 is owed and none appear; the next step owes 1.6, emits one and
    // keeps 0.6.
    emitDebt_ += std::max(0.0f, emissionRate) * dt + DistanceEmission();
    int n = static_cast<int>(emitDebt_);
    emitDebt_ -= static_cast<float>(n);
    Emit(n);
}

float ParticleSystem::DistanceEmission() {
    if (!(emissionPerMetre > 0)) {  // most effects: no transform read in their frame
        // Forgotten while off, so that turning distance emission on later does not count the way
        // travelled meanwhile.
        hasLastEmitterPosition_ = false;
        return 0;
    }
    const Vector3 here = transform().position();
    // The first call after a start only records the position. After that, 0.3 m at 2 particles per
    // metre adds 0.6 to what is owed.
    float metres = hasLastEmitterPosition_ ? Vector3::Distance(here, lastEmitterPosition_) : 0;
    // Updated even for a jump, so the next frame measures from the landing place.
    lastEmitterPosition_ = here;
    hasLastEmitterPosition_ = true;
    // A jump (a vehicle put back on its route, a load) is no drive: it throws up nothing.
    if (metres > kMaxMetresPerFrame) metres = 0;
    return emissionPerMetre * metres;
}

Color ParticleSystem::ColorAt(const Particle& p) const {
    return Color::Lerp(startColor, endColor, p.age / p.lifetime);
}

float ParticleSystem::SizeAt(const Particle& p) const {
    // Scales from the starting size: 0.2 with an endSizeScale of 3 is 0.4 at half the lifetime.
    return p.size * mathf::Lerp(1.0f, endSizeScale, p.age / p.lifetime);
}

}  // namespace eng
