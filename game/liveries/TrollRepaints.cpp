/*
 * Switches one vehicle between its own look and a livery. The first ApplyLivery saves the
 * renderers' materials in own_ and builds material_; later ones only change the picture on it, and
 * ApplyOwnLook puts the saved materials back. Init may draw a look at random, and WearLookOf
 * copies another vehicle's through the same two methods.
 */
#include "game/liveries/TrollRepaints.h"

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "game/liveries/LiveryFolders.h"
#include "game/persistence/FilePrefs.h"
#include "game/vehicle/Trolleybus.h"

namespace fs = std::filesystem;

namespace game {

void TrollRepaints::Init(Trolleybus* trolleybus) {
    // Stored before the draw, whose log message asks VehicleName for the name.
    main = trolleybus;
    applyRandomRepaint = FilePrefs::GetInt("ApplyRandomRepaints", 0) == 1;
    if (applyRandomRepaint) LoadRadomRepaint();
}

std::string TrollRepaints::VehicleName() const {
    if (!main) return {};
    const eng::SceneObject* root = main->thisTrollRoot.get();
    return root ? root->name() : main->gameObject().name();
}

void TrollRepaints::LoadRadomRepaint() {
    filesPath = LiveryRoot(eng::Paths::DataDir()).string();
    const fs::path folder = fs::path(filesPath) / folderName;
    const std::vector<fs::path> files = ListLiveryFiles(folder);
    if (files.empty()) {
        eng::Log::Info("Включены случайные перекраски, но для троллейбуса " + VehicleName() +
                       " не найдено перекрасок по пути: " + folder.string());
        return;
    }
    // The upper bound is exclusive: with 3 files k runs from 0 to 3, and k = 2 takes files[1].
    const int k = eng::Random::Range(0, static_cast<int>(files.size()) + 1);
    if (k == 0) {
        ApplyOwnLook();
        return;
    }
    // If the file cannot be read, the vehicle keeps what it is wearing.
    if (auto texture = LoadTexture(files[static_cast<std::size_t>(k - 1)])) ApplyLivery(std::move(texture));
}

std::shared_ptr<eng::Texture2D> TrollRepaints::LoadTexture(const fs::path& file) {
    auto texture = eng::Texture2D::FromPNGFile(file);
    if (!texture) {
        eng::Log::Warning("Перекраска не загружена: " + file.string() + ": " + texture.error());
        return nullptr;
    }
    texture.value()->name = LiveryName(file);
    return texture.value();
}

void TrollRepaints::ApplyLivery(std::shared_ptr<eng::Texture2D> texture) {
    if (!texture) return;
    // Saved only once. On a second livery the renderers already wear material_, and saving again
    // would lose the originals.
    if (own_.empty()) {
        for (auto& r : meshes)
            if (r) own_.emplace_back(r, r->sharedMaterials());
    }
    if (!material_) {
        material_ = std::make_shared<eng::Material>("Standard");
        material_->name = VehicleName() + " livery";
        material_->SetColor(eng::Color::white());
        material_->SetFloat("_Glossiness", 0);
        material_->SetFloat("_SpecularHighlights", 0);
        material_->SetFloat("_GlossyReflections", 0);
        material_->EnableKeyword("_SPECULARHIGHLIGHTS_OFF");
        material_->EnableKeyword("_GLOSSYREFLECTIONS_OFF");
    }
    material_->SetMainTexture(texture);
    shown_ = std::move(texture);
    for (auto& r : meshes)
        if (r) r->SetSharedMaterial(material_);
}

std::shared_ptr<eng::Texture> TrollRepaints::OwnTexture() const {
    // The saved materials come first, because after a livery the renderers' shared material is the
    // livery's. The loop over meshes serves a vehicle not yet repainted.
    for (auto& [renderer, materials] : own_)
        if (renderer && !materials.empty() && materials[0]) return materials[0]->mainTexture();
    for (auto& r : meshes)
        if (r && r->sharedMaterial()) return r->sharedMaterial()->mainTexture();
    return nullptr;
}

void TrollRepaints::WearLookOf(const TrollRepaints& other) {
    // Both vehicles then share one texture, but each shows it on its own material.
    if (other.shown_)
        ApplyLivery(other.shown_);
    else
        ApplyOwnLook();
    repaintName = other.repaintName;
}

void TrollRepaints::ApplyOwnLook() {
    // Before the first livery own_ is empty and this changes nothing.
    for (auto& [renderer, materials] : own_)
        if (renderer) renderer->SetSharedMaterials(materials);
    // The instance stays for the next livery; the picture goes with the look.
    if (material_) material_->SetMainTexture(nullptr);
    shown_.reset();
}

}  // namespace game
