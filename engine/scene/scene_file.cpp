/*
 * Turns JSON scene and template files into object trees in a World, and writes such trees back to
 * JSON. A Builder creates objects and components from the parsed data, queues their fields and
 * reads them once every id is known; waking is a separate step after that. Templates are checked
 * by a trial build in a scratch world and kept in a cache, from which copies are built. Faults
 * travel as BuildError inside and come out as a failed Result or a logged error, with the
 * half-built objects destroyed. Saving gives each object an id before it writes the trees.
 */
#include "engine/scene/scene_file.h"

#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/json_parse.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/scene/field_io.h"
#include "engine/scene/registry.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// A fault found while building; carries the whole message.
struct BuildError {
    std::string message;
};

// The ids of one file (a scene, or one copy of a template). An id that names a template instance
// leads into that instance's own ids: "bus1/body".
struct Scope;
struct ScopeEntry {
    SceneObject* object;
    // Null for a plain object. For an instance it points to the scope of its copy, which the
    // Builder owns.
    const Scope* inner;
};
struct Scope {
    std::string file;
    std::map<std::string, ScopeEntry, std::less<>> ids;
};

// Takes the id one part at a time: "bus1/body" finds bus1 here, steps into its inner scope and
// looks up "body" there. There is no fallback to an outer scope, so a reference written in a
// template sees just the ids of its own copy.
Result<SceneObject*> FindInScope(const Scope& s, std::string_view id) {
    using R = Result<SceneObject*>;
    const Scope* scope = &s;
    std::string_view rest = id;
    while (true) {
        size_t slash = rest.find('/');
        std::string_view first = rest.substr(0, slash);
        auto it = scope->ids.find(first);
        if (it == scope->ids.end())
            return R::Fail("unknown id " + Quote(first) +
                           (first.size() == id.size() ? "" : " in " + Quote(id)));
        if (slash == std::string_view::npos) {
            if (!it->second.object) return R::Fail("unknown id " + Quote(id));
            return it->second.object;
        }
        if (!it->second.inner)
            return R::Fail(Quote(first) + " is not a template instance, so " + Quote(id) + " names nothing");
        scope = it->second.inner;
        rest = rest.substr(slash + 1);
    }
}

class ScopeResolver final : public RefResolver {
public:
    explicit ScopeResolver(const Scope& s) : scope_(s) {}
    Result<SceneObject*> FindObject(std::string_view id) const override { return FindInScope(scope_, id); }

private:
    // Held by reference, so a resolver must not outlive its scope; Finish makes a new one for each
    // job.
    const Scope& scope_;
};

