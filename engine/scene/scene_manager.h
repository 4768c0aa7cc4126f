#pragma once
// The scene list and scene changes.
//
// The list is content/scenes/list.json, a JSON array of scene names; a scene's number is its
// index there. A scene is content/scenes/<name>.json.
//
// LoadScene only asks: at the start of the next frame the new scene is built, then the objects
// of the old one are unloaded (disable and destroy calls; objects marked to survive stay), then
// the new objects wake and are enabled; they start before their first update of that frame.
// A scene that does not build leaves the old one running untouched: the error is logged and the
// operation reports it.
//
// The app creates the manager at start-up (SceneManager::Of(world)), before the first frame.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

#include "engine/core/world.h"

namespace eng {

// A requested scene change; a loading screen polls it once per frame.
class SceneLoadOperation {
public:
    bool isDone() const { return done_; }
    // 0 until the change happens, 1 after (the build runs within one frame).
    float progress() const { return done_ ? 1.0f : 0.0f; }
    bool failed() const { return done_ && !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& sceneName() const { return sceneName_; }

private:
    friend class SceneManager;
    bool done_ = false;
    std::string error_;
    std::string sceneName_;
};

class SceneManager final : public Subsystem {
public:
    explicit SceneManager(World& world);
    static SceneManager& Of(World& world) { return world.GetSubsystem<SceneManager>(); }
    static SceneManager& Current() { return Of(World::Current()); }
    // Starts reading the scene a LoadSceneNow(nameOrPath) will load, on a thread of its own, so that
    // it is ready when asked for (the game's first map while its window opens).
    static void Prefetch(std::string_view nameOrPath);

    // ---- the scene list ----
    std::vector<std::string> sceneList() const;
    int sceneCount() const { return static_cast<int>(sceneList().size()); }
    // The scene's number, or -1 when it is not in the list.
    int SceneIndex(std::string_view name) const;

    // ---- changing scenes ----
    std::shared_ptr<SceneLoadOperation> LoadScene(int index);
    std::shared_ptr<SceneLoadOperation> LoadScene(std::string_view name);
    // Replaces the current scene now (headless runner, tests, tools): a scene name, or a path to a
    // scene file (anything ending in ".json"). The new scene's starts run in the next frame. A
    // failure (also logged) leaves the running scene as it was.
    Result<> LoadSceneNow(std::string_view nameOrPath);
    bool loadPending() const { return pending_.has_value(); }

    // The scene running now ("" before the first load): its list name, or for a scene loaded from
    // a path, the file's "scene" name. LoadScene(activeSceneName()) restarts it.
    const std::string& activeSceneName() const { return activeName_; }
    int activeSceneIndex() const { return SceneIndex(activeName_); }
    const std::filesystem::path& activeSceneFile() const { return activeFile_; }

    void BeginFrame() override;

private:
    struct Request {
        std::filesystem::path file;
        std::string name;  // empty: take the file's own name
        std::shared_ptr<SceneLoadOperation> op;
    };
    std::shared_ptr<SceneLoadOperation> Ask(std::filesystem::path file, std::string name);
    Result<> Replace(const std::filesystem::path& file, const std::string& name);
    std::filesystem::path FileOf(std::string_view nameOrPath, std::string& name) const;

    World& world_;
    // Scene ids whose objects make up the running scene (a failed load leaves its empty id here).
    std::vector<int> sceneIds_;
    std::string activeName_;
    std::filesystem::path activeFile_;
    std::optional<Request> pending_;
};

}  // namespace eng
