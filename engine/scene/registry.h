#pragma once
// The component types scene files can name, with a factory and their reflected fields.
//
// Registration is explicit: each module has one function that registers its types,
//   void eng::RegisterPhysicsComponents() { ComponentRegistry::Register<Rigidbody>("Rigidbody"); ... }
// and the app (or a test) runs each once, directly or through AddModule, before loading a scene.
// Static initialisers are not used for this: the linker drops them from static libraries.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/object.h"
#include "engine/scene/field_io.h"

namespace eng {

class ComponentRegistry {
public:
    struct Entry {
        std::string name;
        std::type_index type;
        bool hasFields;
        std::unique_ptr<Component> (*create)();
        // Sets the fields `j` names (keys "type" and "enabled" belong to the scene file).
        void (*read)(Component& c, const Json& j, ReadContext& ctx);
        // Every reflected field, in declaration order.
        Json (*write)(const Component& c, WriteContext& ctx);
    };

    // Registers T under `name`. Registering the same type under the same name again does nothing;
    // a name taken by another type is refused with a logged error (the first one stays).
    template <class T>
    static const Entry& Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>, "only components are registered");
        static_assert(std::is_default_constructible_v<T>,
                      "a registered component needs a default constructor");
        Entry e{
            std::move(name),
            std::type_index(typeid(T)),
            HasReflect<T>,
            []() -> std::unique_ptr<Component> {
                auto c = std::make_unique<T>();
                c->SetCallbackMask(CallbackMaskOf<T>());
                return c;
            },
            [](Component& c, const Json& j, ReadContext& ctx) {
                ReadRecord(j, static_cast<T&>(c), ctx, {"type", "enabled"});
            },
            [](const Component& c, WriteContext& ctx) { return WriteRecord(static_cast<const T&>(c), ctx); }};
        return Add(std::move(e));
    }

    static const Entry* Find(std::string_view name);
    static const Entry* Find(std::type_index type);
    template <class T>
    static const Entry* Find() {
        return Find(std::type_index(typeid(T)));
    }
    // The entry of the component's own (most derived) type, or nullptr when it is not registered.
    static const Entry* FindFor(const Component& c) { return Find(std::type_index(typeid(c))); }
    // Registered names in registration order (tools, messages).
    static std::vector<std::string> Names();

    // Runs a module's registration function, once however often it is added.
    using Module = void (*)();
    static void AddModule(Module registerComponents);

private:
    static const Entry& Add(Entry e);
};

}  // namespace eng