// Joins names from the root down, as in "Tram/Cabin/Lamp". It is for messages: names may repeat,
// so a path does not identify an object.
std::string ObjectPath(const SceneObject& o) {
    std::string path = o.name();
    for (const Transform* t = o.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

template <size_t N>
bool IsIn(std::string_view key, const std::string_view (&keys)[N]) {
    for (std::string_view k : keys)
        if (k == key) return true;
    return false;
}

constexpr std::string_view kObjectKeys[] = {"id",       "name",     "tag",   "layer",      "active",
                                            "position", "rotation", "scale", "components", "children"};
constexpr std::string_view kInstanceKeys[] = {"template", "overrides"};
constexpr std::string_view kOverrideKeys[] = {"name",     "tag",      "layer", "active",
                                              "position", "rotation", "scale", "components"};

// Field data of one component, still to be read. These are plain pointers, so the JSON and the
// scope must stay in place until Finish has run.
struct FieldJob {
    Component* component;
    const Json* fields;
    const Scope* scope;  // where the fields were written: their references are looked up there
};

// Builds object trees from scene and template data, in two passes: objects and components first
// (so that references may point forwards), then every field. Nothing is woken here.
class Builder {
public:
    explicit Builder(World& world) : world_(world) {}

    // Scopes are held by pointer, so the returned reference stays valid while nested instances add
    // more of them.
    Scope& NewScope(std::string file) {
        scopes_.push_back(std::make_unique<Scope>());
        scopes_.back()->file = std::move(file);
        return *scopes_.back();
    }

    SceneObject* Build(const Json& spec, Transform* parent, Scope& scope, const std::string& parentPlace,
                       const std::string& defaultName);
    void Finish();
    // Destroys everything built so far (no component was called, so none hears of it).
    void Undo() {
        for (auto& r : created_)
            if (SceneObject* o = r.get()) world_.DestroyImmediate(o);
        created_.clear();
    }

    [[noreturn]] static void Fail(const Scope& scope, const std::string& where, const std::string& message) {
        throw BuildError{scope.file + ": " + where + ": " + message};
    }

private:
    static std::string At(const std::string& place) { return "object " + Quote(place); }

    // Returns false and leaves `out` alone when the key is absent, which lets ApplyProps change
    // just what the spec names. The context gets no resolver, as these properties hold no
    // references.
    template <class T>
    bool ReadProp(const Json& spec, const char* key, T& out, const Scope& scope, const std::string& place) {
        auto it = spec.find(key);
        if (it == spec.end()) return false;
        ReadContext ctx;
        try {
            ReadContext::Field f(ctx, key);
            ReadValue(*it, out, ctx);
        } catch (const FieldError& e) {
            Fail(scope, At(place) + ", field " + Quote(e.field()), e.message());
        }
        return true;
    }

    // Refuses a misspelt key such as "postion" instead of dropping it silently. Keys that start
    // with '_' are free for notes, and "template" and "overrides" pass only on an instance.
    static void CheckKeys(const Json& spec, bool instance, const Scope& scope, const std::string& place) {
        for (auto it = spec.begin(); it != spec.end(); ++it) {
            const std::string& k = it.key();
            if (!k.empty() && k[0] == '_') continue;
            if (IsIn(k, kObjectKeys) || (instance && IsIn(k, kInstanceKeys))) continue;
            Fail(scope, At(place), "unknown key " + Quote(k));
        }
    }

    void ApplyProps(const Json& spec, SceneObject& o, const Scope& scope, const std::string& place);
    void AddComponents(const Json& list, SceneObject& o, const Scope& scope, const std::string& place);
    void AddChildren(const Json& list, SceneObject& o, Scope& scope, const std::string& place);
    void ApplyOverrides(const Json& ovr, SceneObject& root, const Scope& inner, const Scope& outer,
                        const std::string& place);
    void RegisterId(const Json& spec, SceneObject& o, const Scope* inner, Scope& scope,
                    const std::string& place);

    World& world_;
    std::vector<std::unique_ptr<Scope>> scopes_;
    // Refs and not pointers: when Undo destroys a parent, its children may go with it, and a Ref
    // to a destroyed object gives null.
    std::vector<Ref<SceneObject>> created_;
    // Run in this order, so the later job wins. A template's own fields are queued before the
    // overrides: a radius of 0.2 in the template and 0.3 in an override ends as 0.3.
    std::vector<FieldJob> jobs_;
    std::vector<std::pair<SceneObject*, bool>> active_;  // in the order given; the last one counts
};

// An object without an id is fine; it just cannot be referred to. '/' is refused because
// FindInScope splits on it. Ids are unique within one scope only, so two copies of a template can
// both hold "body" and are told apart as "bus1/body" and "bus2/body".
void Builder::RegisterId(const Json& spec, SceneObject& o, const Scope* inner, Scope& scope,
                         const std::string& place) {
    auto it = spec.find("id");
    if (it == spec.end()) return;
    if (!it->is_string() || it->get_ref<const std::string&>().empty())
        Fail(scope, At(place), "\"id\" must be a non-empty string");
    const std::string& id = it->get_ref<const std::string&>();
    if (id.find('/') != std::string::npos)
        Fail(scope, At(place), "id " + Quote(id) + " must not contain '/'");
    if (!scope.ids.emplace(id, ScopeEntry{&o, inner}).second)
        Fail(scope, At(place), "duplicate id " + Quote(id));
}

// Serves an object's own spec, an instance's changes to its root, and overrides. Each call touches
// only the keys present, so what a later call sets replaces the earlier value. `scope` is the file
// the values were written in, which for an override is not the template's file.
void Builder::ApplyProps(const Json& spec, SceneObject& o, const Scope& scope, const std::string& place) {
    std::string s;
    if (ReadProp(spec, "name", s, scope, place)) o.SetName(s);
    if (ReadProp(spec, "tag", s, scope, place)) o.SetTag(s);
    int layer = 0;
    if (ReadProp(spec, "layer", layer, scope, place)) {
        if (layer < 0 || layer > 31) Fail(scope, At(place) + ", field \"layer\"", "layers are 0..31");
        o.SetLayer(layer);
    }
    bool active = true;
    // Only noted here; Finish applies it after the fields are read.
    if (ReadProp(spec, "active", active, scope, place)) active_.emplace_back(&o, active);
    Vector3 v;
    Quaternion q;
    Transform& t = o.transform();
    if (v = t.localPosition(); ReadProp(spec, "position", v, scope, place)) t.SetLocalPosition(v);
    if (q = t.localRotation(); ReadProp(spec, "rotation", q, scope, place)) t.SetLocalRotation(q);
    if (v = t.localScale(); ReadProp(spec, "scale", v, scope, place)) t.SetLocalScale(v);
}

void Builder::AddComponents(const Json& list, SceneObject& o, const Scope& scope, const std::string& place) {
    if (!list.is_array())
        Fail(scope, At(place), "\"components\" must be an array, got " + JsonTypeName(list));
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& cs = list[i];
        std::string where = At(place) + ", components[" + std::to_string(i) + "]";
        if (!cs.is_object())
            Fail(scope, where, "expected an object {\"type\": ...}, got " + JsonTypeName(cs));
        auto type = cs.find("type");
        if (type == cs.end() || !type->is_string())
            Fail(scope, where, "missing \"type\" (the component's type name)");
        const std::string& typeName = type->get_ref<const std::string&>();
        const ComponentRegistry::Entry* e = ComponentRegistry::Find(typeName);
        if (!e) Fail(scope, where, "unknown component type " + Quote(typeName));
        bool enabled = true;
        if (auto en = cs.find("enabled"); en != cs.end()) {
            if (!en->is_boolean()) Fail(scope, where + ", field \"enabled\"", "expected true or false");
            enabled = en->get<bool>();
        }
        std::unique_ptr<Component> c;
        // An exception from a constructor becomes a BuildError like other faults, so the caller's
        // cleanup covers it too.
        try {
            c = e->create();
        } catch (const std::exception& ex) {
            Fail(scope, where, "creating " + typeName + " failed: " + ex.what());
        }
        // The component still has its default values at this point, so its wake must wait until
        // Finish has read its fields.
        Component* raw = o.AttachComponent(std::move(c), /*deferWake=*/true);
        if (!enabled) raw->SetEnabled(false);
        // Points into the parsed document, which must therefore outlive Finish.
        jobs_.push_back({raw, &cs, &scope});
    }
}

void Builder::AddChildren(const Json& list, SceneObject& o, Scope& scope, const std::string& place) {
    if (!list.is_array()) Fail(scope, At(place), "\"children\" must be an array, got " + JsonTypeName(list));
    // Children share the scope of the object that lists them, so ids are flat within a file: a
    // deeply nested child is still referred to by its id alone.
    for (const Json& child : list) Build(child, &o.transform(), scope, place, "");
}

// Two scopes are in play. The keys are ids of the copy and are looked up in `inner`; the values
// were written in the file that made the instance, so references inside them are looked up in
// `outer`. The empty key means the root itself, and "cab/door" reaches into an instance nested in
// the template.
void Builder::ApplyOverrides(const Json& ovr, SceneObject& root, const Scope& inner, const Scope& outer,
                             const std::string& place) {
    if (!ovr.is_object()) Fail(outer, At(place), "\"overrides\" must be an object, got " + JsonTypeName(ovr));
    for (auto it = ovr.begin(); it != ovr.end(); ++it) {
        const std::string& key = it.key();
        if (!key.empty() && key[0] == '_') continue;
        std::string where = At(place) + ", overrides " + Quote(key);
        SceneObject* target = &root;
        if (!key.empty()) {
            Result<SceneObject*> found = FindInScope(inner, key);
            if (!found) Fail(outer, where, found.error());
            target = found.value();
        }
        const Json& val = it.value();
        if (!val.is_object()) Fail(outer, where, "expected an object, got " + JsonTypeName(val));
        for (auto k = val.begin(); k != val.end(); ++k)
            if (!IsIn(k.key(), kOverrideKeys) && k.key()[0] != '_')
                Fail(outer, where, "unknown key " + Quote(k.key()));
        // Taken before ApplyProps, so messages show the name the object had before this override
        // renamed it.
        std::string targetPlace = ObjectPath(*target);
        ApplyProps(val, *target, outer, targetPlace);
        auto comps = val.find("components");
        if (comps == val.end()) continue;
        if (!comps->is_object())
            Fail(outer, where,
                 "\"components\" must be an object {\"Type\": {fields}}, got " + JsonTypeName(*comps));
        for (auto c = comps->begin(); c != comps->end(); ++c) {
            if (!c.key().empty() && c.key()[0] == '_') continue;
            // An override sets fields on a component that is already there; a spec that finds none
            // is an error, and nothing is added.
            Result<Component*> comp = FindComponentBySpec(*target, c.key());
            if (!comp) Fail(outer, where, comp.error());
            jobs_.push_back({comp.value(), &c.value(), &outer});
        }
    }
}

// Builds one object with everything below it, calling itself through AddChildren and, for an
// instance, on the template's root. On a fault it throws and leaves what was made in created_,
// where Undo finds it.
SceneObject* Builder::Build(const Json& spec, Transform* parent, Scope& scope, const std::string& parentPlace,
                            const std::string& defaultName) {
    auto placeOf = [&](const std::string& name) {
        return parentPlace.empty() ? name : parentPlace + "/" + name;
    };
    if (!spec.is_object()) Fail(scope, At(placeOf("?")), "expected an object, got " + JsonTypeName(spec));
    bool instance = spec.contains("template");
    // The name shown in messages until the object exists: a plain object is named by its id when
    // it has no name, an instance by its template.
    std::string name = defaultName;
    const char* nameKey = instance ? "template" : "id";
    // Example for a plain object: {"id": "lamp1"} is called lamp1, and adding "name": "Lamp" makes
    // it Lamp. With neither it takes defaultName, or "Object" when that is empty.
    if (auto k = spec.find(nameKey); k != spec.end() && k->is_string()) name = k->get<std::string>();
    if (auto n = spec.find("name"); n != spec.end() && n->is_string()) name = n->get<std::string>();
    if (name.empty()) name = "Object";
    CheckKeys(spec, instance, scope, placeOf(name));

    if (!instance) {
        std::string place = placeOf(name);
        SceneObject* o = world_.CreateObject(name, parent);
        created_.emplace_back(o);
        ApplyProps(spec, *o, scope, place);
        // Registered before the children, so when a child repeats this id the message points at
        // the child.
        RegisterId(spec, *o, nullptr, scope, place);
        if (auto c = spec.find("components"); c != spec.end()) AddComponents(*c, *o, scope, place);
        if (auto c = spec.find("children"); c != spec.end()) AddChildren(*c, *o, scope, place);
        return o;
    }

    const Json& tn = spec["template"];
    if (!tn.is_string()) Fail(scope, At(placeOf(name)), "\"template\" must be a template name");
    Result<const Template*> found = Templates::Get(tn.get<std::string>());
    if (!found)
        Fail(scope, At(placeOf(name)), "template " + Quote(tn.get<std::string>()) + ": " + found.error());
    const Template* t = found.value();
    // The copy's ids are its own; the instance's id leads into them.
    Scope& inner = NewScope(t->file());
    // The template's root is built directly under `parent`, so an instance adds no object of its
    // own; the rest of the spec is then laid over that root. The root may itself be an instance,
    // in which case this nests.
    SceneObject* root = Build(t->root(), parent, inner, parentPlace, t->name());
    std::string place = placeOf(root->name());
    ApplyProps(spec, *root, scope, place);
    // ApplyProps may have renamed the root, so the place is worked out again for the messages
    // below.
    place = placeOf(root->name());
    RegisterId(spec, *root, &inner, scope, place);
    // These are added to what the template already has and replace nothing. They come before the
    // overrides, so an override with the empty key can also set a component added here.
    if (auto c = spec.find("components"); c != spec.end()) AddComponents(*c, *root, scope, place);
    if (auto c = spec.find("children"); c != spec.end()) AddChildren(*c, *root, scope, place);
    if (auto o = spec.find("overrides"); o != spec.end()) ApplyOverrides(*o, *root, inner, scope, place);
    return root;
}

// The second pass. It must follow the last Build call, because a field may refer to an object from
// any part of the file.
void Builder::Finish() {
    for (const FieldJob& job : jobs_) {
        const ComponentRegistry::Entry* e = ComponentRegistry::FindFor(*job.component);
        // A lambda, so the path is only put together when a job fails.
        auto where = [&] {
            return At(ObjectPath(job.component->gameObject())) + ", component " +
                   ComponentSpecOf(*job.component);
        };
        ScopeResolver refs(*job.scope);
        ReadContext ctx(&refs);
        try {
            e->read(*job.component, *job.fields, ctx);
        } catch (const FieldError& fe) {
            Fail(*job.scope, fe.field().empty() ? where() : where() + ", field " + Quote(fe.field()),
                 fe.message());
        } catch (const std::exception& ex) {
            Fail(*job.scope, where(), ex.what());
        }
    }
    // Switched off last and only to off: switching an object on would wake it now.
    std::unordered_map<SceneObject*, bool> last;
    // Keeps the final word for each object: false from a template followed by true from its
    // instance gives true, and the object is left alone. If an object was given false twice, the
    // activeSelf test below skips the second round.
    for (auto& [o, on] : active_) last[o] = on;
    for (auto& [o, on] : active_)
        if (!last[o] && o->activeSelf()) o->SetActive(false);
}

// ---------------------------------------------------------------- templates

struct TemplateCache {
    // Holds only templates that passed their check. A pointer handed out stays valid until Clear.
    std::map<std::string, std::unique_ptr<Template>> byPath;
    std::vector<std::string> loading;  // names being read, outermost first: finds cycles
};

// No lock guards the cache, so templates must be loaded from one thread at a time.
TemplateCache& Cache() {
    static TemplateCache c;
    return c;
}

// Names stay inside the templates folder: "ZiU", "Trams/KTM5"; never "../x" or "/x".
bool ValidTemplateName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    // The test is <= so that an empty last part is seen: for "Trams/" start becomes 6, equal to
    // the size, and the empty part is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        std::string_view part =
            name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

// Names may repeat in the result, which costs little, as the second load is answered from the
// cache. Overrides are not searched because they cannot hold "template" or "children". Templates
// named in component fields are loaded by ReadTemplateRef instead.
void CollectTemplateNames(const Json& spec, std::vector<std::string>& out) {
    if (!spec.is_object()) return;
    if (auto t = spec.find("template"); t != spec.end() && t->is_string())
        out.push_back(t->get<std::string>());
    if (auto c = spec.find("children"); c != spec.end() && c->is_array())
        for (const Json& ch : *c) CollectTemplateNames(ch, out);
}

// Returns the cached template, or reads, checks and stores it. A failure stores nothing, so the
// next request reads the file again.
Result<const Template*> LoadTemplate(std::string_view name) {
    using R = Result<const Template*>;
    if (!ValidTemplateName(name)) return R::Fail("bad template name " + Quote(name));
    fs::path file = (Paths::ContentDir() / "templates" / (std::string(name) + ".json")).lexically_normal();
    TemplateCache& cache = Cache();
    if (auto it = cache.byPath.find(file.string()); it != cache.byPath.end()) return it->second.get();

    // With X, A and B loading and A asked for again, i stops at 1 and the message is "template
    // cycle: A -> B -> A". X only leads to the loop and is left out.
    for (size_t i = 0; i < cache.loading.size(); ++i) {
        if (cache.loading[i] != name) continue;
        std::string cycle = "template cycle: ";
        for (size_t k = i; k < cache.loading.size(); ++k) cycle += cache.loading[k] + " -> ";
        return R::Fail(cycle + std::string(name));
    }
    cache.loading.emplace_back(name);
    // Removes the name on every way out, failures included. A name left behind would make a later
    // load report a cycle that is not there.
    struct Pop {
        ~Pop() { Cache().loading.pop_back(); }
    } pop;

    Result<Json> doc = ReadContentJson(file);
    if (!doc) return FailWith<const Template*>(doc, "");
    std::string display = DisplayPath(file);
    if (!doc->is_object())
        return R::Fail(display + ": a template file is one object, got " + JsonTypeName(*doc));
    // Nested templates first, so that a cycle is found before anything is built.
    std::vector<std::string> nested;
    CollectTemplateNames(*doc, nested);
    for (const std::string& n : nested)
        if (Result<const Template*> inner = LoadTemplate(n); !inner)
            return FailWith<const Template*>(inner, display + ": template " + Quote(n));
    auto t = std::make_unique<Template>(std::string(name), std::move(doc).value(), display);
    {
        // Checked by building it once in a world of its own, with no wakes.
        World scratch;
        // Declared after the scratch world, so it is destroyed first. No Undo is needed on
        // failure, as the world is dropped with its objects at the end of this block.
        Builder b(scratch);
        try {
            b.Build(t->root(), nullptr, b.NewScope(t->file()), "", t->name());
            b.Finish();
        } catch (const BuildError& e) {
            return R::Fail(e.message);
        }
    }
    // Taken now, because the move below empties t.
    const Template* out = t.get();
    cache.byPath[file.string()] = std::move(t);
    return out;
}

bool IsLoading(std::string_view name) {
    for (const std::string& n : Cache().loading)
        if (n == name) return true;
    return false;
}

// Position and rotation are given together or not at all; without them the copy keeps the
// transform the template gives it under `parent`. A failed build is logged and returns null.
SceneObject* InstantiateAt(const Template& t, Transform* parent, const Vector3* position,
                           const Quaternion* rotation) {
    World& w = parent ? parent->gameObject().world() : World::Current();
    Builder b(w);
    SceneObject* root = nullptr;
    try {
        root = b.Build(t.root(), parent, b.NewScope(t.file()), parent ? ObjectPath(parent->gameObject()) : "",
                       t.name());
        b.Finish();
    } catch (const BuildError& e) {
        b.Undo();
        Log::Error("copy of template " + Quote(t.name()) + " failed: " + e.message);
        return nullptr;
    }
    root->SetName(t.name() + " (Clone)");
    if (position && rotation) root->transform().SetPositionAndRotation(*position, *rotation);
    // Woken last, so components see the final name and placement when they are first called.
    w.WakeTree(*root);
    return root;
}

// ---------------------------------------------------------------- writing

class SceneWriter {
public:
    // Gives ids to the whole trees before anything is written, so a field can refer to an object
    // that comes later. Parents are visited before children and siblings in order; both are pushed
    // in reverse because the stack returns the last one first.
    explicit SceneWriter(const std::vector<SceneObject*>& roots) : ctx_(WriteContext::WithIds()) {
        std::vector<SceneObject*> stack(roots.rbegin(), roots.rend());
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            if (!o || o->isDestroyed()) continue;
            std::string base = o->name();
            for (char& ch : base)
                if (ch == '/') ch = '_';
            // Override keys that start with '_' are skipped as notes, so an id must not start that
            // way. "_pole" becomes "object_pole", and an empty name becomes "object".
            if (base.empty() || base[0] == '_') base = "object" + base;
            std::string id = base;
            // Three objects called Lamp get the ids Lamp, Lamp~2 and Lamp~3. The loop also steps
            // past a number that another object's own name has taken.
            for (int n = 2; taken_.count(id); ++n) id = base + "~" + std::to_string(n);
            taken_.insert(id);
            ids_[o] = id;
            ctx_.AddId(*o, id);
            auto& ch = o->transform().children();
            for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->gameObject());
        }
    }

    // Leaves out properties that have their default value. A template instance is written in full
    // as plain objects without a "template" key, so later changes to the template do not reach the
    // saved copy.
    Json Write(SceneObject& o) {
        Json j = Json::object();
        j["id"] = ids_[&o];
        j["name"] = o.name();
        if (o.tag() != "Untagged") j["tag"] = o.tag();
        if (o.layer() != 0) j["layer"] = o.layer();
        if (!o.activeSelf()) j["active"] = false;
        const Transform& t = o.transform();
        if (t.localPosition() != Vector3::zero()) j["position"] = MathJson(t.localPosition());
        if (t.localRotation() != Quaternion::identity()) j["rotation"] = MathJson(t.localRotation());
        if (t.localScale() != Vector3::one()) j["scale"] = MathJson(t.localScale());
        Json comps = Json::array();
        for (auto& c : o.components()) {
            const ComponentRegistry::Entry* e = ComponentRegistry::FindFor(*c);
            // A component type that is not registered is left out, since loading would refuse its
            // name.
            if (!e) continue;
            Json cj{{"type", e->name}};
            if (!c->enabled()) cj["enabled"] = false;
            Json fields = e->write(*c, ctx_);
            for (auto it = fields.begin(); it != fields.end(); ++it) cj[it.key()] = it.value();
            comps.push_back(std::move(cj));
        }
        if (!comps.empty()) j["components"] = std::move(comps);
        Json kids = Json::array();
        // Destroyed objects got no id in the constructor, so they must be skipped here too.
        for (Transform* ch : t.children())
            if (!ch->gameObject().isDestroyed()) kids.push_back(Write(ch->gameObject()));
        if (!kids.empty()) j["children"] = std::move(kids);
        return j;
    }

