#pragma once
// Everything the game registers once per process before the first scene: component types for scene
// files and the sections of the headless state dump.
#include <string>

namespace game {

void SetupGame(const std::string& version);
// Component types of the game's own subsystems (called by SetupGame; tests may call it alone).
void RegisterGameComponents();
void RegisterStateDump();
// The map the game opens when no scene is asked for: the city when it is there.
std::string DefaultMapScene();

}  // namespace game
