#pragma once
// What the game does to the player's data folder once per run, before anything reads it.

namespace game {

// Removes the temporary files that writes interrupted by a crash left behind, for every store in
// the data folder, whether or not this run will use that store.
void ClearInterruptedWrites();

}  // namespace game