private:
    WriteContext ctx_;
    std::unordered_map<const SceneObject*, std::string> ids_;
    std::unordered_set<std::string> taken_;
};

}  // namespace

// ---------------------------------------------------------------- public

Template::Template(std::string name, Json root, std::string file)
    : name_(std::move(name)), root_(std::move(root)), file_(std::move(file)) {}

Result<const Template*> Templates::Get(std::string_view name) {
    return LoadTemplate(name);
}

// The next Get reads the file again. Pointers from earlier Get calls must not be used after this.
void Templates::Clear() {
    Cache().byPath.clear();
}

// Looks the name up on every call, so a reference still works after Templates::Clear. An empty one
// gives null quietly; a failed load gives null and logs each time.
const Template* TemplateRef::get() const {
    if (name_.empty()) return nullptr;
    Result<const Template*> t = Templates::Get(name_);
    if (!t) Log::Error(t.error());
    return t.value_or(nullptr);
}

// Loads the named template right away, so a wrong name is reported against its field during
// loading and not at the first copy.
void ReadTemplateRef(const Json& j, TemplateRef& v, ReadContext& ctx) {
    if (j.is_null()) {
        v = TemplateRef();
        return;
    }
    if (!j.is_string()) ctx.Fail("expected a template name or null, got " + JsonTypeName(j));
    const std::string& name = j.get_ref<const std::string&>();
    // A template may name itself (or one that names it): that one is being checked already.
    if (!name.empty() && !IsLoading(name))
        if (Result<const Template*> t = LoadTemplate(name); !t)
            ctx.Fail("template " + Quote(name) + ": " + t.error());
    v = TemplateRef(name);
}

