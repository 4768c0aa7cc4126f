#pragma once
// Everything the game registers once per process before the first scene: component types for scene
// files and the sections of the headless state dump.
#include <string>

namespace game {

void SetupGame(const std::string& version);
// Component types of the game's own subsystems (called by SetupGame; tests may call it alone).
void RegisterGameComponents();
void RegisterStateDump();
// The scene, pause and shown-panels section (part of RegisterStateDump).
void AddShellStateSection();
// The trams section: position, speed, whether each stands and what its rays see.
void AddTramStateSection();
// The map the game opens when no scene is asked for: the city when it is there.
std::string DefaultMapScene();
// The scene a window opens in: the start scene (intro, then the menu) when it is there.
std::string DefaultStartScene();

}  // namespace game
