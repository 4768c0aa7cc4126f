#pragma once
// Internal to the renderer: GL objects behind meshes, textures and the draw passes.
// Only engine/render and engine/platform sources include this (it pulls in the GL loader).
#include <glad/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/gpu_context.h"
#include "engine/render/texture.h"

namespace eng {
class Mesh;
class Material;
}  // namespace eng

namespace eng::gpu {

struct MeshHandles {
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::uint64_t generation = 0, version = 0;
    struct Range {
        std::size_t offset;  // in indices
        GLsizei count;
    };
    std::vector<Range> ranges;
    bool hasColors = false;
    bool drawable = false;
};

struct TextureHandles {
    GLuint tex = 0, fbo = 0, depth = 0;
    std::uint64_t generation = 0, pixelVersion = 0, samplerVersion = 0, qualityVersion = 0;
    int width = 0, height = 0;
    int levels = 1;
};

// Deletes the names when they belong to the live context (a dead context took them with it).
void Release(MeshHandles& h);
void Release(TextureHandles& h);

// Uploads when missing or out of date. False when there is nothing to draw (or no context).
bool EnsureMesh(const Mesh& m);
// The GL name of a texture, uploaded and with current sampler state; the white texture for null.
GLuint EnsureTexture(const Texture* t);
bool EnsureRenderTarget(RenderTexture& rt);
bool IsRenderTargetLive(const RenderTexture& rt);
std::vector<Color32> ReadRenderTarget(const RenderTexture& rt);
std::vector<Color32> ReadFramebuffer(GLuint fbo, int x, int y, int w, int h);

// Vertex layout shared by meshes and the dynamic geometry of lines and particles.
struct Vertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
    std::uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex) == 36);

struct Vertex2D {
    float x, y, u, v;
    std::uint8_t r, g, b, a;
};
static_assert(sizeof(Vertex2D) == 20);

// A linked program with its uniform locations looked up once.
struct Program {
    GLuint id = 0;
    GLint uModel = -1, uViewProj = -1, uNormalMat = -1, uColor = -1, uMainTex = -1, uMainST = -1;
    GLint uGloss = -1, uEmission = -1, uSunDir = -1, uSunColor = -1;
    GLint uAmbient = -1, uCamPos = -1, uViewDir = -1, uSkyTop = -1, uSkyHorizon = -1, uSkyGround = -1;
    GLint uShadowMap = -1, uShadowVP = -1, uShadowTexel = -1;
    GLint uShadowStrength = -1, uShadowBias = -1, uShadowNormalOffset = -1, uFog = -1, uFogColor = -1,
          uInvViewProj = -1, uRotation = -1;
    GLint uExposure = -1, uSunSize = -1, uPanoramic = -1, uAlphaClip = -1, uScreen = -1;
    // The camera pass whose view and light the program's uniforms hold (the renderer sets them on
    // the first draw of a pass with this program).
    std::uint64_t cameraPass = 0;
};

// What a variant of a mesh program computes for each pixel (gl_shaders.h): a shadow lookup of one
// tap or four, the sun's highlight, the sky's reflection (lit programs only), the texture's colour.
// Or-ed together; 0 is the plain program.
enum MeshFeatures : unsigned {
    kLitHardShadows = 1,
    kLitSoftShadows = 2,
    kLitSpecular = 4,
    kLitReflections = 8,
    kTextured = 16,
    kMeshVariantCount = 32,
};

class Device {
public:
    Program sky, depth, ui;
    // The lit and unlit programs with `features` (unlit ones know only kTextured), linked on their
    // first use; the textured one, linked with the device, stands in for a variant that does not link.
    Program& Lit(unsigned features);
    Program& Unlit(unsigned features);
    Program lit[kMeshVariantCount], unlit[kMeshVariantCount];
    bool litTried[kMeshVariantCount] = {}, unlitTried[kMeshVariantCount] = {};
    GLuint white = 0;                           // 1x1 white texture for materials without one
    GLuint emptyVao = 0;                        // full-screen passes draw from gl_VertexID
    GLuint dynVao = 0, dynVbo = 0, dynIbo = 0;  // lines and particles, refilled per draw
    GLuint uiVao = 0, uiVbo = 0;
    // Sun shadow map.
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    // Off-screen colour target for the screen cameras when scaled or multisampled.
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0, resolveFbo = 0, resolveColor = 0;
    int sceneW = 0, sceneH = 0, sceneSamples = 0;

    bool EnsureShadowMap(int size);
    bool EnsureSceneTarget(int w, int h, int samples);
};

// The device of the attached context, nullptr when none.
Device* device();

// Anisotropy the quality settings force on textures (1 = none).
float ForcedAnisotropy();

}  // namespace eng::gpu