SceneObject* Instantiate(const Template& t, Transform* parent, Vector3 position, Quaternion rotation) {
    return InstantiateAt(t, parent, &position, &rotation);
}

SceneObject* Instantiate(const Template& t, Transform* parent) {
    return InstantiateAt(t, parent, nullptr, nullptr);
}

SceneObject* Instantiate(std::string_view templateName, Transform* parent, Vector3 position,
                         Quaternion rotation) {
    Result<const Template*> t = Templates::Get(templateName);
    if (!t) {
        Log::Error(t.error());
        return nullptr;
    }
    return Instantiate(*t.value(), parent, position, rotation);
}

// Gives "templates/ZiU.json" for a file in the content folder and the full path for one outside
// it. Apart from making the paths absolute, it compares them as text, so the file need not exist.
std::string DisplayPath(const fs::path& file) {
    fs::path f = fs::absolute(file).lexically_normal();
    fs::path content = fs::absolute(Paths::ContentDir()).lexically_normal();
    fs::path rel = f.lexically_relative(content);
    // The relative path is empty when there is none, for example between two Windows drives.
    if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    return f.generic_string();
}

namespace {

// Files being read ahead on their own threads, by their absolute path.
struct ReadAhead {
    std::mutex mutex;
    // An entry stays until a read takes it. A future from std::async waits for its thread when
    // destroyed, so unused entries are waited for at exit.
    std::map<std::string, std::future<Result<Json>>> files;
};
ReadAhead& ReadsAhead() {
    static ReadAhead r;
    return r;
}
std::string ReadAheadKey(const fs::path& file) {
    return fs::absolute(file).lexically_normal().string();
}

Result<Json> ReadContentJsonNow(const fs::path& file);

}  // namespace

