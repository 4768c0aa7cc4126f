#pragma once
// The renderer of a world: draws every enabled camera in the world's render hook, then the 2-D
// overlay passes (UI). With a GL context (a Window was opened) it draws; without one it is the null
// renderer: the same components exist and keep their state, nothing is drawn. The choice is made
// again every frame, so opening or closing the window later is followed.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/cull_grid.h"
#include "engine/render/light.h"
#include "engine/render/register.h"

namespace eng {

class Light;
class Mesh;
class RenderComponent;
class MeshRenderer;
class LineRenderer;
class ParticleSystem;
struct RenderFrame;

struct RenderStats {
    int drawCalls = 0;  // GL draws of the frame, shadow and 2-D passes included
    int triangles = 0;
    int cameras = 0;  // camera renders of the frame
    int shadowCasters = 0;
    int culled = 0;  // mesh renderers a camera left out as outside its view (counted per camera)
    int quads2D = 0;
};

class Renderer : public Subsystem {
public:
    explicit Renderer(World& world);
    ~Renderer() override;

    // The renderer of the current world, made on first use.
    static Renderer& Current();

    // True while frames go to the GPU.
    bool hasGpu() const;
    RenderSettings& settings() { return settings_; }
    // The last finished frame's counts (the frame being drawn while inside Render()).
    const RenderStats& stats() const { return last_; }

    // Runs after every camera, in `order`, once per frame: the 2-D layer draws with Renderer2D here.
    // Runs headless too (drawing calls then only count), so UI layout works without a window.
    int AddOverlayPass(std::function<void()> pass, int order = 0);
    void RemoveOverlayPass(int id);

    // Without a screen the overlay passes only count what they would draw, which is wasted work
    // in a headless run of the game: it turns this off and the interface then only lays out.
    // On by default, so the 2-D layer can be checked without a window.
    void SetOverlaysWithoutScreen(bool on) { overlaysWithoutScreen_ = on; }
    bool overlaysWithoutScreen() const { return overlaysWithoutScreen_; }

    // Draws one camera now (Camera::Render).
    void RenderCamera(Camera& cam);

    // A frame handed over at the end of Render() is shaded on the rasteriser's own threads (a
    // software renderer's) while the caller goes on. A window loop that presents each frame just
    // before the next one is drawn, instead of right after it, lets the next frame's update run
    // meanwhile: it hands its present here and Render() runs it first (once; hand it again each
    // frame). Without a present pending Render() draws at once.
    void PresentBeforeNextDraw(std::function<void()> present) { pendingPresent_ = std::move(present); }
    bool presentPending() const { return static_cast<bool>(pendingPresent_); }

    void BeginFrame() override;
    void Render() override;
    void WorldShutdown() override;

    // Registration by the components themselves. Each kind of renderer goes to a list of its own,
    // so the frame never asks a component what it is.
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(Light* l);
    void Remove(Light* l);
    void Add(RenderComponent* r);
    void Remove(RenderComponent* r);
    const std::vector<Camera*>& cameras() const { return cameras_; }
    // Enabled mesh renderers, in the order they were enabled.
    int meshRendererCount() const;
    // The light that acts as the sun: the brightest enabled directional light, or none.
    Light* sun() const;

private:
    // What the frame keeps of each enabled mesh renderer: its world bounding sphere, worked out
    // again only when its pose or its mesh changed, and its square of the cull grid. The shadow
    // pass and every camera of the frame share it.
    struct MeshSlot {
        MeshRenderer* renderer;  // nullptr once removed, until the next refresh drops the slot
        const Transform* transform;
        Mesh* mesh = nullptr;
        std::uint64_t pose = 0, meshVersion = 0;
        Vector3 centre{};
        float radius = -1;  // below 0: nothing to draw (no mesh, or an empty one)
        int cell = 0;
    };
    void DrawCamera(Camera& cam);
    // Brings every slot up to date with its renderer (once per Render(), and for each camera drawn
    // on its own).
    void RefreshSlots();
    void DropRemovedSlots();

    World& world_;
    RenderSettings settings_;
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<MeshSlot> slots_;
    bool slotsRemoved_ = false;
    bool slotsFresh_ = false;  // refreshed for the cameras of the Render() under way
    std::vector<LineRenderer*> lines_;
    std::vector<ParticleSystem*> particles_;
    CullGrid grid_;
    std::vector<std::uint8_t> cellStates_;
    std::map<int, std::pair<int, std::function<void()>>> overlays_;  // id -> (order, pass)
    bool overlaysWithoutScreen_ = true;
    std::function<void()> pendingPresent_;
    int nextOverlay_ = 1;
    RenderStats frame_, last_;
    bool inRender_ = false;
    // Where screen cameras draw during Render(): the window, or an off-screen target when the
    // quality settings scale or multisample the 3-D view.
    unsigned screenFbo_ = 0;
    int screenW_ = 0, screenH_ = 0;
};

}  // namespace eng
