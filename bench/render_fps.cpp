// Frames per second of a city-like street on the software rasteriser at 1280 x 720: a few hundred
// buildings, road ribbons and overhead wires, with and without sun shadows. Counters: frames per
// second, draw calls and triangles per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/phase_counters.h"
#include "engine/core/world.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"

using namespace eng;

namespace {

struct City {
    std::unique_ptr<World> world;
};

// A 12 x 12 grid of 40 m blocks, two or three buildings per block, a road down every grid line
// and a pair of trolleybus wires above each road.
void BuildCity(World& w) {
    // A fixed seed gives the same city on every run, so the two quality levels draw the same scene
    // and their figures can be compared.
    std::uint32_t seed = 12345;
    auto rnd = [&] {
        // The multiply and add wrap at 32 bits, which is well defined for unsigned. The top 24
        // bits fit a float exactly, so the result runs from 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    std::vector<std::shared_ptr<Material>> walls;
    for (Color c : {Color{0.8f, 0.75f, 0.6f}, Color{0.6f, 0.6f, 0.65f}, Color{0.7f, 0.4f, 0.3f},
                    Color{0.9f, 0.9f, 0.85f}, Color{0.5f, 0.55f, 0.4f}}) {
        auto m = std::make_shared<Material>(Shader::Standard());
        m->SetColor(c);
        walls.push_back(m);
    }
    auto box = Mesh::Box();
    const int n = 12;
    const float block = 40;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int count = 2 + (rnd() > 0.5f ? 1 : 0);
            for (int k = 0; k < count; ++k) {
                SceneObject* b = w.CreateObject("Building");
                float h = 6 + rnd() * 30;
                // Half the height as y stands a box centred on its origin on the ground. Buildings
                // of one block sit 8, 18 and 28 m past its grid line in x.
                b->transform().SetPosition(
                    {static_cast<float>(i - n / 2) * block + 8 + static_cast<float>(k) * 10.0f, h / 2,
                     static_cast<float>(j - n / 2) * block + 10 + rnd() * 10});
                b->transform().SetLocalScale({8, h, 10 + rnd() * 8});
                b->AddComponent<MeshFilter>()->SetSharedMesh(box);
                // The factor stays just under the number of walls: 0.99 gives 4.94, index 4, and
                // 0.1 gives 0.499, index 0. Adding or removing a colour means changing it too.
                b->AddComponent<MeshRenderer>()->SetSharedMaterial(walls[static_cast<size_t>(rnd() * 4.99f)]);
            }
        }
    auto asphalt = std::make_shared<Material>(Shader::Standard());
    asphalt->SetColor({0.3f, 0.3f, 0.32f, 1});
    auto wireMat = std::make_shared<Material>(Shader::Standard());
    wireMat->SetColor({0.1f, 0.1f, 0.1f, 1});
    // The integer division comes first: 12 / 2 * 40 = 240, so the 13 grid lines of each axis run
    // from -240 to 240 m.
    const float half = n / 2 * block;
    for (int i = 0; i <= n; ++i) {
        float x = static_cast<float>(i - n / 2) * block;
        for (int axis = 0; axis < 2; ++axis) {
            // Steps of 10 m are exact in float, so the loop reaches 240 itself and a path has 49
            // points. The 1 cm height keeps the road from flickering against the ground plane.
            std::vector<Vector3> path;
            for (float t = -half; t <= half; t += 10)
                path.push_back(axis == 0 ? Vector3{x, 0.01f, t} : Vector3{t, 0.01f, x});
            SceneObject* road = w.CreateObject("Road");
            road->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::Ribbon(path, 12));
            road->AddComponent<MeshRenderer>()->SetSharedMaterial(asphalt);
            for (float off : {-0.6f, 0.6f}) {
                std::vector<Vector3> wire;
                for (const Vector3& p : path)
                    wire.push_back(axis == 0 ? Vector3{p.x + off, 6, p.z} : Vector3{p.x, 6, p.z + off});
                SceneObject* o = w.CreateObject("Wire");
                o->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::Tube(wire, 0.02f, 4));
                auto* r = o->AddComponent<MeshRenderer>();
                r->SetSharedMaterial(wireMat);
                r->castShadows = false;
            }
        }
    }
    SceneObject* ground = CreatePrimitive(w, PrimitiveType::Plane, "Ground");
    ground->transform().SetLocalScale({n * block / 10, 1, n * block / 10});
    ground->GetComponent<MeshRenderer>()->SetSharedMaterial(walls[4]);

    SceneObject* sun = w.CreateObject("Sun");
    sun->transform().SetEulerAngles({45, 30, 0});
    sun->AddComponent<Light>();
    SceneObject* cam = w.CreateObject("Camera");
    cam->transform().SetPosition({2, 3, -half + 20});
    cam->transform().LookAt(Vector3{2, 2, 0});
    auto* c = cam->AddComponent<Camera>();
    // From z = -220 the far corners of the grid are about 520 m away, so the far plane cuts off
    // none of the city.
    c->farClipPlane = 600;
}

// state.range(0): the quality level (1 "Low": no shadows; 3 "High": soft shadows, 2x MSAA).
void BM_CityFrame(benchmark::State& state) {
    // The last argument, 0, keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowOptions o;
    o.width = 1280;
    o.height = 720;
    o.hidden = true;
    o.vsync = 0;
    auto opened = Window::Create(o);
    if (!opened) {
        state.SkipWithError(("no OpenGL window: " + opened.error()).c_str());
        return;
    }
    auto win = std::move(opened).value();
    QualitySettings::SetQualityLevel(static_cast<int>(state.range(0)));
    // Declared after the window, so the world is destroyed first, while the window still exists.
    World w;
    BuildCity(w);
    w.Frame(1.0f / 60);  // uploads
    win->Present();
    bench::PhaseCounters phases;
    // Started after the warm-up frame, so its one-off cost stays out of the phase means.
    phases.Start(w);
    for (auto _ : state) {
        w.Frame(1.0f / 60);
        win->Present();  // waits for the rasteriser, so the time is the whole frame
    }
    const RenderStats& s = w.GetSubsystem<Renderer>().stats();
    // The rate divides the iterations by wall time: 60 frames in 2 s give 30.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["triangles"] = s.triangles;
    state.counters["culled"] = s.culled;
    phases.Report(state, w);
    // The quality level is shared state and would otherwise carry over into the next run.
    QualitySettings::Reset();
}

}  // namespace

// Wall time is needed because CPU time of the main thread would leave out rasteriser work done on
// other threads.
BENCHMARK(BM_CityFrame)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
