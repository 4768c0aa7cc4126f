#pragma once
// Scene and template files (format: engine/scene/FORMAT.md).
//
// Building is all or nothing: objects and components are made with their wakes held back, every
// reference is resolved and every field set; the first fault (unknown component type, wrong field
// type, dangling reference, unknown template, JSON syntax, a template that contains itself) stops
// the build, destroys what was made and comes back as one message naming the file and the place:
//   scenes/Street.json: object "Bus/Body", component Trolleybus, field "shtangi[1]": unknown id "pole9"
// Nothing of a failed build stays in the world and no component of it was called.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/result.h"

namespace eng {

class World;

// A stored object tree that can be copied into the running scene: content/templates/<name>.json.
class Template {
public:
    // A template made in code or by a tool; `file` names it in messages.
    Template(std::string name, Json root, std::string file);
    const std::string& name() const { return name_; }
    const std::string& file() const { return file_; }
    const Json& root() const { return root_; }

private:
    std::string name_;
    Json root_;
    std::string file_;
};

// The templates of the content folder, each read and checked once and kept.
class Templates {
public:
    // The template content/templates/<name>.json, or why it is missing or faulty (the caller logs
    // it). A template is checked in full when first read (built once with no wakes, then thrown
    // away), so a copy of it cannot fail. A success never holds nullptr.
    static Result<const Template*> Get(std::string_view name);
    // Forgets every kept template (tests, content reloads). Pointers from Get become invalid.
    static void Clear();
};

// Copies a template into the world of `parent` (or the current world): the copy's root goes under
// `parent` at the world pose given, keeping the template's local scale. Wake and enable of the
// copy run inside this call when it ends up active; start runs before its first update. The copy
// is named "<template name> (Clone)" until the caller renames it. nullptr (logged) on failure.
SceneObject* Instantiate(const Template& t, Transform* parent, Vector3 position, Quaternion rotation);
// Same, at the template's own local pose under `parent`.
SceneObject* Instantiate(const Template& t, Transform* parent = nullptr);
// By name: Templates::Get then Instantiate.
SceneObject* Instantiate(std::string_view templateName, Transform* parent, Vector3 position,
                         Quaternion rotation);

struct SceneBuild {
    std::string sceneName;            // "scene" of the file, else the file's stem
    std::vector<SceneObject*> roots;  // top-level objects, in file order
};

// Builds the objects of a scene file into the world's active scene without waking them (the
// scene manager wakes them once the old scene is gone). On failure (one line naming the file and
// the fault) nothing is left behind.
Result<SceneBuild> BuildSceneFile(World& world, const std::filesystem::path& file);
Result<SceneBuild> BuildSceneJson(World& world, const Json& doc, const std::string& file);
// Builds and wakes (every wake, then every enable): adds a scene file's objects to the world.
Result<SceneBuild> LoadSceneObjects(World& world, const std::filesystem::path& file);

// Reads a content JSON file (comments allowed); a failure says "<file>: <reason>".
Result<Json> ReadContentJson(const std::filesystem::path& file);
// Starts reading and parsing `file` on a thread of its own; the next ReadContentJson of that file
// takes the result (waiting for it if need be). The game reads its first map so while the window
// opens.
void PrefetchContentJson(const std::filesystem::path& file);
// How messages name a file: relative to the content folder when inside it.
std::string DisplayPath(const std::filesystem::path& file);

// The objects (with their children) as a scene file. Every object gets an id; references between
// the written objects are kept, references to anything else are written as null. Components of
// unregistered types are left out.
Json WriteSceneJson(const std::vector<SceneObject*>& roots, std::string_view sceneName);
// One object tree in the same form (a template file).
Json WriteObjectJson(SceneObject& root);

}  // namespace eng
