/*
 * Owns the process's single OpenGL device and mirrors meshes, textures and render targets into GL
 * objects. AttachContext loads the GL functions, builds the programs and shared buffers and raises
 * a generation number; handles record the generation they were made in, so names of an earlier
 * context are forgotten instead of deleted. The Ensure functions compare versions or sizes kept in
 * the handles with the object's own and do the work only when they differ. Device methods add
 * shader variants, the shadow map and the scene target on demand. State is global and unlocked,
 * and the context must be current on the calling thread.
 */
#include "engine/render/gl_device.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/log.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/mesh.h"
#include "engine/render/quality.h"

namespace eng::gpu {

namespace {

// The ARB extension of the same purpose uses the same values, so either one will do in
// AttachContext.
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;  // GL_EXT_texture_filter_anisotropic
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;

// Counts successful attaches and is not lowered by a detach. The first attach makes it 1, so a
// generation of 0 is never live.
std::uint64_t g_generation = 0;
bool g_attached = false;
// Game textures (2D and render targets) holding a GL name of the attached context.
int g_liveTextures = 0;
std::unique_ptr<Device> g_device;
DeviceInfo g_info;

// Guards the deletes: GL reuses small integers as names, so a name from an old context could
// belong to an unrelated object in the new one.
bool Live(std::uint64_t gen) {
    return g_attached && gen == g_generation;
}

// Returns 0 and fills `error` when the source does not compile; otherwise the caller owns the
// shader.
GLuint Compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A source with `defines` put right after its first line (the #version line).
std::string WithDefines(const char* src, const std::string& defines) {
    std::string s = src;
    // GLSL wants #version ahead of the defines, so they cannot simply be put in front. A source
    // without a line break comes back unchanged.
    const std::size_t eol = s.find('\n');
    return eol == std::string::npos ? s : s.insert(eol + 1, defines);
}

// All four macros are always defined, as a number, so shaders can test them with #if. Soft shadows
// win over hard ones: kLitSoftShadows | kTextured gives SHADOWS 2, SPECULAR 0, REFLECTIONS 0,
// TEXTURED 1.
std::string MeshDefines(unsigned features) {
    const int shadows = features & kLitSoftShadows ? 2 : features & kLitHardShadows ? 1 : 0;
    auto flag = [&](unsigned f) { return std::to_string(features & f ? 1 : 0); };
    return "#define SHADOWS " + std::to_string(shadows) + "\n#define SPECULAR " + flag(kLitSpecular) +
           "\n#define REFLECTIONS " + flag(kLitReflections) + "\n#define TEXTURED " + flag(kTextured) + "\n";
}

// Builds one program and looks up its uniforms. A failed link sets p.id to 0, while a failed
// compile returns before p.id is touched; MeshVariant takes an id of 0 to mean "not usable".
bool Link(Program& p, const char* vs, const char* fs, std::string& error, const std::string& defines = {}) {
    const std::string vsText = WithDefines(vs, defines), fsText = WithDefines(fs, defines);
    GLuint v = Compile(GL_VERTEX_SHADER, vsText.c_str(), error);
    if (!v) return false;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fsText.c_str(), error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    // GL keeps an attached shader until its program goes, so both can be given up here whether or
    // not the link worked.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.id, sizeof log - 1, nullptr, log);
        error = std::string("shader link failed: ") + log;
        glDeleteProgram(p.id);
        p.id = 0;
        return false;
    }
    // A uniform that this program lacks, or that its defines compiled away, gets location -1,
    // which glUniform calls ignore. One Program struct can therefore serve all the shaders.
    auto L = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.uModel = L("uModel");
    p.uViewProj = L("uViewProj");
    p.uNormalMat = L("uNormalMat");
    p.uColor = L("uColor");
    p.uMainTex = L("uMainTex");
    p.uMainST = L("uMainST");
    p.uGloss = L("uGloss");
    p.uEmission = L("uEmission");
    p.uSunDir = L("uSunDir");
    p.uSunColor = L("uSunColor");
    p.uAmbient = L("uAmbient");
    p.uCamPos = L("uCamPos");
    p.uViewDir = L("uViewDir");
    p.uSkyTop = L("uSkyTop");
    p.uSkyHorizon = L("uSkyHorizon");
    p.uSkyGround = L("uSkyGround");
    p.uShadowMap = L("uShadowMap");
    p.uShadowVP = L("uShadowVP");
    p.uShadowTexel = L("uShadowTexel");
    p.uShadowStrength = L("uShadowStrength");
    p.uShadowBias = L("uShadowBias");
    p.uShadowNormalOffset = L("uShadowNormalOffset");
    p.uFog = L("uFog");
    p.uFogColor = L("uFogColor");
    p.uInvViewProj = L("uInvViewProj");
    p.uRotation = L("uRotation");
    p.uExposure = L("uExposure");
    p.uSunSize = L("uSunSize");
    p.uPanoramic = L("uPanoramic");
    p.uAlphaClip = L("uAlphaClip");
    p.uScreen = L("uScreen");
    // Samplers sit on fixed units: main texture 0, shadow map 1.
    glUseProgram(p.id);
    // glUniform acts on the program in use, hence the glUseProgram around these lines. The program
    // remembers the units, so draws need not set them again.
    if (p.uMainTex >= 0) glUniform1i(p.uMainTex, 0);
    if (p.uShadowMap >= 0) glUniform1i(p.uShadowMap, 1);
    glUseProgram(0);
    return true;
}

// The variant of a mesh program, linked on first use; `fallback` when it does not link.
Program& MeshVariant(Program* variants, bool* tried, unsigned features, unsigned fallback, const char* what,
                     const char* fragment) {
    if (!tried[features]) {
        // Set before linking, so a variant that fails is compiled and logged once and not at every
        // draw.
        tried[features] = true;
        std::string error;
        if (!Link(variants[features], glsl::kMeshVertex, fragment, error, MeshDefines(features)))
            Log::Error(std::string(what) + " program variant " + std::to_string(features) +
                       " does not build (" + error + "); drawn with the textured one");
    }
    // The fallback must already be linked; BuildDevice sees to that for kTextured.
    return variants[features].id ? variants[features] : variants[fallback];
}

// Describes Vertex to the vertex array bound at the time, reading from the bound GL_ARRAY_BUFFER;
// both must be bound first. Locations 0 to 3 (position, normal, texture coordinate, colour) must
// agree with the shaders.
void SetupMeshAttributes() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(3);
    // GL_TRUE normalises the bytes: 255 reaches the shader as 1.0.
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, r)));
}

