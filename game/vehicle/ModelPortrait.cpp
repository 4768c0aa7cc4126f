#include "game/vehicle/ModelPortrait.h"

#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/render/screenshot.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/scene_manager.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
// The model's root above the middle of the yard, its front towards the camera's side.
constexpr eng::Vector3 kStand{0, 1.0f, 0};
constexpr int kSettleFrames = 50;  // past the scene's fade-in, wheels and doors at rest
}  // namespace

std::vector<std::string> ModelNames(std::string* error) {
    std::vector<std::string> names;
    eng::Json doc;
    std::string e;
    if (!eng::ReadContentJson(eng::Paths::ContentDir() / "vehicles" / "models.json", doc, e)) {
        if (error) *error = e;
        return names;
    }
    if (doc.contains("models") && doc["models"].is_array())
        for (const eng::Json& m : doc["models"])
            if (m.is_object() && m.contains("name") && m["name"].is_string()) names.push_back(m["name"]);
    return names;
}

std::shared_ptr<eng::Texture2D> PhotographModel(eng::World& world, const std::string& model, bool lightsOn,
                                                std::string* error) {
    std::string e;
    if (!eng::SceneManager::Of(world).LoadSceneNow("Showroom", &e)) {
        if (error) *error = e;
        return nullptr;
    }
    if (!model.empty()) {
        eng::SceneObject* root = eng::Instantiate(model, nullptr, kStand, eng::Quaternion::identity());
        if (!root) {
            if (error) *error = "no template \"" + model + "\"";
            return nullptr;
        }
        root->SetName(model);
        if (lightsOn)
            if (eng::Transform* lamps = root->transform().Find("HeadLights"))
                lamps->gameObject().SetActive(true);
    }
    for (int i = 0; i < kSettleFrames; ++i) world.Frame(1.0f / 60.0f);
    auto shot = eng::Screenshot::Read();
    if (!shot && error) *error = "the screen could not be read (no OpenGL context?)";
    return shot;
}

}  // namespace game
