#pragma once
// Lines (ropes, wires, route lines) and particles (snow spray): state on the CPU, headless too; drawn
// as camera-facing strips and billboards, alpha-blended.
#include <cstdint>
#include <vector>

#include "engine/render/mesh_renderer.h"

namespace eng {

class LineRenderer : public RenderComponent {
public:
    int positionCount() const { return static_cast<int>(positions_.size()); }
    // New points are at the origin; a negative count is zero.
    void SetPositionCount(int n);
    // Out-of-range indices are ignored (get returns zero), as a missing point is not worth a crash.
    void SetPosition(int index, Vector3 p);
    Vector3 GetPosition(int index) const;
    void SetPositions(std::vector<Vector3> ps) { positions_ = std::move(ps); }
    const std::vector<Vector3>& positions() const { return positions_; }

    float startWidth = 0.1f, endWidth = 0.1f;
    Color startColor = Color::white(), endColor = Color::white();
    bool useWorldSpace = true;  // else the points are in this object's space
    bool loop = false;
    void SetWidth(float start, float end) { startWidth = start, endWidth = end; }
    void SetColors(Color start, Color end) { startColor = start, endColor = end; }
    // Both ends' colour (material colour is applied on top).
    void SetColor(Color c) { startColor = endColor = c; }

    template <class V>
    void Reflect(V& v) {
        ReflectMaterials(v);
        v("positions", positions_);
        v("startWidth", startWidth);
        v("endWidth", endWidth);
        v("startColor", startColor);
        v("endColor", endColor);
        v("useWorldSpace", useWorldSpace);
        v("loop", loop);
    }

    // World-space points as drawn.
    std::vector<Vector3> WorldPositions() const;

private:
    std::vector<Vector3> positions_;
};

class ParticleSystem : public RenderComponent {
public:
    struct Particle {
        Vector3 position, velocity;
        float age = 0, lifetime = 1, size = 1;
    };

    float duration = 5;
    bool looping = true;
    bool playOnAwake = true;
    float startLifetime = 2;
    float startSpeed = 3;
    float startSize = 0.3f;
    float endSizeScale = 1;  // size at the end of life, times startSize
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0};
    float emissionRate = 20;  // per second
    // Particles per metre the emitter travels (spray thrown up by wheels: none while standing).
    float emissionPerMetre = 0;
    float coneAngle = 15;  // degrees around the object's +Z
    float gravityModifier = 0;
    int maxParticles = 1000;
    bool worldSpace = true;  // particles stay where emitted when the object moves

    template <class V>
    void Reflect(V& v) {
        ReflectMaterials(v);
        v("duration", duration);
        v("looping", looping);
        v("playOnAwake", playOnAwake);
        v("startLifetime", startLifetime);
        v("startSpeed", startSpeed);
        v("startSize", startSize);
        v("endSizeScale", endSizeScale);
        v("startColor", startColor);
        v("endColor", endColor);
        v("emissionRate", emissionRate);
        v("emissionPerMetre", emissionPerMetre);
        v("coneAngle", coneAngle);
        v("gravityModifier", gravityModifier);
        v("maxParticles", maxParticles);
        v("worldSpace", worldSpace);
    }

    void Play();
    // Stops emitting; living particles fade out unless cleared.
    void Stop(bool clear = false);
    void Pause();
    void Clear() { particles_.clear(); }
    void Emit(int count);
    // Playing: emitting, or paused while emitting... as the game asks "is the effect on".
    bool isPlaying() const { return playing_; }
    bool isPaused() const { return paused_; }
    bool isEmitting() const { return playing_ && !paused_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    float time() const { return time_; }

    // Advances the simulation (the frame update calls this with the frame time).
    void Simulate(float dt);
    Color ColorAt(const Particle& p) const;
    float SizeAt(const Particle& p) const;

    void Awake() override;
    void Update() override;

private:
    static constexpr float kMaxMetresPerFrame = 20;
    float Rand();
    // Particles owed for the distance the emitter moved since the last simulated frame.
    float DistanceEmission();
    std::vector<Particle> particles_;
    bool playing_ = false, paused_ = false;
    float time_ = 0, emitDebt_ = 0;
    Vector3 lastEmitterPosition_;
    bool hasLastEmitterPosition_ = false;
    std::uint32_t rng_ = 0x9E3779B9u;
};

}  // namespace eng
