#include "game/vehicle/ModelPortrait.h"

#include <cstdio>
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

namespace {

eng::SceneObject* Stage(eng::World& world, const std::string& model, std::string* error) {
    std::string e;
    if (!eng::SceneManager::Of(world).LoadSceneNow("Showroom", &e)) {
        if (error) *error = e;
        return nullptr;
    }
    if (model.empty()) return nullptr;
    eng::SceneObject* root = eng::Instantiate(model, nullptr, kStand, eng::Quaternion::identity());
    if (!root) {
        if (error) *error = "no template \"" + model + "\"";
        return nullptr;
    }
    root->SetName(model);
    return root;
}

std::shared_ptr<eng::Texture2D> Settle(eng::World& world, std::string* error) {
    for (int i = 0; i < kSettleFrames; ++i) world.Frame(1.0f / 60.0f);
    auto shot = eng::Screenshot::Read();
    if (!shot && error) *error = "the screen could not be read (no OpenGL context?)";
    return shot;
}

}  // namespace

std::shared_ptr<eng::Texture2D> PhotographCab(eng::World& world, const std::string& model, float steering,
                                              std::string* error) {
    eng::SceneObject* root = Stage(world, model, error);
    Trolleybus* bus = root ? root->GetComponent<Trolleybus>() : nullptr;
    if (!bus || bus->cameras.size() < 2 || !bus->cameras[1] || bus->camerasObjects.empty()) {
        if (error && root) *error = model + ": no cab camera";
        return nullptr;
    }
    // The player drives, from the cab, with the steering held; the yard's own camera is off.
    for (eng::Camera* c : world.FindObjectsOfType<eng::Camera>()) c->SetEnabled(false);
    bus->AI = false;
    bus->activeControl = true;
    bus->camIndex = 1;
    world.input().SetAxis("Horizontal", steering);
    auto shot = Settle(world, error);
    std::fprintf(stderr, "DEBUG steer %f axis %f\n", bus->steeringInput, world.input().GetAxis("Horizontal"));
    return shot;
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