// Starts the read and returns without waiting. A file already in the table is not started twice.
// An error is kept with the result and comes out of the ReadContentJson call that takes it.
void PrefetchContentJson(const fs::path& file) {
    ReadAhead& r = ReadsAhead();
    std::lock_guard lock(r.mutex);
    std::string key = ReadAheadKey(file);
    if (r.files.count(key)) return;
    r.files.emplace(std::move(key),
                    std::async(std::launch::async, [file] { return ReadContentJsonNow(file); }));
}

Result<Json> ReadContentJson(const fs::path& file) {
    std::future<Result<Json>> ahead;
    {
        ReadAhead& r = ReadsAhead();
        std::lock_guard lock(r.mutex);
        if (!r.files.empty())
            if (auto it = r.files.find(ReadAheadKey(file)); it != r.files.end()) {
                // Only moved out under the lock; the wait comes after it is released, so a slow
                // file does not hold up other threads that use the table.
                ahead = std::move(it->second);
                r.files.erase(it);
            }
    }
    if (ahead.valid()) {
        // Taken once: a later read of the same file reads it again, as it may have changed.
        return ahead.get();
    }
    return ReadContentJsonNow(file);
}

namespace {
Result<Json> ReadContentJsonNow(const fs::path& file) {
    const std::string display = DisplayPath(file);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Result<Json>::Fail(display + ": file not found");
    // Generated maps are large (the city is a few MB), but nothing we ship comes near this; a bigger
    // file is a mistake, and reading it would hold it in memory several times over.
    constexpr std::uintmax_t kMaxBytes = 64u << 20;
    // The limit is 67,108,864 bytes, and a file of exactly that size is still read.
    if (fs::file_size(file, ec) > kMaxBytes) return Result<Json>::Fail(display + ": larger than 64 MB");
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // Tests the file stream and not ss: an empty file sets the fail bit on ss alone, and should
    // reach the parser instead of being called unreadable.
    if (!in) return Result<Json>::Fail(display + ": cannot be read");
    Result<Json> doc = ParseJsonText(ss.str(), /*comments=*/true);
    if (!doc) return FailWith<Json>(doc, display);
    return doc;
}
}  // namespace

