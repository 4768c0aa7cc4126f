#include "game/vehicle/ModelPortrait.h"

#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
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

eng::Result<std::vector<std::string>> ModelNames() {
    eng::Result<eng::Json> read = eng::ReadContentJson(eng::Paths::ContentDir() / "vehicles" / "models.json");
    if (!read) return eng::FailWith<std::vector<std::string>>(read, "");
    const eng::Json& doc = read.value();
    std::vector<std::string> names;
    if (doc.contains("models") && doc["models"].is_array())
        for (const eng::Json& m : doc["models"])
            if (m.is_object() && m.contains("name") && m["name"].is_string()) names.push_back(m["name"]);
    return names;
}

namespace {

using Picture = eng::Result<std::shared_ptr<eng::Texture2D>>;

// Loads the showroom and puts the model on its stand (nothing for an empty name).
eng::Result<eng::SceneObject*> Stage(eng::World& world, const std::string& model) {
    if (eng::Result<> loaded = eng::SceneManager::Of(world).LoadSceneNow("Showroom"); !loaded)
        return eng::FailWith<eng::SceneObject*>(loaded, "");
    if (model.empty()) return static_cast<eng::SceneObject*>(nullptr);
    eng::SceneObject* root = eng::Instantiate(model, nullptr, kStand, eng::Quaternion::identity());
    if (!root) return eng::Result<eng::SceneObject*>::Fail("no template \"" + model + "\"");
    root->SetName(model);
    return root;
}

Picture Settle(eng::World& world) {
    for (int i = 0; i < kSettleFrames; ++i) world.Frame(1.0f / 60.0f);
    auto shot = eng::Screenshot::Read();
    if (!shot) return Picture::Fail("the screen could not be read (no OpenGL context?)");
    return shot;
}

}  // namespace

Picture PhotographCab(eng::World& world, const std::string& model, float steering) {
    eng::Result<eng::SceneObject*> root = Stage(world, model);
    if (!root) return eng::FailWith<std::shared_ptr<eng::Texture2D>>(root, "");
    Trolleybus* bus = *root ? (*root)->GetComponent<Trolleybus>() : nullptr;
    if (!bus || bus->cameras.size() < 2 || !bus->cameras[1] || bus->camerasObjects.empty())
        return Picture::Fail(model + ": no cab camera");
    // The player drives, from the cab, with the steering held; the yard's own camera is off.
    for (eng::Camera* c : world.FindObjectsOfType<eng::Camera>()) c->SetEnabled(false);
    bus->AI = false;
    bus->activeControl = true;
    bus->camIndex = 1;
    world.input().SetAxis("Horizontal", steering);
    return Settle(world);
}

Picture PhotographModel(eng::World& world, const std::string& model, bool lightsOn) {
    eng::Result<eng::SceneObject*> root = Stage(world, model);
    if (!root) return eng::FailWith<std::shared_ptr<eng::Texture2D>>(root, "");
    if (*root && lightsOn)
        if (eng::Transform* lamps = (*root)->transform().Find("HeadLights"))
            lamps->gameObject().SetActive(true);
    return Settle(world);
}

}  // namespace game
