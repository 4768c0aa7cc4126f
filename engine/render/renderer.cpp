/*
 * Draws a world's cameras with OpenGL from lists of cameras, lights, mesh slots, lines and
 * particle systems. BeginFrame clears the counters; Render then chooses the window or an offscreen
 * target, refreshes the mesh slots once, draws texture cameras before screen cameras, copies the
 * result to the window and runs the overlays and the 2-D queue. DrawCamera culls, fills the sun's
 * shadow map, then draws opaque meshes, sky, transparent meshes, lines and particles. Without a
 * GPU device the cameras are still counted and the overlays still run.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/render/gl_device.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/quality.h"
#include "engine/render/renderer2d.h"
#include "engine/render/screen.h"

namespace eng {

namespace {

// Each Renderer calls this for itself, so changing one world's default sky leaves the others
// alone.
std::shared_ptr<Material> MakeDefaultSky() {
    auto m = std::make_shared<Material>(Shader::Find("Skybox/Procedural"));
    m->name = "Default-Skybox";
    return m;
}

// One material shared by all meshes that have none, made on first use; a change to it would show
// on all of them.
Material& FallbackMaterial() {
    static auto m = std::make_shared<Material>(Shader::Standard());
    return *m;
}
// The same for lines and particle systems without a material.
Material& DefaultLineMaterial() {
    static auto m = std::make_shared<Material>(Shader::Find("Sprites/Default"));
    return *m;
}

// Inverse transpose of the upper 3x3, up to a positive factor (the shader normalises).
void NormalMatrix(const Matrix4x4& m, float out[9]) {
    float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
    float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
    float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
    // These are the cofactors, which equal the inverse transpose times the determinant. Leaving
    // out the division means a scale of zero on an axis cannot divide by zero. A scale of (2, 1,
    // 1) gives (1, 2, 2) on the diagonal, the same direction as (0.5, 1, 1).
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    // A mirrored matrix has a negative determinant, which would turn the normals inside out. For a
    // scale of (-1, 1, 1) the cofactors are (1, -1, -1), and the sign restores (-1, 1, 1).
    float s = det < 0 ? -1.0f : 1.0f;
    // Column by column, as glUniformMatrix3fv reads it without transposing.
    const float cols[9] = {A, D, G, B, E, H, C, F, I};
    for (int k = 0; k < 9; ++k) out[k] = cols[k] * s;
}

struct Sphere {
    Vector3 c;
    float r;
};

// The radius grows with the largest axis scale, so uneven scaling keeps a sphere. Extents of (1,
// 2, 2) have length 3; with scales 1, 1 and 2 the radius is 6.
Sphere WorldSphere(const Mesh& mesh, const Matrix4x4& M) {
    const MeshBounds& b = mesh.bounds();
    Vector3 c = M.MultiplyPoint3x4(b.center());
    // The length of a matrix column is the scale along that local axis.
    float sx = Vector3(M.at(0, 0), M.at(1, 0), M.at(2, 0)).magnitude();
    float sy = Vector3(M.at(0, 1), M.at(1, 1), M.at(2, 1)).magnitude();
    float sz = Vector3(M.at(0, 2), M.at(1, 2), M.at(2, 2)).magnitude();
    return {c, b.extents().magnitude() * std::max({sx, sy, sz})};
}

// One submesh to draw in one camera pass. The pointers are borrowed: meshes, materials and the
// transforms' matrices must stay in place until the pass ends.
struct DrawItem {
    Mesh* mesh;
    const Matrix4x4* model;
    Material* material;
    int submesh;
    bool receiveShadows;
    // Measured along the view direction, not straight from the camera; it is the sorting key.
    float distance;
    Sphere bounds;  // in the world
};

// OpenGL reports -1 for a uniform the program does not use, so these helpers let one set of calls
// serve all programs.
void Uniform(GLint loc, Color c) {
    if (loc >= 0) glUniform4f(loc, c.r, c.g, c.b, c.a);
}
void Uniform3(GLint loc, Vector3 v) {
    if (loc >= 0) glUniform3f(loc, v.x, v.y, v.z);
}
void Uniform3(GLint loc, Color c) {
    if (loc >= 0) glUniform3f(loc, c.r, c.g, c.b);
}
void Uniform(GLint loc, float v) {
    if (loc >= 0) glUniform1f(loc, v);
}
void UniformI(GLint loc, int v) {
    if (loc >= 0) glUniform1i(loc, v);
}
void Uniform(GLint loc, const Matrix4x4& m) {
    // Not transposed, because Matrix4x4 is already stored by columns, with the translation in
    // m[12] to m[14].
    if (loc >= 0) glUniformMatrix4fv(loc, 1, GL_FALSE, m.m);
}

// Everything a camera pass needs about the scene's light.
struct Lighting {
    // The direction in which the light travels, straight down until a sun sets it.
    Vector3 sunDir{0, -1, 0};
    // Black stands for no sun: the direct light then adds nothing.
    Color sunColor = Color::black();
    Color ambient;
    Color skyTop, skyHorizon, skyGround;
    bool shadows = false;
    bool softShadows = false;
    float shadowStrength = 1;
    // Three different units: a texel as a fraction of the map's side, the bias in map depth, and
    // the offset in world units.
    float shadowTexel = 0, shadowBias = 0, shadowNormalOffset = 0;
    Matrix4x4 shadowVP;
    bool fog = false;
    float fogStart = 0, fogEnd = 0;
    Color fogColor;
};

// `camFwd` and `orthographic` give the direction of view where every pixel shares it.
void SetCameraUniforms(const gpu::Program& p, const Matrix4x4& viewProj, Vector3 camPos, Vector3 camFwd,
                       bool orthographic, const Lighting& l) {
    // Must come first, since glUniform calls write to the program in use.
    glUseProgram(p.id);
    Uniform(p.uViewProj, viewProj);
    Uniform3(p.uCamPos, camPos);
    // The last component tells the shader whether the view direction holds for all pixels (1) or
    // depends on the position (0).
    if (p.uViewDir >= 0) glUniform4f(p.uViewDir, camFwd.x, camFwd.y, camFwd.z, orthographic ? 1.0f : 0.0f);
    Uniform3(p.uSunDir, l.sunDir);
    Uniform3(p.uSunColor, l.sunColor);
    Uniform3(p.uAmbient, l.ambient);
    Uniform3(p.uSkyTop, l.skyTop);
    Uniform3(p.uSkyHorizon, l.skyHorizon);
    Uniform3(p.uSkyGround, l.skyGround);
    Uniform(p.uShadowTexel, l.shadowTexel);
    Uniform(p.uShadowStrength, l.shadowStrength);
    Uniform(p.uShadowBias, l.shadowBias);
    Uniform(p.uShadowNormalOffset, l.shadows ? l.shadowNormalOffset : 0.0f);
    Uniform(p.uShadowVP, l.shadowVP);
    if (p.uFog >= 0) glUniform4f(p.uFog, l.fogStart, l.fogEnd, l.fog ? 1.0f : 0.0f, 0);
    Uniform3(p.uFogColor, l.fogColor);
    Uniform(p.uAlphaClip, 0.0f);
}

// Expects `p` to be in use already, which the callers ensure through `use`.
void SetMaterialUniforms(const gpu::Program& p, const Material& m) {
    Uniform(p.uColor, m.color());
    Vector2 s = m.GetTextureScale("_MainTex"), o = m.GetTextureOffset("_MainTex");
    if (p.uMainST >= 0) glUniform4f(p.uMainST, s.x, s.y, o.x, o.y);
    // Unit 1 holds the shadow map during a camera pass, so the material's texture must go to unit
    // 0.
    glActiveTexture(GL_TEXTURE0);
    std::shared_ptr<Texture> tex = m.mainTexture();
    GLuint name = gpu::EnsureTexture(tex.get());
    glBindTexture(GL_TEXTURE_2D, name);
    Uniform(p.uGloss, mathf::Clamp01(m.GetFloat("_Glossiness")));
    Uniform3(p.uEmission, m.GetColor("_EmissionColor"));
}

// `shadows`: kLitHardShadows, kLitSoftShadows or 0 for a draw that gets no shadow.
gpu::Program& ProgramFor(gpu::Device& d, const Material& m, unsigned shadows) {
    // The feature bits select a program variant. Materials that are not lit drop the shadow,
    // specular and reflection bits, so they share two unlit variants, with and without texture.
    const unsigned textured = m.mainTexture() ? gpu::kTextured : 0u;
    if (m.shader()->kind() != ShaderKind::Lit) return d.Unlit(textured);
    return d.Lit(shadows | textured | (m.specularHighlightsOn() ? gpu::kLitSpecular : 0u) |
                 (m.glossyReflectionsOn() ? gpu::kLitReflections : 0u));
}

// Uploads and draws camera-facing geometry built on the CPU (lines, particles).
int DrawDynamic(gpu::Device& d, const std::vector<gpu::Vertex>& v, const std::vector<std::uint32_t>& idx) {
    // The result is the number of draw calls made, which the caller adds to the frame's counters.
    if (idx.empty()) return 0;
    glBindVertexArray(d.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.dynVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(gpu::Vertex)), v.data(),
                 GL_STREAM_DRAW);
    // The index buffer is not bound here: that binding belongs to the vertex array bound above, so
    // the order matters.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)),
                 idx.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, nullptr);
    return 1;
}

// The constant 0, 1, 0 is the same for all vertices made here; this geometry goes to the unlit
// programs.
gpu::Vertex MakeVertex(Vector3 p, Vector2 uv, Color c) {
    Color32 k = Color32::From(c);
    return {p.x, p.y, p.z, 0, 1, 0, uv.x, uv.y, k.r, k.g, k.b, k.a};
}

void AddQuadIndices(std::vector<std::uint32_t>& idx, std::uint32_t base) {
    // Two-sided geometry is drawn with culling off, so the winding does not matter here.
    idx.insert(idx.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
}

}  // namespace

// ---------------------------------------------------------------- registration

Renderer::Renderer(World& world) : world_(world) {
    settings_.skybox = MakeDefaultSky();
}
Renderer::~Renderer() = default;

Renderer& Renderer::Current() {
    return World::Current().GetSubsystem<Renderer>();
}
bool Renderer::hasGpu() const {
    return gpu::available();
}

// A camera listed twice would be drawn twice, so repeats are ignored. The lists own nothing: an
// object must be removed before it goes away.
void Renderer::Add(Camera* c) {
    if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}
void Renderer::Remove(Camera* c) {
    std::erase(cameras_, c);
}
void Renderer::Add(Light* l) {
    if (std::find(lights_.begin(), lights_.end(), l) == lights_.end()) lights_.push_back(l);
}
void Renderer::Remove(Light* l) {
    std::erase(lights_, l);
}
void Renderer::Add(RenderComponent* r) {
    if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
        // slot_ doubles as the mark of being registered: -1 means not in the list, anything else
        // is the index.
        if (mr->slot_ >= 0) return;
        mr->slot_ = static_cast<int>(slots_.size());
        slots_.push_back({mr, &mr->transform()});
    } else if (auto* lr = dynamic_cast<LineRenderer*>(r)) {
        if (std::find(lines_.begin(), lines_.end(), lr) == lines_.end()) lines_.push_back(lr);
    } else if (auto* ps = dynamic_cast<ParticleSystem*>(r)) {
        if (std::find(particles_.begin(), particles_.end(), ps) == particles_.end()) particles_.push_back(ps);
    }
}
void Renderer::Remove(RenderComponent* r) {
    if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
        if (mr->slot_ < 0) return;
        // Dropped at the next refresh, keeping the others in order (equal distances draw in it).
        slots_[static_cast<size_t>(mr->slot_)].renderer = nullptr;
        // Reset at once, so the renderer may be added again before the next refresh; it then gets
        // a new slot at the end while the emptied one waits.
        mr->slot_ = -1;
        slotsRemoved_ = true;
    } else if (auto* lr = dynamic_cast<LineRenderer*>(r)) {
        std::erase(lines_, lr);
    } else if (auto* ps = dynamic_cast<ParticleSystem*>(r)) {
        std::erase(particles_, ps);
    }
}

// Emptied slots stay in the list until they are dropped, so its size alone would count too many.
int Renderer::meshRendererCount() const {
    return static_cast<int>(
        std::count_if(slots_.begin(), slots_.end(), [](const MeshSlot& s) { return s.renderer != nullptr; }));
}

void Renderer::DropRemovedSlots() {
    if (!slotsRemoved_) return;
    slotsRemoved_ = false;
    std::erase_if(slots_, [](const MeshSlot& s) { return s.renderer == nullptr; });
    // Erasing shifts the later slots, so the stored indices are written again: with the middle one
    // of three gone, the last goes from 2 to 1.
    for (size_t i = 0; i < slots_.size(); ++i) slots_[i].renderer->slot_ = static_cast<int>(i);
}

// Brings each slot's mesh, world sphere and grid cell up to date. It must run before the grid is
// classified and before the slots' mesh pointers are used.
void Renderer::RefreshSlots() {
    DropRemovedSlots();
    grid_.ClearBounds();
    for (MeshSlot& s : slots_) {
        MeshFilter* mf = s.renderer->meshFilter();
        Mesh* mesh = mf ? mf->mesh() : nullptr;
        const std::uint64_t pose = s.transform->poseVersion(), version = mesh ? mesh->version() : 0;
        // The sphere is computed again after a move, a mesh swap or a mesh edit, so objects that
        // stand still cost three comparisons.
        if (mesh != s.mesh || version != s.meshVersion || pose != s.pose) {
            s.mesh = mesh;
            s.meshVersion = version;
            s.pose = pose;
            if (mesh && mesh->vertexCount() > 0) {
                Sphere w = WorldSphere(*mesh, s.transform->localToWorldMatrix());
                s.centre = w.c;
                s.radius = w.r;
                s.cell = grid_.CellFor(w.c, w.r);
            } else {
                // A negative radius marks a slot with nothing to draw; the camera and shadow loops
                // skip it before they touch the mesh.
                s.radius = -1;
            }
        }
        // Done for unchanged slots too, since the cells' bounds were cleared above.
        if (s.radius >= 0) grid_.Include(s.cell, s.centre, s.radius);
    }
}

// The brightest directional light, or null when there is none. With equal intensities the one
// added first wins, because the comparison is strict.
Light* Renderer::sun() const {
    Light* best = nullptr;
    for (Light* l : lights_)
        if (l->type == LightType::Directional && (!best || l->intensity > best->intensity)) best = l;
    return best;
}

int Renderer::AddOverlayPass(std::function<void()> pass, int order) {
    int id = nextOverlay_++;
    overlays_[id] = {order, std::move(pass)};
    return id;
}
void Renderer::RemoveOverlayPass(int id) {
    overlays_.erase(id);
}

// The renderers' indices are reset along with the list, so that a later Remove returns early and
// does not index an empty vector.
void Renderer::WorldShutdown() {
    cameras_.clear();
    lights_.clear();
    for (MeshSlot& s : slots_)
        if (s.renderer) s.renderer->slot_ = -1;
    slots_.clear();
    lines_.clear();
    particles_.clear();
    overlays_.clear();
}

void Renderer::BeginFrame() {
    // The previous frame's totals remain in last_, which Render fills at its end.
    frame_ = {};
    // Headless runs never refresh: renderers that come and go must not pile up.
    DropRemovedSlots();
}

void Renderer::RenderCamera(Camera& cam) {
    DrawCamera(cam);
}

// ---------------------------------------------------------------- the frame

void Renderer::Render() {
    // A present left over from before runs ahead of any new drawing. It is moved out and the
    // member cleared before the call, so it cannot run twice.
    if (pendingPresent_) {
        auto present = std::move(pendingPresent_);
        pendingPresent_ = nullptr;
        present();
    }
    inRender_ = true;
    gpu::Device* d = gpu::device();
    const int W = Screen::width(), H = Screen::height();
    screenFbo_ = 0;
    screenW_ = W;
    screenH_ = H;
    bool offscreen = false;
    if (d) {
        float scale = QualitySettings::renderScale();
        int aa = QualitySettings::antiAliasing();
        // A separate target is needed only for scaling or multisampling; otherwise the cameras
        // draw straight into the window.
        if (scale != 1.0f || aa > 0) {
            // 1280x720 at scale 0.5 gives 640x360. At least one pixel is kept per side. If the
            // target cannot be made, drawing falls back to the window at full size.
            int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(W) * scale)));
            int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(H) * scale)));
            if (d->EnsureSceneTarget(sw, sh, aa)) {
                screenFbo_ = d->sceneFbo;
                screenW_ = sw;
                screenH_ = sh;
                offscreen = true;
            }
        }
        // What no camera covers is black, not last frame's image.
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
        glViewport(0, 0, screenW_, screenH_);
        // Clearing obeys the scissor rectangle and the depth mask, so both are reset before
        // glClear.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Sorting a copy leaves the registration order alone, and the stable sort uses that order for
    // cameras of equal depth.
    std::vector<Camera*> cams = cameras_;
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    // Nothing moves while the cameras draw: one refresh serves them all.
    if (d && !cams.empty()) {
        RefreshSlots();
        slotsFresh_ = true;
    }
    // Cameras with a target texture go first, so that screen cameras can show this frame's image.
    for (Camera* c : cams)
        if (c->targetTexture) DrawCamera(*c);
    for (Camera* c : cams)
        if (!c->targetTexture) DrawCamera(*c);
    // From here on things may move again, so a camera drawn outside this loop refreshes the slots
    // itself.
    slotsFresh_ = false;

    if (d) {
        if (offscreen) {
            GLuint src = d->sceneFbo;
            // A multisampled image cannot be scaled while it is copied, so it is first resolved at
            // its own size and then stretched from the resolved copy.
            if (d->sceneSamples > 0) {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, d->sceneFbo);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->resolveFbo);
                glBlitFramebuffer(0, 0, screenW_, screenH_, 0, 0, screenW_, screenH_, GL_COLOR_BUFFER_BIT,
                                  GL_NEAREST);
                src = d->resolveFbo;
            }
            glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // Equal sizes copy pixel for pixel; the linear filter serves the case of a render
            // scale other than 1.
            glBlitFramebuffer(0, 0, screenW_, screenH_, 0, 0, W, H, GL_COLOR_BUFFER_BIT,
                              screenW_ == W && screenH_ == H ? GL_NEAREST : GL_LINEAR);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, W, H);
    }
    // Overlays run at window size, and a camera drawn from one of them goes to the window, not to
    // the offscreen target.
    screenFbo_ = 0;
    screenW_ = W;
    screenH_ = H;

    // The passes are copied first, so that one may add or remove overlays while it runs.
    std::vector<std::pair<int, std::function<void()>>> passes;
    for (auto& [id, p] : overlays_) passes.push_back(p);
    std::stable_sort(passes.begin(), passes.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, pass] : passes) world_.Guard(nullptr, "overlay pass", pass);
    // Counted before the flush, while the quads are still queued.
    frame_.quads2D += Renderer2D::queuedQuads();
    frame_.drawCalls += Renderer2D::Flush(W, H, d != nullptr);

    // Hands the frame to the GPU (or the rasteriser's threads) now rather than at the present.
    if (d) glFlush();
    last_ = frame_;
    inRender_ = false;
}

// Draws one camera into its texture or the current screen target. It works inside Render and on
// its own, and puts back the framebuffer that was bound before. Without a GPU it stops after the
// counters.
void Renderer::DrawCamera(Camera& cam) {
    cam.NoteRendered();
    ++frame_.cameras;
    if (cam.targetTexture) cam.targetTexture->NoteRendered();
    gpu::Device* d = gpu::device();
    if (!d) return;

    GLint previousFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    GLuint fbo = screenFbo_;
    // The window's size stands in when no screen target size has been set yet.
    int tw = screenW_ > 0 ? screenW_ : Screen::width(), th = screenH_ > 0 ? screenH_ : Screen::height();
    if (cam.targetTexture) {
        if (!gpu::EnsureRenderTarget(*cam.targetTexture)) return;
        fbo = cam.targetTexture->gpuHandles()->fbo;
        tw = cam.targetTexture->width();
        th = cam.targetTexture->height();
    }
    Rect r = cam.rect;
    // Both edges are rounded, not the width, so cameras side by side meet without a gap. On 101
    // pixels split at 0.5 both use edge 51, which gives widths of 51 and 50.
    int vx = static_cast<int>(std::lround(mathf::Clamp01(r.x) * static_cast<float>(tw)));
    int vy = static_cast<int>(std::lround(mathf::Clamp01(r.y) * static_cast<float>(th)));
    int vx1 = static_cast<int>(std::lround(mathf::Clamp01(r.x + r.width) * static_cast<float>(tw)));
    int vy1 = static_cast<int>(std::lround(mathf::Clamp01(r.y + r.height) * static_cast<float>(th)));
    int vw = vx1 - vx, vh = vy1 - vy;
    // Nothing to draw, and a height of zero would break the aspect ratio below.
    if (vw < 1 || vh < 1) return;

    const long long frameNo = world_.time().frameCount;
    const float aspect = static_cast<float>(vw) / static_cast<float>(vh);
    // Keeps the near plane above zero and the far plane behind it, as the projection would
    // otherwise divide by zero.
    const float nearP = std::max(cam.nearClipPlane, 1e-4f), farP = std::max(cam.farClipPlane, nearP + 1e-3f);
    const Matrix4x4 view = cam.worldToCameraMatrix();
    const Matrix4x4 proj =
        cam.orthographic
            ? Matrix4x4::Ortho(-cam.orthographicSize * aspect, cam.orthographicSize * aspect,
                               -cam.orthographicSize, cam.orthographicSize, nearP, farP)
            : Matrix4x4::Perspective(mathf::Clamp(cam.fieldOfView, 0.01f, 179.0f), aspect, nearP, farP);
    const Matrix4x4 viewProj = proj * view;
    const Frustum frustum = FrustumOf(viewProj);
    const Transform& ct = cam.transform();
    const Vector3 camPos = ct.position();
    const Vector3 camRight = ct.right(), camUp = ct.up(), camFwd = ct.forward();

    // The sky of this camera, for the background and for glossy reflections.
    Material* sky = nullptr;
    // An enabled Skybox component on the camera comes before the scene's sky. `sky` may still be
    // null after both.
    if (auto* sb = cam.GetComponent<Skybox>(); sb && sb->enabled() && sb->material) sky = sb->material.get();
    if (!sky) sky = settings_.skybox.get();

    Lighting lit;
    lit.ambient = settings_.ambientLight;
    // Without a sky the colours come from a fresh Material's defaults, so the reflections still
    // have something to use.
    lit.skyTop = sky ? sky->GetColor("_SkyTint") : Material().GetColor("_SkyTint");
    lit.skyHorizon = sky ? sky->GetColor("_HorizonColor") : Material().GetColor("_HorizonColor");
    lit.skyGround = sky ? sky->GetColor("_GroundColor") : Material().GetColor("_GroundColor");
    lit.fog = settings_.fog;
    lit.fogStart = settings_.fogStartDistance;
    lit.fogEnd = settings_.fogEndDistance;
    lit.fogColor = settings_.fogColor;
    Light* sunLight = sun();
    if (sunLight) {
        Vector3 dir = sunLight->transform().forward().normalized();
        // A direction of zero length keeps the downward default.
        if (dir.sqrMagnitude() > 0) lit.sunDir = dir;
        lit.sunColor = sunLight->color * std::max(0.0f, sunLight->intensity);
        lit.shadowStrength = mathf::Clamp01(sunLight->shadowStrength);
    }

    // ---- gather what this camera sees
    if (!slotsFresh_) RefreshSlots();
    std::vector<DrawItem> opaque, transparent;
    const auto cullingMask = static_cast<unsigned>(cam.cullingMask);
    // A layer outside 0 to 31 has no bit in the mask and counts as visible; the range check also
    // keeps the shift defined.
    auto inMask = [cullingMask](const RenderComponent& rc) {
        int layer = rc.gameObject().layer();
        return !(layer >= 0 && layer < 32 && !((cullingMask >> layer) & 1u));
    };
    // Sorts whole grid cells first: outside drops all their slots, partial asks for a test of each
    // sphere, and the rest are taken as they are. The shadow pass writes over cellStates_, so this
    // loop has to finish before it.
    grid_.Classify(frustum, cellStates_);
    for (const MeshSlot& slot : slots_) {
        MeshRenderer* mr = slot.renderer;
        if (!mr || slot.radius < 0) continue;
        const std::uint8_t cell = cellStates_[static_cast<size_t>(slot.cell)];
        // Tested ahead of the mask, so `culled` also counts objects in such cells that this
        // camera's mask would hide.
        if (cell == CullGrid::kOutside) {
            ++frame_.culled;
            continue;
        }
        if (!inMask(*mr)) continue;
        if (cell == CullGrid::kPartial && !frustum.SphereInside(slot.centre, slot.radius)) {
            ++frame_.culled;
            continue;
        }
        Mesh* mesh = slot.mesh;
        const Matrix4x4& M = slot.transform->localToWorldMatrix();
        const Sphere s{slot.centre, slot.radius};
        mr->NoteVisible(frameNo);
        const auto& mats = mr->sharedMaterials();
        float dist = Vector3::Dot(s.c - camPos, camFwd);
        // Submesh and material pair up by index. With three submeshes and two materials, the
        // second null, the first uses its own, the second the fallback, and the third is not
        // drawn. An empty list gives the fallback to all.
        for (int sm = 0; sm < mesh->subMeshCount(); ++sm) {
            Material* mat = &FallbackMaterial();
            if (!mats.empty()) {
                if (sm >= static_cast<int>(mats.size())) break;  // submeshes without a material are not drawn
                if (mats[static_cast<size_t>(sm)]) mat = mats[static_cast<size_t>(sm)].get();
            }
            // Sky shaders are drawn by drawSky, not on meshes.
            if (mat->shader()->kind() == ShaderKind::Sky) continue;
            DrawItem it{mesh, &M, mat, sm, mr->receiveShadows, dist, s};
            (mat->transparent() ? transparent : opaque).push_back(it);
        }
    }
    std::vector<LineRenderer*> lines;
    // At least two points are needed for a strip, and the line code below relies on the list not
    // being empty.
    for (LineRenderer* lr : lines_)
        if (inMask(*lr) && lr->positionCount() >= 2) lines.push_back(lr);
    std::vector<ParticleSystem*> particles;
    for (ParticleSystem* ps : particles_)
        if (inMask(*ps) && ps->particleCount() > 0) particles.push_back(ps);

    // ---- shadow map from the sun
    // The volume the shadow map covers: what lies wholly outside it is never in shadow, so it is
    // drawn with a program that does not look the map up.
    Frustum shadowVolume{};
    if (sunLight && sunLight->shadows != LightShadows::None &&
        QualitySettings::shadows() != ShadowQuality::Disable) {
        // A setting of 4096 on a GPU limited to 2048 gives 2048.
        int size = std::min(QualitySettings::ShadowMapSize(QualitySettings::shadowResolution()),
                            std::max(512, gpu::info().maxTextureSize));
        if (d->EnsureShadowMap(size)) {
            float dist = std::min(QualitySettings::shadowDistance(), farP);
            // Bounding sphere of the part of the view that gets shadows.
            Vector3 corners[8];
            // The eight corners of the view between the near plane and the shadow distance. In
            // perspective the half height grows with depth: at 60 degrees and z = 70 it is about
            // 40.4.
            int k = 0;
            // The far end stays a little beyond the near plane, so the volume keeps some depth
            // even with a very short shadow distance.
            for (float z : {nearP, std::max(dist, nearP + 0.01f)}) {
                float hh =
                    cam.orthographic
                        ? cam.orthographicSize
                        : z * std::tan(mathf::Clamp(cam.fieldOfView, 0.01f, 179.0f) * mathf::Deg2Rad * 0.5f);
                float hw = hh * aspect;
                for (float sx : {-1.0f, 1.0f})
                    for (float sy : {-1.0f, 1.0f})
                        corners[k++] = camPos + camFwd * z + camRight * (sx * hw) + camUp * (sy * hh);
            }
            Vector3 centre{};
            for (const Vector3& c : corners) centre += c;
            centre = centre / 8.0f;
            // A sphere is used because its size does not change when the camera turns, so the
            // texel size holds as well.
            float radius = 0.5f;
            for (const Vector3& c : corners) radius = std::max(radius, Vector3::Distance(c, centre));
            Vector3 L = lit.sunDir;
            // Looking along the up vector gives no defined rotation, so a sun almost straight
            // overhead uses the forward axis.
            Quaternion rot =
                Quaternion::LookRotation(L, std::fabs(L.y) > 0.99f ? Vector3::forward() : Vector3::up());
            // Whole texels in light space, so shadow edges do not crawl as the camera moves.
            float texel = 2.0f * radius / static_cast<float>(size);
            // Snapped across the map and not along the light: with a texel of 0.5, x = 1.23
            // becomes 1.0. Depth needs no snapping, as it does not move the texels.
            Vector3 cl = Quaternion::Inverse(rot) * centre;
            cl.x = std::floor(cl.x / texel) * texel;
            cl.y = std::floor(cl.y / texel) * texel;
            centre = rot * cl;
            const float back = radius + 150.0f;  // casters this far towards the sun still count
            Matrix4x4 lview = Matrix4x4::TRS(centre - L * back, rot, Vector3::one()).inverse();
            // The depth range ends at the far side of the sphere. For a radius of 50 the eye
            // stands 200 back and the range reaches 250.
            Matrix4x4 lproj = Matrix4x4::Ortho(-radius, radius, -radius, radius, 0.05f, back + radius);
            lit.shadowVP = lproj * lview;
            lit.shadowTexel = 1.0f / static_cast<float>(size);
            // Offset and bias follow the texel size, since coarser texels cause larger errors. A
            // radius of 51.2 on a 2048 map has a texel of 0.05, hence an offset of 0.075 and a
            // bias of about 0.0001.
            lit.shadowNormalOffset = texel * 1.5f;
            lit.shadowBias = texel * 0.5f / (back + radius);
            lit.shadows = true;
            // Soft edges need both the setting and the light to ask for them; HardOnly overrules a
            // soft light.
            lit.softShadows =
                QualitySettings::shadows() == ShadowQuality::All && sunLight->shadows == LightShadows::Soft;

            glBindFramebuffer(GL_FRAMEBUFFER, d->shadowFbo);
            glViewport(0, 0, size, size);
            glDisable(GL_SCISSOR_TEST);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            // The depth mask may be off from earlier drawing, and the clear below would then do
            // nothing.
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CW);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Pushes the stored depth away from the light, so that surfaces do not shadow
            // themselves.
            glPolygonOffset(1.5f, 2.0f);
            glUseProgram(d->depth.id);
            Uniform(d->depth.uViewProj, lit.shadowVP);
            shadowVolume = FrustumOf(lit.shadowVP);
            // Reuses cellStates_ for the light's view; the camera's result is no longer needed by
            // now.
            grid_.Classify(shadowVolume, cellStates_);
            // Goes through all slots again, not the gathered items: an object behind the camera
            // can still cast a shadow into view. The camera's layer mask is not consulted either.
            for (const MeshSlot& slot : slots_) {
                MeshRenderer* mr = slot.renderer;
                if (!mr || slot.radius < 0) continue;
                const std::uint8_t cell = cellStates_[static_cast<size_t>(slot.cell)];
                if (cell == CullGrid::kOutside || !mr->castShadows) continue;
                if (cell == CullGrid::kPartial && !shadowVolume.SphereInside(slot.centre, slot.radius))
                    continue;
                Mesh* mesh = slot.mesh;
                if (!gpu::EnsureMesh(*mesh)) continue;
                const Matrix4x4& M = slot.transform->localToWorldMatrix();
                const auto& mats = mr->sharedMaterials();
                auto* h = mesh->gpuHandles();
                Uniform(d->depth.uModel, M);
                glBindVertexArray(h->vao);
                for (size_t sm = 0; sm < h->ranges.size(); ++sm) {
                    // Follows the pairing used for drawing: submeshes beyond the materials cast
                    // nothing, nor do transparent ones, while a null entry does cast.
                    if (!mats.empty() && (sm >= mats.size() || (mats[sm] && mats[sm]->transparent())))
                        continue;
                    if (h->ranges[sm].count == 0) continue;
                    // OpenGL wants the offset in bytes: index 300 starts at byte 1200.
                    glDrawElements(GL_TRIANGLES, h->ranges[sm].count, GL_UNSIGNED_INT,
                                   reinterpret_cast<void*>(h->ranges[sm].offset * sizeof(std::uint32_t)));
                    ++frame_.drawCalls;
                }
                ++frame_.shadowCasters;
            }
            // Left on, it would shift the depth of the camera's own geometry too.
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }

    // ---- the camera's target
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(vx, vy, vw, vh);
    // glClear ignores the viewport but obeys the scissor, so without it a camera with a small
    // rectangle would wipe the whole target.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    // The write masks also apply to clearing, so they are opened first.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    switch (cam.clearFlags) {
        // The colour is cleared for a sky as well: if there is no sky material, the background
        // colour shows.
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor: {
            Color bg = cam.backgroundColor;
            glClearColor(bg.r, bg.g, bg.b, bg.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    // The shadow map stays on unit 1 for the whole pass; unit 0 is made active again for the
    // materials.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, lit.shadows ? d->shadowTex : 0);
    glActiveTexture(GL_TEXTURE0);

    // Programs get this pass's view and light on their first draw in it.
    static std::uint64_t passCount = 0;
    // A new number for each camera pass. A program whose cameraPass differs still holds another
    // pass's view and light.
    const std::uint64_t pass = ++passCount;

    // Opaque: near to far, so that hidden pixels fail the depth test before they are shaded (the
    // cost that counts on a software rasteriser); equal distances grouped by material.
    std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        // Neighbours with the same material let `draw` skip setting its uniforms again.
        return a.material < b.material;
    });
    // Transparent: far to near.
    std::sort(transparent.begin(), transparent.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });

    const gpu::Program* current = nullptr;
    const Material* currentMat = nullptr;
    // Switches programs and gives each its camera uniforms once per pass. They stay stored in the
    // program, so coming back to it needs just glUseProgram.
    auto use = [&](gpu::Program& p) {
        if (&p == current) return;
        if (p.cameraPass != pass) {
            SetCameraUniforms(p, viewProj, camPos, camFwd, cam.orthographic, lit);
            p.cameraPass = pass;
        } else {
            glUseProgram(p.id);
        }
        current = &p;
        // Material values are stored per program too, so after a switch they must be set again
        // even for the same material.
        currentMat = nullptr;
    };
    const unsigned shadowFeature = !lit.shadows      ? 0u
                                   : lit.softShadows ? unsigned{gpu::kLitSoftShadows}
                                                     : unsigned{gpu::kLitHardShadows};
    // The map's look-up position lies up to the normal offset off the surface.
    const float shadowMargin = lit.shadowNormalOffset;
    // Draws one item, or nothing when the mesh has no GPU copy or the submesh has no indices.
    // These checks come before any program change.
    auto draw = [&](const DrawItem& it) {
        if (!gpu::EnsureMesh(*it.mesh)) return;
        auto* h = it.mesh->gpuHandles();
        if (it.submesh >= static_cast<int>(h->ranges.size())) return;
        const auto& range = h->ranges[static_cast<size_t>(it.submesh)];
        if (range.count == 0) return;
        // The lookup is paid for only by objects that reach into the shadow volume. The sphere is
        // widened by the normal offset, as a point just outside may still read the map.
        const bool shadowed = shadowFeature != 0 && it.receiveShadows &&
                              shadowVolume.SphereInside(it.bounds.c, it.bounds.r + shadowMargin);
        gpu::Program& p = ProgramFor(*d, *it.material, shadowed ? shadowFeature : 0u);
        use(p);
        if (it.material != currentMat) {
            SetMaterialUniforms(p, *it.material);
            currentMat = it.material;
        }
        Uniform(p.uModel, *it.model);
        float nm[9];
        NormalMatrix(*it.model, nm);
        if (p.uNormalMat >= 0) glUniformMatrix3fv(p.uNormalMat, 1, GL_FALSE, nm);
        glBindVertexArray(h->vao);
        glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(range.offset * sizeof(std::uint32_t)));
        ++frame_.drawCalls;
        frame_.triangles += range.count / 3;
    };
    // The sky goes in after the opaque geometry, where the depth buffer is still clear: on a software
    // rasteriser every pixel shaded counts, and the sky is otherwise shaded under every building.
    auto drawSky = [&] {
        if (cam.clearFlags != CameraClearFlags::Skybox || !sky) return;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);  // its triangle lies on the far plane
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        const gpu::Program& p = d->sky;
        glUseProgram(p.id);
        Matrix4x4 rotOnly = view;
        // Without the translation the sky depends on the view's rotation alone and does not shift
        // as the camera moves; the camera position below is zero to match.
        rotOnly.m[12] = rotOnly.m[13] = rotOnly.m[14] = 0;
        Uniform(p.uInvViewProj, (proj * rotOnly).inverse());
        Uniform3(p.uCamPos, Vector3{});
        Uniform3(p.uSkyTop, lit.skyTop);
        Uniform3(p.uSkyHorizon, lit.skyHorizon);
        Uniform3(p.uSkyGround, lit.skyGround);
        Uniform3(p.uSunDir, lit.sunDir);
        Uniform3(p.uSunColor, lit.sunColor);
        Uniform(p.uSunSize, sunLight ? sky->GetFloat("_SunSize") : 0.0f);
        Uniform(p.uRotation, sky->GetFloat("_Rotation") * mathf::Deg2Rad);
        Uniform(p.uExposure, sky->GetFloat("_Exposure"));
        UniformI(p.uPanoramic, sky->shader()->panoramic() ? 1 : 0);
        Uniform(p.uColor, sky->GetColor("_Tint"));
        glActiveTexture(GL_TEXTURE0);
        std::shared_ptr<Texture> skyTex = sky->mainTexture();
        glBindTexture(GL_TEXTURE_2D, gpu::EnsureTexture(skyTex.get()));
        // The triangle has no vertex buffers, but core OpenGL still needs a vertex array bound for
        // a draw.
        glBindVertexArray(d->emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++frame_.drawCalls;
        glEnable(GL_CULL_FACE);
        current = nullptr;  // the sky's program and texture replaced the last material's
        currentMat = nullptr;
    };

    for (const DrawItem& it : opaque) draw(it);
    drawSky();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are tested against the opaque depth but do not write their own, so they
    // cannot hide one another.
    glDepthMask(GL_FALSE);
    for (const DrawItem& it : transparent) draw(it);

    // Lines and particles: camera-facing, two-sided, in world space.
    glDisable(GL_CULL_FACE);
    const Matrix4x4 identity;
    const float identityNormal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Prepares an unlit program for vertices that are already in world space, hence the identity
    // matrices.
    auto beginDynamic = [&](const Material& m) {
        // Lines and particles are never lit.
        gpu::Program& p = d->Unlit(m.mainTexture() ? gpu::kTextured : 0u);
        use(p);
        SetMaterialUniforms(p, m);
        currentMat = &m;
        Uniform(p.uModel, identity);
        if (p.uNormalMat >= 0) glUniformMatrix3fv(p.uNormalMat, 1, GL_FALSE, identityNormal);
    };
    std::vector<gpu::Vertex> verts;
    std::vector<std::uint32_t> idx;
    for (LineRenderer* lr : lines) {
        std::vector<Vector3> pts = lr->WorldPositions();
        // Repeats the first point, so that the closing segment is built like the others.
        if (lr->loop && pts.size() > 2) pts.push_back(pts.front());
        std::vector<float> along(pts.size(), 0.0f);
        for (size_t i = 1; i < pts.size(); ++i)
            along[i] = along[i - 1] + Vector3::Distance(pts[i - 1], pts[i]);
        // When all points coincide the length is zero; 1 avoids a division by zero. Segments of 3
        // and 1 give fractions 0, 0.75 and 1, so a width going from 2 to 1 is 1.25 at the middle
        // point.
        float total = along.back() > 0 ? along.back() : 1.0f;
        verts.clear();
        idx.clear();
        for (size_t i = 0; i < pts.size(); ++i) {
            // An inner point takes its direction from both neighbours, so adjoining segments share
            // their edge; the end points use the one neighbour they have.
            size_t a = i > 0 ? i - 1 : i, b = i + 1 < pts.size() ? i + 1 : i;
            Vector3 t = (pts[b] - pts[a]).normalized();
            Vector3 side = Vector3::Cross(t, camPos - pts[i]).normalized();
            // The cross product vanishes where the line points straight at the camera or its
            // neighbours coincide.
            if (side.sqrMagnitude() == 0) side = camUp;
            float f = along[i] / total;
            float w = mathf::Lerp(lr->startWidth, lr->endWidth, f) * 0.5f;
            Color c = Color::Lerp(lr->startColor, lr->endColor, f);
            verts.push_back(MakeVertex(pts[i] - side * w, {f, 0}, c));
            verts.push_back(MakeVertex(pts[i] + side * w, {f, 1}, c));
            // Point i owns vertices 2i and 2i + 1. The quad also uses the next pair, which the
            // next round adds, so the last point starts none.
            if (i + 1 < pts.size()) AddQuadIndices(idx, static_cast<std::uint32_t>(i * 2));
        }
        Material* m = lr->sharedMaterial() ? lr->sharedMaterial().get() : &DefaultLineMaterial();
        beginDynamic(*m);
        frame_.drawCalls += DrawDynamic(*d, verts, idx);
        frame_.triangles += static_cast<int>(idx.size() / 3);
    }
    for (ParticleSystem* ps : particles) {
        verts.clear();
        idx.clear();
        const Matrix4x4& M = ps->transform().localToWorldMatrix();
        // All particles of a system go into one draw call in their stored order; they are not
        // sorted by distance.
        for (const auto& p : ps->particles()) {
            // The matrix moves a local position but does not scale the particle's size.
            Vector3 c = ps->worldSpace ? p.position : M.MultiplyPoint3x4(p.position);
            float hs = ps->SizeAt(p) * 0.5f;
            Color col = ps->ColorAt(p);
            // Spanned by the camera's own axes, so the quads lie parallel to the image plane.
            Vector3 rx = camRight * hs, uy = camUp * hs;
            auto base = static_cast<std::uint32_t>(verts.size());
            verts.push_back(MakeVertex(c - rx - uy, {0, 0}, col));
            verts.push_back(MakeVertex(c + rx - uy, {1, 0}, col));
            verts.push_back(MakeVertex(c - rx + uy, {0, 1}, col));
            verts.push_back(MakeVertex(c + rx + uy, {1, 1}, col));
            AddQuadIndices(idx, base);
        }
        Material* m = ps->sharedMaterial() ? ps->sharedMaterial().get() : &DefaultLineMaterial();
        beginDynamic(*m);
        frame_.drawCalls += DrawDynamic(*d, verts, idx);
        frame_.triangles += static_cast<int>(idx.size() / 3);
    }

    // Depth writes go back on and blending and the scissor off, so that later clears and drawing
    // are not limited by this camera's settings.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
}

}  // namespace eng
