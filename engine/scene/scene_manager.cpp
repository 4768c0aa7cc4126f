/*
 * Keeps one running scene and swaps it for another, either at once or at the next BeginFrame. Both
 * routes turn the request into a file and a name with FileOf and end in Replace, which builds
 * first, unloads second and wakes last. A queued change waits in pending_, which holds one request
 * at most, and its outcome reaches the caller through the shared operation. sceneIds_ records
 * which world scene ids must go when the next scene succeeds.
 */
#include "engine/scene/scene_manager.h"

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/scene/scene_file.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

// The length test is strict, so a bare ".json" counts as a name, and the suffix match is
// case-sensitive.
bool LooksLikePath(std::string_view s) {
    return s.size() > 5 && s.substr(s.size() - 5) == ".json";
}

}  // namespace

SceneManager::SceneManager(World& world) : world_(world) {
    // Whatever exists before the first load (objects made by the app) belongs to the first scene.
    sceneIds_.push_back(world.activeSceneId());
}

std::vector<std::string> SceneManager::sceneList() const {
    fs::path file = Paths::ContentDir() / "scenes" / "list.json";
    std::vector<std::string> out;
    Result<Json> read = ReadContentJson(file);
    if (!read) {
        Log::Error("scene list: " + read.error());
        return out;
    }
    const Json& doc = read.value();
    if (!doc.is_array()) {
        Log::Error("scene list: " + DisplayPath(file) + " must be an array of scene names");
        return out;
    }
    for (const Json& n : doc) {
        if (n.is_string())
            out.push_back(n.get<std::string>());
        else
            Log::Error("scene list: " + DisplayPath(file) + ": " + n.dump() + " is not a scene name");
    }
    return out;
}

// Reads the list file again on each call, so hold on to the result rather than asking in a loop.
// The first match wins when a name is listed twice.
int SceneManager::SceneIndex(std::string_view name) const {
    if (name.empty()) return -1;
    auto list = sceneList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

// Leaves `name` empty for a path, which tells Replace to take the scene name from the file. A path
// is used as given, not joined to the content folder.
fs::path SceneManager::FileOf(std::string_view nameOrPath, std::string& name) const {
    if (LooksLikePath(nameOrPath)) {
        name.clear();
        return fs::path(nameOrPath);
    }
    name = std::string(nameOrPath);
    // Restarting a scene that came from a path finds it again.
    if (name == activeName_ && !activeFile_.empty()) return activeFile_;
    return Paths::ContentDir() / "scenes" / (name + ".json");
}

void SceneManager::Prefetch(std::string_view nameOrPath) {
    if (nameOrPath.empty()) return;
    PrefetchContentJson(LooksLikePath(nameOrPath)
                            ? fs::path(nameOrPath)
                            : Paths::ContentDir() / "scenes" / (std::string(nameOrPath) + ".json"));
}

std::shared_ptr<SceneLoadOperation> SceneManager::Ask(fs::path file, std::string name) {
    auto op = std::make_shared<SceneLoadOperation>();
    op->sceneName_ = name;
    // Finishing the replaced operation lets a loading screen that polls it stop waiting.
    if (pending_) {
        // The later request wins; the earlier one ends without a change.
        pending_->op->done_ = true;
        pending_->op->error_ = "replaced by a later scene request";
    }
    pending_ = Request{std::move(file), std::move(name), op};
    return op;
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadScene(int index) {
    auto list = sceneList();
    if (index < 0 || index >= static_cast<int>(list.size())) {
        // A bad index gives back an operation that is already done and failed, and a request
        // already waiting in pending_ stays in place.
        auto op = std::make_shared<SceneLoadOperation>();
        op->done_ = true;
        op->error_ = "no scene number " + std::to_string(index) + " in the scene list (" +
                     std::to_string(list.size()) + " scenes)";
        Log::Error(op->error_);
        return op;
    }
    return LoadScene(list[static_cast<size_t>(index)]);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadScene(std::string_view nameOrPath) {
    std::string name;
    fs::path file = FileOf(nameOrPath, name);
    return Ask(std::move(file), std::move(name));
}

Result<> SceneManager::LoadSceneNow(std::string_view nameOrPath) {
    std::string name;
    fs::path file = FileOf(nameOrPath, name);
    Result<> replaced = Replace(file, name);
    if (!replaced) Log::Error(replaced.error());
    return replaced;
}

void SceneManager::BeginFrame() {
    if (!pending_) return;
    Request r = std::move(*pending_);
    // Emptied before Replace runs, because waking objects may call LoadScene; that new request
    // then survives until the next BeginFrame.
    pending_.reset();
    Result<> replaced = Replace(r.file, r.name);
    if (!replaced) Log::Error(replaced.error());
    r.op->error_ = replaced.error();
    if (replaced) r.op->sceneName_ = activeName_;
    r.op->done_ = true;
}

Result<> SceneManager::Replace(const fs::path& file, const std::string& name) {
    // The new scene is built beside the old one (no wakes yet), so a faulty file changes nothing.
    int id = world_.BeginScene();
    Result<SceneBuild> built = BuildSceneFile(world_, file);
    if (!built) {
        // Objects made from now on land in the new id; they belong to the scene still running.
        sceneIds_.push_back(id);
        return FailWith<void>(built, "scene not loaded");
    }
    // Covers ids left by failed loads too: with 3 running and 4 from a failed build, the list is
    // {3, 4}, both are unloaded, and only the new id remains.
    for (int old : sceneIds_) world_.UnloadScene(old);
    sceneIds_.assign(1, id);
    activeName_ = name.empty() ? built->sceneName : name;
    activeFile_ = file;
    // Runs after the name, file and ids are updated, so a waking component that asks for the
    // active scene gets the new one.
    world_.WakeTrees(built->roots);
    return Result<>::Ok();
}

}  // namespace eng
