#pragma once
// Joins the meshes of a map's still parts below its object (buildings, trees, road pieces, wire
// supports) into a few large meshes: one for each material, layer, shadow setting and square of
// `cellSize` metres on the ground. A city of thousands of small renderers is then drawn in a few
// hundred calls, and each square is still culled on its own. The parts keep their objects (with
// their colliders and names); only their renderers are switched off. What is joined must stay where
// it is: a part moved later is still drawn where it was.
//
// The joining is done when the component starts with a screen to draw on (headless runs keep the
// parts as they are), or when Join() is called. Joined meshes are children of this object, so
// switching the object off hides them with the parts.
#include <vector>

#include "engine/core/object.h"

namespace eng {

class MeshRenderer;

class StaticBatch : public Component {
public:
    float cellSize = 150;  // metres; a square's meshes are culled together

    template <class V>
    void Reflect(V& v) {
        v("cellSize", cellSize);
    }

    void Start() override;

    // Joins what is below now (once; later calls do nothing). Returns the number of joined meshes.
    int Join();
    bool joined() const { return joined_; }
    // The renderers switched off by the joining, and the joined ones drawn instead.
    int joinedRenderers() const { return joinedRenderers_; }
    const std::vector<MeshRenderer*>& batches() const { return batches_; }

private:
    bool joined_ = false;
    int joinedRenderers_ = 0;
    std::vector<MeshRenderer*> batches_;
};

}  // namespace eng
