#pragma once
// The one OpenGL context of the process, as the renderer sees it.
//
// The window attaches its context after making it current and detaches it before destroying it.
// Everything uploaded to the GPU remembers the generation of the context it was uploaded to, so a
// new context (a window closed and opened again) re-uploads meshes and textures on first use instead
// of drawing with names that belong to a dead context.
#include <cstdint>
#include <string>

#include "engine/core/result.h"

namespace eng::gpu {

using ProcLoader = void* (*)(const char* name);

// Loads GL through `load` and builds the renderer's shared GPU objects; fails (saying why) when the
// context is not a usable 3.3 core context.
Result<> AttachContext(ProcLoader load);
void DetachContext();

// A context is attached: draws go to the GPU. Without one the renderer keeps state only.
bool available();
// Waits until everything handed to the GPU is drawn (timing the start of a map; nothing without a
// context).
void Finish();
std::uint64_t generation();
// Textures and render textures that hold GPU memory in the attached context now (0 without one):
// what shows that dropped pictures really leave the GPU.
int LiveTextureCount();

struct DeviceInfo {
    std::string vendor, renderer, version, glsl;
    int maxTextureSize = 0;
    int maxSamples = 0;
    float maxAnisotropy = 1;  // 1 when anisotropic filtering is not supported
};
const DeviceInfo& info();

}  // namespace eng::gpu
