#pragma once
// A picture of one vehicle model standing in the showroom yard, always from the same viewpoint (the
// front three-quarter on the kerb side), so pictures of different models compare like for like.
// Used by tools/vehicleshots for the reference pictures in content/vehicles/ and by the tests.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/render/texture.h"

namespace eng {
class World;
}

namespace game {

// The models the table makes, in table order (read from content/vehicles/models.json).
eng::Result<std::vector<std::string>> ModelNames();

// Loads the showroom into `world`, puts the model there, lets it settle and reads the screen back.
// Needs a current window; a failure when the scene or the model cannot be made or the screen read.
// `lightsOn` switches the head lamps and the lit boards on. An empty name photographs the empty yard.
eng::Result<std::shared_ptr<eng::Texture2D>> PhotographModel(eng::World& world, const std::string& model,
                                                             bool lightsOn = false);

// The same model seen from its own cab camera with the steering held at `steering` (-1..1).
eng::Result<std::shared_ptr<eng::Texture2D>> PhotographCab(eng::World& world, const std::string& model,
                                                           float steering);

}  // namespace game