// Builds all of the scene or, after a BuildError, none of it. Nothing is woken; that is left to
// the caller, as in LoadSceneObjects. `file` is used only for messages and the default scene name.
Result<SceneBuild> BuildSceneJson(World& world, const Json& doc, const std::string& file) {
    SceneBuild result;
    Builder b(world);
    try {
        Scope& scope = b.NewScope(file);
        if (!doc.is_object())
            throw BuildError{file +
                             ": a scene file is an object {\"scene\": name, \"objects\": [...]}, got " +
                             JsonTypeName(doc)};
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "scene" && it.key() != "objects" && it.key()[0] != '_')
                throw BuildError{file + ": unknown key " + Quote(it.key())};
        // "maps/city.json" gives "city", which stands unless the document has a "scene" key.
        result.sceneName = fs::path(file).stem().string();
        if (auto n = doc.find("scene"); n != doc.end()) {
            if (!n->is_string()) throw BuildError{file + ": \"scene\" must be the scene's name"};
            result.sceneName = n->get<std::string>();
        }
        if (auto objs = doc.find("objects"); objs != doc.end()) {
            if (!objs->is_array()) throw BuildError{file + ": \"objects\" must be an array"};
            // All roots share one scope, so ids must be unique across the file and an object in
            // one tree can refer to one in another.
            for (const Json& spec : *objs) result.roots.push_back(b.Build(spec, nullptr, scope, "", ""));
        }
        b.Finish();
    } catch (const BuildError& e) {
        b.Undo();
        return Result<SceneBuild>::Fail(e.message);
    }
    return result;
}