// Core profiles no longer offer the single extension string, so the names are fetched by index.
// Comparing whole names avoids a match on a mere prefix.
bool HasExtension(const char* name) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

std::string GlString(GLenum e) {
    auto* s = reinterpret_cast<const char*>(glGetString(e));
    // glGetString returns null on an error, and a std::string must not be built from null.
    return s ? s : "";
}

// Builds what each context needs from the start. On failure it returns with the device half
// filled, and the caller must pass it to DestroyDevice.
bool BuildDevice(Device& d, std::string& error) {
    using namespace glsl;
    // The textured variants are linked right here, since they are the fallback for the others.
    // Marking them as tried keeps MeshVariant from linking them a second time and losing the first
    // program.
    d.litTried[kTextured] = d.unlitTried[kTextured] = true;
    if (!Link(d.lit[kTextured], kMeshVertex, kLitFragment, error, MeshDefines(kTextured)) ||
        !Link(d.unlit[kTextured], kMeshVertex, kUnlitFragment, error, MeshDefines(kTextured)) ||
        !Link(d.sky, kSkyVertex, kSkyFragment, error) ||
        !Link(d.depth, kDepthVertex, kDepthFragment, error) || !Link(d.ui, kUiVertex, kUiFragment, error))
        return false;

    // Stands in for a missing texture: multiplying by white leaves a colour as it is.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &d.white);
    glBindTexture(GL_TEXTURE_2D, d.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; with a single level the texture would be
    // incomplete and not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // A core profile refuses to draw without a bound vertex array, even when the shader reads no
    // attributes.
    glGenVertexArrays(1, &d.emptyVao);

    glGenVertexArrays(1, &d.dynVao);
    glGenBuffers(1, &d.dynVbo);
    glGenBuffers(1, &d.dynIbo);
    glBindVertexArray(d.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.dynVbo);
    // The index buffer binding is stored in the vertex array, so dynVao has to be bound by now.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.dynIbo);
    SetupMeshAttributes();

    glGenVertexArrays(1, &d.uiVao);
    glGenBuffers(1, &d.uiVbo);
    glBindVertexArray(d.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
    glEnableVertexAttribArray(0);
    // Records uiVbo as the source for this attribute. Later uploads may replace the buffer's
    // contents without repeating the layout.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D),
                          reinterpret_cast<void*>(offsetof(Vertex2D, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D),
                          reinterpret_cast<void*>(offsetof(Vertex2D, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D),
                          reinterpret_cast<void*>(offsetof(Vertex2D, r)));
    glBindVertexArray(0);
    return true;
}

// Also works on a half-built device, because deleting the name 0 does nothing. The fields keep
// their old names afterwards, so the Device must be dropped straight away, as both callers do.
// Meshes and textures of the game are not touched.
void DestroyDevice(Device& d) {
    for (Program* p : {&d.sky, &d.depth, &d.ui})
        if (p->id) glDeleteProgram(p->id);
    for (Program* variants : {d.lit, d.unlit})
        for (unsigned i = 0; i < kMeshVariantCount; ++i)
            if (variants[i].id) glDeleteProgram(variants[i].id);
    GLuint tex[] = {d.white, d.shadowTex, d.resolveColor};
    glDeleteTextures(3, tex);
    GLuint vaos[] = {d.emptyVao, d.dynVao, d.uiVao};
    glDeleteVertexArrays(3, vaos);
    GLuint bufs[] = {d.dynVbo, d.dynIbo, d.uiVbo};
    glDeleteBuffers(3, bufs);
    GLuint fbos[] = {d.shadowFbo, d.sceneFbo, d.resolveFbo};
    glDeleteFramebuffers(3, fbos);
    GLuint rbs[] = {d.sceneColor, d.sceneDepth};
    glDeleteRenderbuffers(2, rbs);
}

}  // namespace

// The new context must be current and `load` must find its functions. An earlier device is given
// up first, so a failure leaves nothing attached.
Result<> AttachContext(ProcLoader load) {
    if (g_attached) DetachContext();
    int version = gladLoadGL(reinterpret_cast<GLADloadfunc>(load));
    if (!version) return Result<>::Fail("OpenGL functions could not be loaded");
    int major = GLAD_VERSION_MAJOR(version), minor = GLAD_VERSION_MINOR(version);
    // 3.2 is refused, while 4.0 passes although its minor number is below 3.
    if (major < 3 || (major == 3 && minor < 3))
        return Result<>::Fail("OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                              " found, 3.3 needed");
    g_info = {};
    g_info.vendor = GlString(GL_VENDOR);
    g_info.renderer = GlString(GL_RENDERER);
    g_info.version = GlString(GL_VERSION);
    g_info.glsl = GlString(GL_SHADING_LANGUAGE_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g_info.maxTextureSize);
    glGetIntegerv(GL_MAX_SAMPLES, &g_info.maxSamples);
    // Asking for the limit without the extension would be a GL error. A limit of 1 makes
    // ApplySampler leave anisotropy alone.
    if (HasExtension("GL_EXT_texture_filter_anisotropic") ||
        HasExtension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(kMaxTextureMaxAnisotropy, &g_info.maxAnisotropy);
    else
        g_info.maxAnisotropy = 1;

    // Built in a local and published only when complete, so device() never returns a half-built
    // one.
    auto d = std::make_unique<Device>();
    if (std::string error; !BuildDevice(*d, error)) {
        DestroyDevice(*d);
        return Result<>::Fail(error);
    }
    g_device = std::move(d);
    // From here on, handles made in any earlier context count as stale.
    ++g_generation;
    g_attached = true;
    // Textures of the old context are not counted down one by one, since Release skips stale
    // handles.
    g_liveTextures = 0;
    Log::Info("OpenGL " + g_info.version + " (" + g_info.renderer + ")");
    return Result<>::Ok();
}

int LiveTextureCount() {
    return g_attached ? g_liveTextures : 0;
}

// Deletes the device's own objects only. Meshes and textures keep their handles, and a later
// Release finds them no longer live and just clears them.
void DetachContext() {
    if (!g_attached) return;
    if (g_device) DestroyDevice(*g_device);
    g_device.reset();
    g_attached = false;
}

bool available() {
    return g_attached;
}
void Finish() {
    if (g_attached) glFinish();
}
std::uint64_t generation() {
    return g_generation;
}
// Keeps describing the last context after a detach.
const DeviceInfo& info() {
    return g_info;
}
Device* device() {
    return g_attached ? g_device.get() : nullptr;
}

// 1 when nothing is forced, which has no effect in the std::max of ApplySampler.
float ForcedAnisotropy() {
    if (QualitySettings::anisotropicFiltering() != AnisotropicFiltering::ForceEnable) return 1;
    return static_cast<float>(QualitySettings::anisotropicMinimum());
}

// ---------------------------------------------------------------- meshes

void Release(MeshHandles& h) {
    // Handles of another generation are cleared without any GL call.
    if (Live(h.generation)) {
        if (h.vao) glDeleteVertexArrays(1, &h.vao);
        if (h.vbo) glDeleteBuffers(1, &h.vbo);
        if (h.ibo) glDeleteBuffers(1, &h.ibo);
    }
    h = {};
}

// Brings the mesh's buffers up to date and says whether it can be drawn. With buffers made and the
// version unchanged, the last answer is returned without an upload, so any change to the mesh has
// to raise its version.
bool EnsureMesh(const Mesh& m) {
    if (!g_attached) return false;
    MeshHandles& h = *m.gpuHandles();
    if (h.generation != g_generation) h = {};  // names of an old context are gone with it
    if (h.vao && h.version == m.version()) return h.drawable;
    h.version = m.version();
    // Cleared before the checks, so a mesh that has become empty or invalid is not drawn from its
    // old buffers.
    h.drawable = false;
    if (Result<> valid = m.Validate(); !valid) {
        Log::Warning("mesh \"" + m.name + "\" not drawn: " + valid.error());
        return false;
    }
    if (m.vertexCount() == 0 || m.triangleCount() == 0) return false;

    const auto& pos = m.vertices();
    const auto& nrm = m.normals();
    const auto& uv = m.uv();
    const auto& col = m.colors();
    std::vector<Vertex> verts(pos.size());
    // Interleaves the separate arrays. Missing normals point up, missing texture coordinates are
    // zero and missing colours are white; an array that is present is read with the position's
    // index and must be as long.
    for (size_t i = 0; i < pos.size(); ++i) {
        Vertex& v = verts[i];
        v.px = pos[i].x;
        v.py = pos[i].y;
        v.pz = pos[i].z;
        Vector3 n = nrm.empty() ? Vector3::up() : nrm[i];
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
        Vector2 t = uv.empty() ? Vector2{} : uv[i];
        v.u = t.x;
        v.v = t.y;
        Color32 c = col.empty() ? Color32{255, 255, 255, 255} : Color32::From(col[i]);
        v.r = c.r;
        v.g = c.g;
        v.b = c.b;
        v.a = c.a;
    }
    std::vector<std::uint32_t> idx;
    h.ranges.clear();
    for (int s = 0; s < m.subMeshCount(); ++s) {
        const auto& t = m.GetTriangles(s);
        // Start and length are counted in indices, not bytes. Submeshes of 6 and 3 indices give
        // {0, 6} and {6, 3}; the second starts 24 bytes into the buffer.
        h.ranges.push_back({idx.size(), static_cast<GLsizei>(t.size())});
        idx.insert(idx.end(), t.begin(), t.end());
    }
    // An upload after a change reuses the names, and glBufferData replaces the old contents.
    if (!h.vao) {
        glGenVertexArrays(1, &h.vao);
        glGenBuffers(1, &h.vbo);
        glGenBuffers(1, &h.ibo);
        h.generation = g_generation;
    }
    glBindVertexArray(h.vao);
    glBindBuffer(GL_ARRAY_BUFFER, h.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, h.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)),
                 idx.data(), GL_STATIC_DRAW);
    SetupMeshAttributes();
    // Unbound so that a later index buffer binding does not end up in this mesh's vertex array.
    glBindVertexArray(0);
    h.drawable = true;
    return true;
}

// ---------------------------------------------------------------- textures

void Release(TextureHandles& h) {
    if (Live(h.generation)) {
        if (h.tex) {
            glDeleteTextures(1, &h.tex);
            // Pairs with the increments in EnsureTexture and EnsureRenderTarget.
            --g_liveTextures;
        }
        if (h.fbo) glDeleteFramebuffers(1, &h.fbo);
        if (h.depth) glDeleteRenderbuffers(1, &h.depth);
    }
    h = {};
}

namespace {

// Sets filtering, wrapping and anisotropy on the texture bound to GL_TEXTURE_2D, so the caller
// must bind it first. Nothing is done while both the texture's sampler version and the quality
// version are those of the last call.
void ApplySampler(const Texture& t, TextureHandles& h, bool mips) {
    if (h.samplerVersion == t.samplerVersion() && h.qualityVersion == QualitySettings::version()) return;
    h.samplerVersion = t.samplerVersion();
    h.qualityVersion = QualitySettings::version();
    // A mipmap filter is chosen only when there are mipmaps; otherwise the texture would be
    // incomplete. Point is the one mode that changes magnification as well.
    GLint minF = GL_LINEAR, magF = GL_LINEAR;
    switch (t.filterMode()) {
        case FilterMode::Point:
            minF = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
            magF = GL_NEAREST;
            break;
        case FilterMode::Bilinear:
            minF = mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
            break;
        case FilterMode::Trilinear:
            minF = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
            break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magF);
    GLint wrap = t.wrapMode() == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (mips) {
        // The limit skips the largest levels but stops at the smallest one there is: a limit of 5
        // on a chain of 3 levels gives base level 2.
        int base = std::min(QualitySettings::masterTextureLimit(), h.levels - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, std::max(0, base));
    }
    if (g_info.maxAnisotropy > 1) {
        float a = 1;
        if (QualitySettings::anisotropicFiltering() != AnisotropicFiltering::Disable)
            a = std::max(static_cast<float>(t.anisoLevel()), ForcedAnisotropy());
        glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, std::min(a, g_info.maxAnisotropy));
    }
}

}  // namespace

// Returns the name to bind for `t`, uploading first if its pixels changed: 0 without a context,
// the white texture for null or for a render texture that could not be made. Binding is left to
// the caller, as the white texture is not bound here. The active unit's 2D binding may change on
// the way.
GLuint EnsureTexture(const Texture* t) {
    if (!g_attached) return 0;
    if (!t) return g_device->white;
    if (auto* rt = dynamic_cast<const RenderTexture*>(t)) {
        if (!EnsureRenderTarget(const_cast<RenderTexture&>(*rt))) return g_device->white;
        return rt->gpuHandles()->tex;
    }
    // The cast is unchecked: any texture that is not a RenderTexture has to be a Texture2D.
    auto* t2 = static_cast<const Texture2D*>(t);
    TextureHandles& h = *t->gpuHandles();
    if (h.generation != g_generation) h = {};
    if (!h.tex) {
        glGenTextures(1, &h.tex);
        ++g_liveTextures;
        h.generation = g_generation;
    }
    glBindTexture(GL_TEXTURE_2D, h.tex);
    bool mips = t2->mipChain();
    if (h.pixelVersion != t2->pixelVersion()) {
        h.pixelVersion = t2->pixelVersion();
        h.width = t2->width();
        h.height = t2->height();
        h.levels = mips ? t2->mipmapCount() : 1;
        // Rows are handed over tightly packed, without padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, h.width, h.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     t2->pixels32().data());
        // With a single level the highest level is set to 0, since GL otherwise expects a full
        // chain below it.
        if (mips)
            glGenerateMipmap(GL_TEXTURE_2D);
        else
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        h.qualityVersion = 0;  // the base level depends on the level count
    }
    ApplySampler(*t, h, mips);
    return h.tex;
}

// Makes the texture and framebuffer on first use and again when the size changes, which loses the
// old image. On success the colour texture is left bound to GL_TEXTURE_2D.
bool EnsureRenderTarget(RenderTexture& rt) {
    if (!g_attached) return false;
    TextureHandles& h = *rt.gpuHandles();
    if (h.generation != g_generation) h = {};
    if (h.fbo && h.width == rt.width() && h.height == rt.height()) {
        glBindTexture(GL_TEXTURE_2D, h.tex);
        ApplySampler(rt, h, false);
        return true;
    }
    // Also resets the recorded sampler versions, so that ApplySampler sets up the new texture from
    // scratch.
    Release(h);
    // Made lazily, possibly in the middle of another camera's pass: leave its target bound.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    h.generation = g_generation;
    h.width = rt.width();
    h.height = rt.height();
    glGenTextures(1, &h.tex);
    ++g_liveTextures;
    glBindTexture(GL_TEXTURE_2D, h.tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, h.width, h.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    ApplySampler(rt, h, false);
    glGenFramebuffers(1, &h.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, h.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, h.tex, 0);
    // Any positive depth gives the same 24-bit depth and 8-bit stencil buffer.
    if (rt.depth() > 0) {
        glGenRenderbuffers(1, &h.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, h.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, h.width, h.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, h.depth);
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Restored before the status is examined, so the failure path leaves the caller's target bound
    // too.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("render texture \"" + rt.name + "\" could not be made (framebuffer status " +
                   std::to_string(status) + ")");
        // Clears the framebuffer name and takes the texture off the count; the next call tries
        // again.
        Release(h);
        return false;
    }
    return true;
}

bool IsRenderTargetLive(const RenderTexture& rt) {
    const TextureHandles& h = *rt.gpuHandles();
    return Live(h.generation) && h.fbo != 0;
}

// Reads a rectangle as RGBA, bottom row first, and waits for the GPU to finish drawing it. The
// result is empty without a context or for an empty rectangle. Framebuffer 0 is left bound for
// reading.
std::vector<Color32> ReadFramebuffer(GLuint fbo, int x, int y, int w, int h) {
    if (!g_attached || w <= 0 || h <= 0) return {};
    std::vector<Color32> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Only the window's framebuffer has a front and a back; the back one holds the frame not yet
    // shown.
    if (fbo == 0) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return px;
}

std::vector<Color32> ReadRenderTarget(const RenderTexture& rt) {
    if (!IsRenderTargetLive(rt)) return {};
    const TextureHandles& h = *rt.gpuHandles();
    // The size comes from the handles, because the RenderTexture may have been given another size
    // since its GL image was made.
    return ReadFramebuffer(h.fbo, 0, 0, h.width, h.height);
}

// ---------------------------------------------------------------- device targets

Program& Device::Lit(unsigned features) {
    // Keeps the index inside the variant arrays; the mask relies on the count being a power of
    // two.
    features &= kMeshVariantCount - 1;
    // MeshDefines lets soft shadows win anyway, so dropping the hard bit avoids linking the same
    // program twice.
    if (features & kLitSoftShadows) features &= ~static_cast<unsigned>(kLitHardShadows);
    return MeshVariant(lit, litTried, features, kTextured, "lit", glsl::kLitFragment);
}

Program& Device::Unlit(unsigned features) {
    // Bits other than kTextured are dropped, which leaves at most two unlit programs.
    return MeshVariant(unlit, unlitTried, features & kTextured, kTextured, "unlit", glsl::kUnlitFragment);
}

// Replaces the map when the size changes. Whenever it rebuilds, it leaves framebuffer 0 bound,
// unlike EnsureRenderTarget, so the caller must bind its target afterwards.
bool Device::EnsureShadowMap(int size) {
    if (shadowFbo && shadowSize == size) return true;
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    shadowTex = shadowFbo = 0;
    shadowSize = size;
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    // Outside the map the depth reads as 1, and a reference of at most 1 passes the LEQUAL
    // comparison, so whatever lies beyond it counts as lit.
    const float border[4] = {1, 1, 1, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    // Makes a lookup return the result of the depth comparison, which is what shadow samplers in
    // GLSL need.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    // There is no colour attachment, and a framebuffer that still names one for drawing or reading
    // is incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        Log::Error("shadow map of " + std::to_string(size) + " pixels could not be made; shadows off");
        glDeleteTextures(1, &shadowTex);
        glDeleteFramebuffers(1, &shadowFbo);
        // With the name back at 0, the next call does not take the failed map for a finished one.
        shadowTex = shadowFbo = 0;
    }
    return ok;
}

bool Device::EnsureSceneTarget(int w, int h, int samples) {
    // Settled before the comparison below, or asking for more than the hardware has would rebuild
    // the target at every call. With a maximum of 4, a request for 8 becomes 4; a request for 1
    // becomes 0, meaning no multisampling.
    samples = std::min(samples, g_info.maxSamples);
    if (samples < 2) samples = 0;
    if (sceneFbo && sceneW == w && sceneH == h && sceneSamples == samples) return true;
    if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
    if (resolveFbo) glDeleteFramebuffers(1, &resolveFbo);
    if (sceneColor) glDeleteRenderbuffers(1, &sceneColor);
    if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
    if (resolveColor) glDeleteTextures(1, &resolveColor);
    // Zeroed because resolveFbo and resolveColor are made again only for a multisampled target and
    // must not keep deleted names.
    sceneFbo = resolveFbo = sceneColor = sceneDepth = resolveColor = 0;
    sceneW = w;
    sceneH = h;
    sceneSamples = samples;
    glGenRenderbuffers(1, &sceneColor);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &sceneDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
    // Colour and depth need the same sample count, or the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok && samples > 0) {
        // A multisampled image is resolved at its own size before it is scaled to the window.
        glGenTextures(1, &resolveColor);
        glBindTexture(GL_TEXTURE_2D, resolveColor);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glGenFramebuffers(1, &resolveFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveColor, 0);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        Log::Error("off-screen target " + std::to_string(w) + "x" + std::to_string(h) + " could not be made");
        // The names remain, but a size of 0 no longer matches a real request, so the next call
        // deletes them and tries again.
        sceneW = sceneH = 0;
    }
    return ok;
}

}  // namespace eng::gpu
