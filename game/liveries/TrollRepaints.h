#pragma once
// The livery of one trolleybus: which renderers wear the body picture, the model's livery folder,
// and the livery applied through the livery window or a restored save (`repaintName`, empty for the
// model's own look). With "ApplyRandomRepaints" on, each enable of the vehicle draws its look at
// random among its own look and every livery file of its model.
//
// A livery never touches the model's shared material: the vehicle gets one material of its own,
// made the first time it is repainted and reused for every later livery, and its own look puts the
// renderers' original materials back. The livery texture is held by that material only, so it is
// freed once no vehicle, list or window holds it any more.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"

namespace game {

class Trolleybus;

class TrollRepaints {
public:
    std::vector<eng::Ref<eng::MeshRenderer>> meshes;  // renderers whose material a livery replaces
    std::string folderName = "ZiU";
    bool applyRandomRepaint = false;  // copy of "ApplyRandomRepaints" taken by Init
    std::string filesPath;            // the livery root, set when a random livery is drawn
    std::string repaintName;          // saved with the vehicle; empty for the own look

    // Called by the vehicle on each enable.
    void Init(Trolleybus* trolleybus);
    // The random draw: k in 0..N over N livery files, 0 keeping the own look, k the k-th file. Only
    // the drawn file is read.
    void LoadRadomRepaint();
    // A livery file at full size; nullptr (logged) for a missing, broken or too large picture.
    static std::shared_ptr<eng::Texture2D> LoadTexture(const std::filesystem::path& file);

    // The livery material recipe with this texture, on this vehicle only.
    void ApplyLivery(std::shared_ptr<eng::Texture2D> texture);
    // The model's own look.
    void ApplyOwnLook();
    // What another vehicle of the same model wears (its livery on this vehicle's own material, or
    // the own look), with its livery's name.
    void WearLookOf(const TrollRepaints& other);

    // What the vehicle wears now: its livery texture, nullptr for the own look.
    const eng::Texture2D* shownLivery() const { return shown_.get(); }
    // The picture of the model's own look (its first renderer's own material's), for previews.
    std::shared_ptr<eng::Texture> OwnTexture() const;
    // The vehicle's own livery material (nullptr until first repainted).
    const eng::Material* liveryMaterial() const { return material_.get(); }
    // Name of the vehicle for messages: its root object's.
    std::string VehicleName() const;

    template <class V>
    void Reflect(V& v) {
        v("meshes", meshes);
        v("folderName", folderName);
    }

private:
    Trolleybus* main = nullptr;
    std::shared_ptr<eng::Material> material_;
    std::shared_ptr<eng::Texture2D> shown_;
    // Each renderer's materials before the first livery, put back by the own look.
    std::vector<std::pair<eng::Ref<eng::MeshRenderer>, std::vector<std::shared_ptr<eng::Material>>>> own_;
};

}  // namespace game