Result<SceneBuild> BuildSceneFile(World& world, const fs::path& file) {
    Result<Json> doc = ReadContentJson(file);
    if (!doc) return FailWith<SceneBuild>(doc, "");
    return BuildSceneJson(world, doc.value(), DisplayPath(file));
}

// Wakes the roots only after the whole file is built, so components find the other objects present
// and their own fields set.
Result<SceneBuild> LoadSceneObjects(World& world, const fs::path& file) {
    Result<SceneBuild> r = BuildSceneFile(world, file);
    if (r) world.WakeTrees(r->roots);
    return r;
}

// One writer serves all roots, which keeps ids unique across the scene and lets references cross
// from one tree to another.
Json WriteSceneJson(const std::vector<SceneObject*>& roots, std::string_view sceneName) {
    SceneWriter w(roots);
    Json objs = Json::array();
    for (SceneObject* r : roots)
        if (r && !r->isDestroyed()) objs.push_back(w.Write(*r));
    return Json{{"scene", std::string(sceneName)}, {"objects", std::move(objs)}};
}

// Ids are given within this tree alone, so the same object can get a different id here than in a
// whole saved scene.
Json WriteObjectJson(SceneObject& root) {
    SceneWriter w({&root});
    return w.Write(root);
}

}  // namespace eng
