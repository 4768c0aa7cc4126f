/*
 * Binds the component names of the render module to their C++ types in the scene registry, through
 * one function that makes all the registrations.
 */
#include "engine/render/register.h"

#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/static_batch.h"
#include "engine/scene/registry.h"

namespace eng {

void RegisterRenderComponents() {
    ComponentRegistry::Register<Camera>("Camera");
    ComponentRegistry::Register<Light>("Light");
    ComponentRegistry::Register<SceneLighting>("SceneLighting");
    ComponentRegistry::Register<Skybox>("Skybox");
    // The filter and the renderer are separate entries: an object needs both to show a mesh.
    ComponentRegistry::Register<MeshFilter>("MeshFilter");
    ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
    ComponentRegistry::Register<LineRenderer>("LineRenderer");
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
    ComponentRegistry::Register<StaticBatch>("StaticBatch");
}

}  // namespace eng
