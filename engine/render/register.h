#pragma once

namespace eng {

// Registers every render component with the scene registry (again: nothing changes); pass it to
// ComponentRegistry::AddModule:
// "Camera", "Light", "SceneLighting", "Skybox", "MeshFilter", "MeshRenderer", "LineRenderer",
// "ParticleSystem".
void RegisterRenderComponents();

}  // namespace eng
