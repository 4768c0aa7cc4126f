#pragma once
// Makes an indicator lamp flash while its object is switched on: its renderers are lit and dark
// for about half a second each, starting dark.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/render/mesh_renderer.h"

namespace game {

class Blinkers : public eng::Component {
public:
    std::vector<eng::Ref<eng::MeshRenderer>> obj;  // found on enable when empty
    eng::TaskHandle flashTask;

    void OnEnable() override;
    void OnDisable() override;

    template <class V>
    void Reflect(V& v) {
        v("obj", obj);
    }

private:
    void FindRenderers();
    void SetLit(bool on);
    eng::Task Flash();
};

}  // namespace game
